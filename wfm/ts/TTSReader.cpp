#include "wfm/ts/TTSReader.h"

#include <cmath>
#include <cstdio>

#include <boost/regex.hpp>

#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& tsReaderPatterns()
{
    static const TPatternList list = {"\\.[Ss]\\d+[Pp]$", "\\.[Tt][Ss]$"};
    return list;
}

const double DEG = 3.14159265358979 / 180.0;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// One line of the file as a range, trimmed, with any trailing '!' comment cut off.
struct TLine {
    const char* b;
    const char* e;
    int tokens;
    long number;  // in the file, from 1
};

// Why the file is refused: "<path>, line <n>: <cause>" (without a line when there is none).
std::string refusalText(const std::string& path, long line, const std::string& cause)
{
    return path + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + cause;
}

// A token as a finite number; one that is not wholly one is thrown as the refusal naming the
// file, the line and the token.
double tokenValue(const std::string& path, long line, const char* b, const char* e, const char* what)
{
    static const TNumberPolicy token = [] {
        TNumberPolicy p;
        p.blanks = false;
        return p;
    }();
    double v = 0.0;
    const TNumberRead r = gReadReal(std::string_view(b, std::size_t(e - b)), v, token);
    if (!r)
        throw refusalText(path, line, std::string(what) + " " + r.cause);
    return v;
}

int countTokens(const char* b, const char* e)
{
    int n = 0;
    while (b < e) {
        while (b < e && isBlank(*b))
            ++b;
        if (b >= e)
            break;
        ++n;
        while (b < e && !isBlank(*b))
            ++b;
    }
    return n;
}

// Reads the tokens of data lines in order and converts them; a token that is not wholly a
// finite number is thrown as the refusal naming the file, the line and the token.
class TTokenStream {
public:
    TTokenStream(const std::vector<TLine>& lines, const std::string& path) : mLines(lines), mPath(path) {}

    // Starts at line i.
    void Seek(std::size_t i)
    {
        mLine = i;
        if (i < mLines.size())
            mAt = mLines[i].b;
    }
    std::size_t Line() const { return mLine; }
    // Tokens left on the current line.
    bool LineDone() const
    {
        const char* p = mAt;
        const char* e = mLines[mLine].e;
        while (p < e && isBlank(*p))
            ++p;
        return p >= e;
    }
    // The next token of the current line; false when it has none left.
    bool Next(double& v)
    {
        const char* e = mLines[mLine].e;
        while (mAt < e && isBlank(*mAt))
            ++mAt;
        if (mAt >= e)
            return false;
        const char* t = mAt;
        while (mAt < e && !isBlank(*mAt))
            ++mAt;
        v = tokenValue(mPath, mLines[mLine].number, t, mAt, "value");
        return true;
    }
    long LineNumber() const { return mLine < mLines.size() ? mLines[mLine].number : 0; }

private:
    const std::vector<TLine>& mLines;
    const std::string& mPath;
    std::size_t mLine = 0;
    const char* mAt = nullptr;
};

std::string upper(std::string s)
{
    return strToUpper(s);
}

// Splits text at blanks and tabs.
std::vector<std::string> words(std::string text)
{
    std::vector<std::string> w;
    strTrim(text);
    gSplitString(text, w, " \t", true);
    return w;
}

// Option line and keyword data of one file.
struct TTsHeader {
    double unit = 1e9;
    std::string unitName = "GHz";  // as the option line wrote it
    int matrixType = TSpReader::MTX_S;
    int format = TSpReader::FMT_MA;
    double refZ = 50.0;
    bool optionSeen = false;
    int v2Ports = 0;
    long long v2Freqs = -1;
    bool v2 = false;
    long versionLine = 0;
    long freqsLine = 0;   // of [Number of Frequencies]
    long dataLine = 0;    // of [Network Data]
    long noiseLine = 0;   // of [Noise Data]
    long optionLine = 0;  // of the option line
    bool order12 = false;  // two-port pairs in the order N11 N12 N21 N22
    long orderLine = 0;    // of [Two-Port Data Order]
    int matrixForm = 0;    // 0 full, 1 lower, 2 upper
    std::vector<double> v2Refs;
    long portsLine = 0;  // of [Number of Ports]
    long refsLine = 0;   // of [Reference]
};

