#include "wfm/ts/TTSReader.h"

#include <cmath>
#include <cstdio>

#include <boost/regex.hpp>

#include "foundation/InputFile.h"
#include "foundation/StrUtil.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

TPatternList& tsReaderPatterns()
{
    static TPatternList list;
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
};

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

// Reads the tokens of data lines in order and converts them.
class TTokenStream {
public:
    TTokenStream(const std::vector<TLine>& lines) : mLines(lines) {}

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
        if (!wfmReadDouble(t, mAt, v))
            throw std::string(t, mAt);
        return true;
    }

private:
    const std::vector<TLine>& mLines;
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

}  // namespace

TTSReader::TTSReader(TMemMgr* mgr) : TSpReader(mgr)
{
    TPatternList& list = tsReaderPatterns();
    if (list.empty()) {
        list.push_back("\\.[Ss]\\d+[Pp]$");
        list.push_back("\\.[Tt][Ss]$");
    }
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
    FreeData();
    mColumnNames.clear();
    mComments.clear();
    mModelName = "NOT_SET";
    mPortCount = 0;
    mMatrixType = MTX_S;
    mDataFormat = FMT_RI;

    // Port count from the name.
    int ports = 0;
    {
        static const boost::regex reName("\\.[Ss](\\d+)[Pp]$", boost::regex::icase);
        boost::smatch m;
        if (boost::regex_search(path, m, reName)) {
            long long v = 0;
            if (!wfmReadInt(m[1].str(), v))
                throw m[1].str();
            if (v < 1 || v > MAX_PORTS)
                return false;
            ports = int(v);
        }
    }

    std::string text;
    if (!gReadInputFile(path, text) || text.empty())
        return false;

    // "! Model name:" or "! Model name" and a blank, then the name
    static const boost::regex reModel("^! Model name(?>\\s*:|\\s+)\\s*(\\S+)", boost::regex::icase);

    // Option line defaults.
    double unit = 1e9;
    int matrixType = MTX_S;
    int format = FMT_MA;
    double refZ = 50.0;
    bool optionSeen = false;
    // Keyword data.
    int v2Ports = 0;
    long long v2Freqs = -1;
    bool v2 = false;
    bool order12 = false;  // two-port pairs in the order N11 N12 N21 N22
    int matrixForm = 0;    // 0 full, 1 lower, 2 upper
    std::vector<double> v2Refs;
    bool readingRefs = false;
    bool inData = true;    // v1 files: every data line is network data
    bool inInfo = false;

    std::vector<TLine> lines;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* le = nl ? nl : end;
        const char* b = p;
        const char* e = le;
        p = nl ? nl + 1 : end;
        while (b < e && isBlank(*b))
            ++b;
        while (e > b && isBlank(e[-1]))
            --e;
        if (b >= e)
            continue;
        if (*b == '!') {
            boost::cmatch m;
            if (boost::regex_search(b, e, m, reModel))
                mModelName = m[1].str();
            continue;
        }
        // a trailing comment
        const char* bang = static_cast<const char*>(std::memchr(b, '!', std::size_t(e - b)));
        if (bang) {
            e = bang;
            while (e > b && isBlank(e[-1]))
                --e;
        }
        if (*b == '[') {
            readingRefs = false;
            const char* close = static_cast<const char*>(std::memchr(b, ']', std::size_t(e - b)));
            if (!close)
                return false;
            const std::string key = upper(std::string(b + 1, close));
            const std::string rest(close + 1, e);
            std::vector<std::string> w = words(rest);
            if (key == "VERSION") {
                v2 = true;
                inData = false;
            } else if (key == "BEGIN INFORMATION") {
                inInfo = true;
            } else if (key == "END INFORMATION") {
                inInfo = false;
            } else if (inInfo) {
            } else if (key == "NUMBER OF PORTS") {
                long long v = 0;
                if (w.empty() || !wfmReadInt(w[0], v) || v < 1 || v > MAX_PORTS)
                    return false;
                v2Ports = int(v);
            } else if (key == "TWO-PORT DATA ORDER") {
                order12 = !w.empty() && w[0] == "12_21";
            } else if (key == "NUMBER OF FREQUENCIES") {
                long long v = 0;
                if (w.empty() || !wfmReadInt(w[0], v) || v < 1)
                    return false;
                v2Freqs = v;
            } else if (key == "MATRIX FORMAT") {
                const std::string f = w.empty() ? std::string("FULL") : upper(w[0]);
                matrixForm = f == "LOWER" ? 1 : f == "UPPER" ? 2 : 0;
            } else if (key == "REFERENCE") {
                readingRefs = true;
                for (const std::string& t : w)
                    v2Refs.push_back(wfmTokenToDouble(t));
            } else if (key == "NETWORK DATA") {
                inData = true;
            } else if (key == "NOISE DATA" || key == "END") {
                inData = false;
                if (key == "END")
                    break;
            }
            continue;
        }
        if (*b == '#') {
            readingRefs = false;
            if (optionSeen)
                continue;  // later option lines are ignored
            optionSeen = true;
            std::vector<std::string> w = words(std::string(b + 1, e));
            for (std::size_t i = 0; i < w.size(); ++i) {
                const std::string t = upper(w[i]);
                if (t == "HZ")
                    unit = 1.0;
                else if (t == "KHZ")
                    unit = 1e3;
                else if (t == "MHZ")
                    unit = 1e6;
                else if (t == "GHZ")
                    unit = 1e9;
                else if (t == "RI")
                    format = FMT_RI;
                else if (t == "DB")
                    format = FMT_DB;
                else if (t == "MA")
                    format = FMT_MA;
                else if (t == "R") {
                    if (i + 1 < w.size())
                        refZ = strToDouble(w[++i]);
                } else if (t == "S")
                    matrixType = MTX_S;
                else if (t == "Y")
                    matrixType = MTX_Y;
                else if (t == "Z")
                    matrixType = MTX_Z;
                else if (t == "T")
                    matrixType = MTX_T;
                else if (t == "A")
                    matrixType = MTX_A;
                else if (t == "G")
                    matrixType = MTX_G;
                else if (t == "H")
                    matrixType = MTX_H;
            }
            continue;
        }
        if (readingRefs) {
            std::vector<std::string> w = words(std::string(b, e));
            for (const std::string& t : w)
                v2Refs.push_back(wfmTokenToDouble(t));
            continue;
        }
        if (!inData || inInfo)
            continue;
        lines.push_back(TLine{b, e, countTokens(b, e)});
    }
    if (lines.empty())
        return false;

    int maxTokens = 0, minTokens = 1 << 30;
    for (const TLine& l : lines) {
        maxTokens = std::max(maxTokens, l.tokens);
        minTokens = std::min(minTokens, l.tokens);
    }
    if (v2Ports > 0)
        ports = v2Ports;
    int rows = ports, cols = ports;
    if (ports == 0) {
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
            if (h > MAX_PORTS)
                return false;
            rows = int(h);
            cols = 1;
        }
    }
    if (rows < 1 || rows > MAX_PORTS)
        return false;

    // Entry order of the pairs of one point.
    std::vector<std::pair<int, int>> order;
    if (rows == 2 && cols == 2 && !order12) {
        order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    } else {
        for (int i = 0; i < rows; ++i) {
            const int j0 = matrixForm == 2 ? i : 0;
            const int j1 = matrixForm == 1 ? i + 1 : cols;
            for (int j = j0; j < j1; ++j)
                order.push_back({i, j});
        }
    }
    const bool symmetric = matrixForm != 0 && cols == rows;

    mPortCount = rows;
    mMatrixType = matrixType;
    mDataFormat = FMT_RI;
    mRefZ = new double[std::size_t(rows)];
    for (int i = 0; i < rows; ++i)
        mRefZ[i] = i < int(v2Refs.size()) ? v2Refs[std::size_t(i)]
                   : !v2Refs.empty()      ? v2Refs.back()
                                          : refZ;
    mColumnNames.assign(1, MatrixTypeName(matrixType));

    std::vector<double> freqs;
    TTokenStream ts(lines);
    const bool uniform = maxTokens == minTokens;
    std::size_t li = 0;
    while (li < lines.size()) {
        // version 1: a point begins on a line of the most tokens; version 2: on any line
        if (!v2 && lines[li].tokens != maxTokens) {
            // a two-port file's noise block: lines of five values from a frequency not above
            // the last network frequency
            if (rows == 2 && cols == 2 && !v2 && !freqs.empty() && lines[li].tokens == 5) {
                ts.Seek(li);
                double nf = 0;
                ts.Next(nf);
                if (nf * unit <= freqs.back())
                    break;
            }
            Fail();
            return false;
        }
        ts.Seek(li);
        double f = 0;
        ts.Next(f);
        f *= unit;
        if (rows == 2 && cols == 2 && !v2 && !freqs.empty() && f < freqs.back())
            break;  // noise data
        TCplxMatrix mat = wfmNewCMatrix(mMemMgr, rows, rows);  // column data: first column used
        mItems.push_back(mat);
        freqs.push_back(f);
        for (const std::pair<int, int>& ij : order) {
            double a = 0, b = 0;
            for (int part = 0; part < 2; ++part) {
                double& v = part == 0 ? a : b;
                while (!ts.Next(v)) {
                    const std::size_t next = ts.Line() + 1;
                    if (next >= lines.size() ||
                        (!v2 && !uniform && lines[next].tokens == maxTokens)) {
                        Fail();
                        return false;  // the point ends early
                    }
                    ts.Seek(next);
                }
            }
            TCplx c;
            if (format == FMT_RI) {
                c = TCplx(a, b);
            } else {
                if (format == FMT_DB)
                    a = std::pow(10.0, a / 20.0);
                c = TCplx(a * std::cos(b * DEG), a * std::sin(b * DEG));
            }
            mat[ij.first][ij.second] = c;
            if (symmetric)
                mat[ij.second][ij.first] = c;
        }
        if (!ts.LineDone()) {
            Fail();
            return false;  // values left over behind the point
        }
        li = ts.Line() + 1;
    }
    if (v2Freqs >= 0 && v2Freqs != (long long)freqs.size()) {
        Fail();
        return false;
    }
    mFileName = path;
    mX = wfmNewArray<double>(mMemMgr, freqs.size());
    for (std::size_t k = 0; k < freqs.size(); ++k)
        mX[k] = freqs[k];
    mPointCount = int(freqs.size());
    return true;
}

}  // namespace ORV