// Where the scan of the lines stands.
struct TTsScan {
    bool readingRefs = false;
    bool inData = true;  // v1 files: every data line is network data
    bool inInfo = false;
    bool ended = false;  // [End] seen
};

// Port count from a name ending ".sNp" (0 for other names); false (refusal set) when it is out
// of range.
bool portsFromName(const std::string& path, int& ports, std::string& refusal)
{
    static const boost::regex reName("\\.[Ss](\\d+)[Pp]$", boost::regex::icase);
    ports = 0;
    boost::smatch m;
    if (!boost::regex_search(path, m, reName))
        return true;
    long long v = 0;
    if (!gReadInteger(m[1].str(), v, 1, TTSReader::MAX_PORTS)) {
        refusal = refusalText(path, 0, "the name's port count " + m[1].str() + " is not between 1 and " +
                                           std::to_string(TTSReader::MAX_PORTS));
        return false;
    }
    ports = int(v);
    return true;
}

// Impedances of a [Reference] line (or of a line that continues it).
void referenceValues(const std::string& path, long line, const std::string& text, TTsHeader& h)
{
    for (const std::string& t : words(text))
        h.v2Refs.push_back(tokenValue(path, line, t.data(), t.data() + t.size(), "[Reference] impedance"));
}

// A "[Keyword] rest" line; false (refusal set) for a keyword whose value is wrong.
bool applyKeyword(const std::string& path, long line, const char* b, const char* close, const char* e,
                  TTsHeader& h, TTsScan& scan, std::string& refusal)
{
    const std::string key = upper(std::string(b + 1, close));
    std::vector<std::string> w = words(std::string(close + 1, e));
    const std::string shown = "[" + std::string(b + 1, close) + "]";
    std::string rest(close + 1, e);
    const std::string value = gQuoteText(strTrim(rest));
    auto refuse = [&](const std::string& cause) {
        refusal = refusalText(path, line, shown + " " + cause);
        return false;
    };
    auto again = [&](long first) {
        return refuse("given again (first on line " + std::to_string(first) + ")");
    };
    if (key == "VERSION") {
        // 2.0 and 2.1 share the grammar read here; another version may not
        double version = 0.0;
        if (h.versionLine > 0)
            return again(h.versionLine);
        if (w.size() != 1 || !gReadReal(w[0], version) || (version != 2.0 && version != 2.1))
            return refuse((w.empty() ? std::string("without a number") : value) +
                          ": this reader knows versions 2.0 and 2.1 (a file without [Version] is version 1)");
        h.v2 = true;
        h.versionLine = line;
        scan.inData = false;
    } else if (key == "BEGIN INFORMATION") {
        scan.inInfo = true;
    } else if (key == "END INFORMATION") {
        scan.inInfo = false;
    } else if (scan.inInfo) {
    } else if (key == "NUMBER OF PORTS") {
        long long v = 0;
        TNumberRead r;
        if (w.size() > 1 || !(r = gReadInteger(w.empty() ? std::string() : w[0], v, 1, TTSReader::MAX_PORTS)))
            return refuse(w.size() > 1 ? value + " is not one count" : r.cause);
        if (h.v2Ports > 0 && h.v2Ports != int(v))
            return refuse(w[0] + " contradicts the port count " + std::to_string(h.v2Ports) + " of line " +
                          std::to_string(h.portsLine));
        h.v2Ports = int(v);
        h.portsLine = line;
    } else if (key == "TWO-PORT DATA ORDER") {
        if (h.orderLine > 0)
            return again(h.orderLine);
        h.orderLine = line;
        if (w.size() != 1 || (w[0] != "12_21" && w[0] != "21_12"))
            return refuse(value + " is neither 12_21 nor 21_12");
        h.order12 = w[0] == "12_21";
    } else if (key == "NUMBER OF FREQUENCIES") {
        long long v = 0;
        if (h.freqsLine > 0)
            return again(h.freqsLine);
        TNumberRead r;
        if (w.size() > 1 || !(r = gReadInteger(w.empty() ? std::string() : w[0], v, 1, INT32_MAX)))
            return refuse(w.size() > 1 ? value + " is not one count" : r.cause);
        h.v2Freqs = v;
        h.freqsLine = line;
    } else if (key == "MATRIX FORMAT") {
        const std::string f = w.size() == 1 ? upper(w[0]) : std::string();
        if (f != "FULL" && f != "LOWER" && f != "UPPER")
            return refuse(value + " is not Full, Lower or Upper");
        h.matrixForm = f == "LOWER" ? 1 : f == "UPPER" ? 2 : 0;
    } else if (key == "REFERENCE") {
        if (h.refsLine > 0)
            return refuse("given again (first on line " + std::to_string(h.refsLine) + ")");
        scan.readingRefs = true;
        h.refsLine = line;
        referenceValues(path, line, std::string(close + 1, e), h);
    } else if (key == "NETWORK DATA") {
        if (h.dataLine > 0)
            return again(h.dataLine);
        if (h.v2 && h.v2Ports == 0)
            return refuse("comes before [Number of Ports], which a version 2 file gives first");
        if (h.v2 && h.v2Ports == 2 && h.orderLine == 0)
            return refuse("of a two-port comes without [Two-Port Data Order] (12_21 or 21_12), which a version 2 "
                          "two-port file gives before its data");
        scan.inData = true;
        h.dataLine = line;
    } else if (key == "NOISE DATA" || key == "END") {
        if (key == "NOISE DATA") {
            if (h.noiseLine > 0)
                return again(h.noiseLine);
            if (h.v2Ports != 2)
                return refuse("in a file of " + std::to_string(h.v2Ports) + " port" + (h.v2Ports == 1 ? "" : "s") +
                              ": noise data are for 2-ports only");
            h.noiseLine = line;
        }
        scan.inData = false;
        scan.ended = key == "END";
    } else if (key == "MIXED-MODE ORDER") {
        return refuse("gives mixed-mode data, which this reader does not read (it reads single-ended data)");
    } else if (key != "NUMBER OF NOISE FREQUENCIES") {
        // a keyword this reader does not know may change what the data mean
        return refuse("is no keyword of Touchstone versions 1 to 2.1");
    }
    return true;
}

// The first "# ..." option line (later ones are ignored). False (refusal set) for a word that is
// no unit, parameter, format or "R <impedance>", or a second word of one of these kinds.
bool applyOptionLine(const std::string& path, long line, const char* b, const char* e, TTsHeader& h,
                     std::string& refusal)
{
    if (h.optionSeen)
        return true;
    h.optionSeen = true;
    h.optionLine = line;
    std::vector<std::string> w = words(std::string(b + 1, e));
    // the word that set each kind: unit, parameter, format, impedance
    std::string given[4];
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::string t = upper(w[i]);
        const int kind = (t == "HZ" || t == "KHZ" || t == "MHZ" || t == "GHZ")  ? 0
                         : (t == "RI" || t == "DB" || t == "MA")                 ? 2
                         : t == "R"                                               ? 3
                         : (t.size() == 1 && std::string("SYZTAGH").find(t) != std::string::npos) ? 1
                                                                                   : -1;
        if (kind < 0) {
            refusal = refusalText(path, line, "option line word " + gQuoteText(w[i]) +
                                                  " is no frequency unit (Hz, kHz, MHz, GHz), parameter "
                                                  "(S, Y, Z, H, G, T, A), format (DB, MA, RI) or R");
            return false;
        }
        static const char* const kinds[] = {"frequency unit", "parameter", "format", "R"};
        if (!given[kind].empty()) {
            refusal = refusalText(path, line, "option line gives the " + std::string(kinds[kind]) +
                                                  " twice (" + given[kind] + ", " + w[i] + ")");
            return false;
        }
        given[kind] = w[i];
        if (kind == 0)
            h.unitName = w[i];
        if (t == "HZ")
            h.unit = 1.0;
        else if (t == "KHZ")
            h.unit = 1e3;
        else if (t == "MHZ")
            h.unit = 1e6;
        else if (t == "GHZ")
            h.unit = 1e9;
        else if (t == "RI")
            h.format = TSpReader::FMT_RI;
        else if (t == "DB")
            h.format = TSpReader::FMT_DB;
        else if (t == "MA")
            h.format = TSpReader::FMT_MA;
        else if (t == "R") {
            if (i + 1 >= w.size()) {
                refusal = refusalText(path, line, "option line R without a reference impedance");
                return false;
            }
            const std::string& z = w[++i];
            h.refZ = tokenValue(path, line, z.data(), z.data() + z.size(), "reference impedance");
        } else if (t == "S")
            h.matrixType = TSpReader::MTX_S;
        else if (t == "Y")
            h.matrixType = TSpReader::MTX_Y;
        else if (t == "Z")
            h.matrixType = TSpReader::MTX_Z;
        else if (t == "T")
            h.matrixType = TSpReader::MTX_T;
        else if (t == "A")
            h.matrixType = TSpReader::MTX_A;
        else if (t == "G")
            h.matrixType = TSpReader::MTX_G;
        else if (t == "H")
            h.matrixType = TSpReader::MTX_H;
    }
    return true;
}

// Splits the text into lines: comments give the model name, keyword and option lines fill the
// header, and the network data lines are kept. False (refusal set) for a keyword line without "]"
// or with a wrong value.
bool scanLines(const std::string& path, const std::string& text, TTsHeader& h, std::vector<TLine>& lines,
               std::string& modelName, std::string& refusal)
{
    // "! Model name:" or "! Model name" and a blank, then the name
    static const boost::regex reModel("^! Model name(?>\\s*:|\\s+)\\s*(\\S+)", boost::regex::icase);
    TTsScan scan;
    const char* p = text.data();
    const char* end = p + text.size();
    long number = 0;
    long last = 0;  // the last line that is not blank
    while (p < end && !scan.ended) {
        ++number;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* b = p;
        const char* e = nl ? nl : end;
        p = nl ? nl + 1 : end;
        while (b < e && isBlank(*b))
            ++b;
        while (e > b && isBlank(e[-1]))
            --e;
        if (b >= e)
            continue;
        last = number;
        if (*b == '!') {
            boost::cmatch m;
            if (boost::regex_search(b, e, m, reModel))
                modelName = m[1].str();
            continue;
        }
        // a trailing comment
        if (const char* bang = static_cast<const char*>(std::memchr(b, '!', std::size_t(e - b)))) {
            e = bang;
            while (e > b && isBlank(e[-1]))
                --e;
        }
        if (*b == '[') {
            scan.readingRefs = false;
            const char* close = static_cast<const char*>(std::memchr(b, ']', std::size_t(e - b)));
            if (!close) {
                refusal = refusalText(path, number, "keyword without ']'");
                return false;
            }
            if (!applyKeyword(path, number, b, close, e, h, scan, refusal))
                return false;
        } else if (*b == '#') {
            scan.readingRefs = false;
            if (!applyOptionLine(path, number, b, e, h, refusal))
                return false;
        } else if (scan.readingRefs) {
            referenceValues(path, number, std::string(b, e), h);
        } else if (scan.inData && !scan.inInfo) {
            lines.push_back(TLine{b, e, countTokens(b, e), number});
        }
    }
    if (h.v2 && !scan.ended) {
        refusal = refusalText(path, last, "the file ends without [End], which ends a version 2 file");
        return false;
    }
    return true;
}

// The most and the fewest tokens of the lines.
void tokenRange(const std::vector<TLine>& lines, int& maxTokens, int& minTokens)
{
    maxTokens = 0;
    minTokens = 1 << 30;
    for (const TLine& l : lines) {
        maxTokens = std::max(maxTokens, l.tokens);
        minTokens = std::min(minTokens, l.tokens);
    }
}

// Matrix shape from the tokens per line when neither the name nor the file gives the port
// count: N*N pairs make an N-port, other counts a column of that many rows. False when the lines
// differ in length or give no shape.
bool shapeFromTokens(int maxTokens, int minTokens, int& rows, int& cols)
{
    if (maxTokens != minTokens)
        return false;
    const long long h = (maxTokens - 1) / 2;
    const long long m = (long long)std::sqrt(double(h));
    long long r = m;
    if (r * r > h)
        --r;
    while ((r + 1) * (r + 1) <= h)
        ++r;
    if (h < 1)
        return false;
    if (r * r == h) {
        rows = cols = int(r);
    } else {
        if (h > TTSReader::MAX_PORTS)
            return false;
        rows = int(h);
        cols = 1;
    }
    return true;
}

// Entry order of the pairs of one point.
std::vector<std::pair<int, int>> entryOrder(int rows, int cols, const TTsHeader& h)
{
    std::vector<std::pair<int, int>> order;
    if (rows == 2 && cols == 2 && !h.order12)
        return {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < rows; ++i) {
        const int j0 = h.matrixForm == 2 ? i : 0;
        const int j1 = h.matrixForm == 1 ? i + 1 : cols;
        for (int j = j0; j < j1; ++j)
            order.push_back({i, j});
    }
    return order;
}

// An entry as the format names it: "S21", or "S10,11" when a port number has two digits.
std::string entryName(int matrixType, int i, int j, int rows)
{
    const std::string sep = rows > 9 ? "," : "";
    return TSpReader::MatrixTypeName(matrixType) + std::to_string(i + 1) + sep + std::to_string(j + 1);
}

// One pair of values in the file's format as a complex value.
TCplx pairValue(int format, double a, double b)
{
    if (format == TSpReader::FMT_RI)
        return TCplx(a, b);
    if (format == TSpReader::FMT_DB)
        a = std::pow(10.0, a / 20.0);
    return TCplx(a * std::cos(b * DEG), a * std::sin(b * DEG));
}

// The noise data of a version 1 two-port file from line li to the end: 5 finite values a line
// (frequency, minimum noise figure, reflection magnitude and angle, effective noise resistance),
// the frequencies going up. They are checked, not kept. False (refusal set) otherwise.
bool noiseBlock(const std::string& path, const std::vector<TLine>& lines, std::size_t li, double unit,
                std::string& refusal)
{
    double last = -HUGE_VAL;
    for (; li < lines.size(); ++li) {
        const TLine& l = lines[li];
        if (l.tokens != 5) {
            refusal = refusalText(path, l.number, "a noise data line has 5 values, this one " +
                                                      std::to_string(l.tokens));
            return false;
        }
        const char* p = l.b;
        double f = 0.0;
        for (int k = 0; k < 5; ++k) {
            while (p < l.e && isBlank(*p))
                ++p;
            const char* t = p;
            while (p < l.e && !isBlank(*p))
                ++p;
            const double v = tokenValue(path, l.number, t, p, "noise value");
            if (k == 0)
                f = v * unit;
        }
        if (!std::isfinite(f)) {
            refusal = refusalText(path, l.number, "noise frequency is too large for a double in Hz");
            return false;
        }
        if (!(f > last)) {
            refusal = refusalText(path, l.number, "noise frequency " + wfmTextG(f) + " Hz after " +
                                                      wfmTextG(last) + " Hz: noise data go up in frequency");
            return false;
        }
        last = f;
    }
    return true;
}

// The network data as one matrix per frequency (frequencies in Hz into freqs). False (refusal
// set) for a point that ends early, values left over behind a point or a version 1 line that
// starts no point; a two-port file's noise block ends the data.
bool readPoints(const std::string& path, const std::vector<TLine>& lines, const TTsHeader& h, int rows,
                int cols, TMemMgr* mgr, std::vector<TCplxMatrix>& items, std::vector<double>& freqs,
                std::string& refusal)
{
    auto refuse = [&](long line, const std::string& cause) {
        refusal = refusalText(path, line, cause);
        return false;
    };
    int maxTokens = 0, minTokens = 0;
    tokenRange(lines, maxTokens, minTokens);
    const std::vector<std::pair<int, int>> order = entryOrder(rows, cols, h);
    const bool symmetric = h.matrixForm != 0 && cols == rows;
    const bool twoPort = rows == 2 && cols == 2;
    const bool uniform = maxTokens == minTokens;
    TTokenStream ts(lines, path);
    std::size_t li = 0;
    while (li < lines.size()) {
        // version 1: a point begins on a line of the most tokens; version 2: on any line
        if (!h.v2 && lines[li].tokens != maxTokens) {
            // a two-port file's noise block: lines of five values from a frequency not above
            // the last network frequency
            if (twoPort && !freqs.empty() && lines[li].tokens == 5) {
                ts.Seek(li);
                double nf = 0;
                ts.Next(nf);
                if (nf * h.unit <= freqs.back())
                    return noiseBlock(path, lines, li, h.unit, refusal);
            }
            return refuse(lines[li].number, "a line of " + std::to_string(lines[li].tokens) +
                                                " values starts no frequency point (a point's first line has " +
                                                std::to_string(maxTokens) + ")");
        }
        ts.Seek(li);
        double written = 0;
        ts.Next(written);
        const double f = written * h.unit;
        if (!std::isfinite(f))
            return refuse(lines[li].number, "frequency " + wfmTextG(written) + " " + h.unitName +
                                                " is too large for a double in Hz");
        // a frequency repeated is kept (real files have them); one going down is refused
        if (!freqs.empty() && f < freqs.back())
            return refuse(lines[li].number,
                          "frequency " + wfmTextG(f) + " Hz after " + wfmTextG(freqs.back()) +
                              " Hz: network data go up in frequency" +
                              (twoPort && !h.v2 ? " (noise data, which start again lower, have 5 values a line; "
                                                  "this line has " + std::to_string(lines[li].tokens) + ")"
                                                : std::string()));
        if (f < 0.0)
            return refuse(lines[li].number, "frequency " + wfmTextG(f) + " Hz is negative");
        TCplxMatrix mat = wfmNewCMatrix(mgr, rows, rows);  // column data: first column used
        items.push_back(mat);
        freqs.push_back(f);
        for (const std::pair<int, int>& ij : order) {
            double a = 0, b = 0;
            for (int part = 0; part < 2; ++part) {
                double& v = part == 0 ? a : b;
                while (!ts.Next(v)) {
                    const std::size_t next = ts.Line() + 1;
                    if (next >= lines.size() ||
                        (!h.v2 && !uniform && lines[next].tokens == maxTokens))
                        return refuse(ts.LineNumber(), "the point of frequency " + wfmTextG(f) +
                                                           " Hz ends before its " + std::to_string(order.size()) +
                                                           " entries");
                    ts.Seek(next);
                }
            }
            const TCplx c = pairValue(h.format, a, b);
            if (!std::isfinite(c.real()) || !std::isfinite(c.imag()))
                return refuse(ts.LineNumber(), entryName(h.matrixType, ij.first, ij.second, rows) + " at " +
                                                   wfmTextG(f) + " Hz (" + wfmTextG(a) + " " + wfmTextG(b) + " in " +
                                                   TSpReader::DataFormatName(h.format) + ") is too large for a double");
            mat[ij.first][ij.second] = c;
            if (symmetric)
                mat[ij.second][ij.first] = c;
        }
        if (!ts.LineDone())
            return refuse(ts.LineNumber(), "values left over behind the point of frequency " + wfmTextG(f) + " Hz");
        li = ts.Line() + 1;
    }
    return true;
}

}  // namespace

TTSReader::TTSReader(TMemMgr* mgr) : TSpReader(mgr)
{
    tsReaderPatterns();
}

TTSReader::TTSReader(TMemMgr* mgr, const std::string& path) : TTSReader(mgr)
{
    Read(path);
}

TWfmReader<TCplxMatrix>* TTSReader::Create(TMemMgr* mgr)
{
    return new (mgr) TTSReader(mgr);
}

const TPatternList& TTSReader::FilePatterns()
{
    return tsReaderPatterns();
}

void TTSReader::Fail()
{
    FreeData();
    mPortCount = 0;
    mColumnNames.clear();
}

bool TTSReader::Read(const std::string& path)
{
    mRefusal.clear();
    try {
        return ReadFile(path);
    } catch (const std::string& text) {
        mRefusal = text;
        Fail();
        throw;
    }
}

bool TTSReader::ReadFile(const std::string& path)
{
    FreeData();
    mColumnNames.clear();
    mComments.clear();
    mModelName = "NOT_SET";
    mPortCount = 0;
    mMatrixType = MTX_S;
    mDataFormat = FMT_RI;
    auto refuse = [&](long line, const std::string& cause) {
        mRefusal = refusalText(path, line, cause);
        return false;
    };

    int ports = 0;
    if (!portsFromName(path, ports, mRefusal))
        return false;
    std::string text;
    if (!gReadInputText(path, text))
        return refuse(0, "the file does not read");
    if (text.empty())
        return refuse(0, "the file is empty");
    TTsHeader h;
    std::vector<TLine> lines;
    if (!scanLines(path, text, h, lines, mModelName, mRefusal))
        return false;
    if (lines.empty())
        return refuse(0, "the file holds no network data");

    if (h.v2Ports > 0)
        ports = h.v2Ports;
    int rows = ports, cols = ports;
    if (ports == 0) {
        int maxTokens = 0, minTokens = 0;
        tokenRange(lines, maxTokens, minTokens);
        if (!shapeFromTokens(maxTokens, minTokens, rows, cols))
            return refuse(0, maxTokens != minTokens
                                 ? "its data lines differ in length and neither the name nor [Number of Ports] "
                                   "gives the port count"
                                 : "data lines of " + std::to_string(maxTokens) + " values give no port count");
    }
    if (rows < 1 || rows > MAX_PORTS)
        return refuse(0, "the port count is not between 1 and " + std::to_string(MAX_PORTS));
    if (!h.v2Refs.empty() && int(h.v2Refs.size()) != rows)
        return refuse(h.refsLine, "[Reference] gives " + std::to_string(h.v2Refs.size()) + " impedance" +
                                      (h.v2Refs.size() == 1 ? "" : "s") + " for " + std::to_string(rows) + " port" +
                                      (rows == 1 ? "" : "s"));

    mPortCount = rows;
    mMatrixType = h.matrixType;
    mDataFormat = FMT_RI;
    mRefZ = new double[std::size_t(rows)];
    for (int i = 0; i < rows; ++i)
        mRefZ[i] = h.v2Refs.empty() ? h.refZ : h.v2Refs[std::size_t(i)];
    mColumnNames.assign(1, MatrixTypeName(h.matrixType));

    std::vector<double> freqs;
    if (!readPoints(path, lines, h, rows, cols, mMemMgr, mItems, freqs, mRefusal)) {
        Fail();
        return false;
    }
    if (h.v2Freqs >= 0 && h.v2Freqs != (long long)freqs.size()) {
        Fail();
        return refuse(h.freqsLine, "[Number of Frequencies] " + std::to_string(h.v2Freqs) + " but the data hold " +
                                       std::to_string(freqs.size()) + (freqs.size() == 1 ? " point" : " points"));
    }
    mFileName = path;
    mX = wfmNewArray<double>(mMemMgr, freqs.size());
    for (std::size_t k = 0; k < freqs.size(); ++k)
        mX[k] = freqs[k];
    mPointCount = int(freqs.size());
    return true;
}

}  // namespace ORV
