#include "wfm/citi/TCTReader.h"

#include <cctype>
#include <cmath>
#include <set>
#include <utility>

#include <boost/regex.hpp>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TextLines.h"
#include "wfm/core/WfmText.h"

namespace ORV {

// Why a file is refused: the line (from 1; 0 for the file as a whole) and the cause.
struct TCtFault {
    long line = 0;
    std::string cause;
};

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& ctPatterns()
{
    static const TPatternList list = {"\\.[Cc][Tt]$", "\\.[Cc][Ii][Tt][Ii]$"};
    return list;
}

const double DEG = 3.14159265358979 / 180.0;

// Records the refusal at line index i (counted from 0) and gives false.
bool refuse(TCtFault& fault, std::size_t i, const std::string& cause)
{
    fault.line = long(i) + 1;
    fault.cause = cause;
    return false;
}

// A count or index of the header, whole and within [lo, hi]; false (fault set) otherwise.
bool headerCount(const std::string& text, long long lo, long long hi, const char* what, std::size_t i,
                 long long& value, TCtFault& fault)
{
    const TNumberRead r = gReadInteger(text, value, lo, hi);
    return r || refuse(fault, i, std::string(what) + " " + r.cause);
}

// One DATA declaration: a reference-impedance array (port >= 1) or a matrix entry.
struct TDecl {
    int port = 0;
    int row = -1;
    int col = -1;
};

// Two numbers of a value line, separated by a comma or blanks.
void valuePair(const std::string& line, double& a, double& b)
{
    static const boost::regex rePair("^[\\s]*([^\\s,]+)[\\s,]+([^\\s,]+)[\\s]*$");
    boost::smatch m;
    if (!boost::regex_search(line, m, rePair))
        throw line;
    a = wfmTokenToDouble(m[1].str());
    b = wfmTokenToDouble(m[2].str());
}

// What the header declares, up to the frequency list.
struct TCtHeader {
    std::string name = "NOT_SET";
    std::string varName;
    std::vector<std::string> entryFormats;
    long long points = -1;
    std::vector<TDecl> decls;
    int entries = 0;  // matrix-entry declarations
    int ports = 0;    // the highest PORTZ index
    bool magAngle = false;
    bool segments = false;  // the frequencies are one segment (SEG_LIST_BEGIN)
};

// Header: name, point count, declarations, up to the frequency list (i then stands behind its
// first line). False (fault set) for an index or count out of range, an entry declared twice, or
// a header without a list.
bool readHeader(const std::vector<std::string>& lines, std::size_t& i, TCtHeader& h, TCtFault& fault)
{
    static const boost::regex reName("^NAME[\\s]+([\\S]+)", boost::regex::icase);
    static const boost::regex reVar("^VAR[\\s].*[\\s]+([\\S]+)[\\s]*$", boost::regex::icase);
    static const boost::regex reData("^DATA[\\s]+.*", boost::regex::icase);
    static const boost::regex rePortZ("PORTZ\\[(\\d+)\\]", boost::regex::icase);
    static const boost::regex reEntry("\\[\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\]");
    static const boost::regex reListBegin("^VAR_LIST_BEGIN", boost::regex::icase);
    static const boost::regex reSegBegin("^SEG_LIST_BEGIN", boost::regex::icase);

    enum { NAME, VAR, DECL, LIST, SEGS } stage = NAME;
    std::set<std::pair<int, int>> declared;
    boost::smatch m;
    for (; i < lines.size() && stage != LIST && stage != SEGS; ++i) {
        const std::string& l = lines[i];
        if (l.empty())
            continue;
        if (stage == NAME && boost::regex_search(l, m, reName)) {
            h.name = m[1].str();
            stage = VAR;
        } else if (stage == VAR && boost::regex_search(l, m, reVar)) {
            long long v = 0;
            if (!headerCount(m[1].str(), 1, TCTReader::MAX_POINTS, "VAR count", i, v, fault))
                return false;
            h.points = v;
            std::vector<std::string> words;
            gSplitString(l, words, " \t", true);
            if (words.size() > 1)
                h.varName = strToUpper(words[1]);
            stage = DECL;
        } else if (stage == DECL && boost::regex_search(l, reData)) {
            std::string u = l;
            strToUpper(u);
            TDecl d;
            if (u.find("MAGANGLE") != std::string::npos)
                h.magAngle = true;
            if (boost::regex_search(u, m, rePortZ)) {
                long long k = 0;
                if (!headerCount(m[1].str(), 1, TCTReader::MAX_PORTS, "PORTZ index", i, k, fault))
                    return false;
                d.port = int(k);
                h.ports = std::max(h.ports, int(k));
            } else {
                if (boost::regex_search(u, m, reEntry)) {
                    long long r = 0, c = 0;
                    if (!headerCount(m[1].str(), 1, TCTReader::MAX_PORTS, "DATA row", i, r, fault) ||
                        !headerCount(m[2].str(), 1, TCTReader::MAX_PORTS, "DATA column", i, c, fault))
                        return false;
                    d.row = int(r) - 1;
                    d.col = int(c) - 1;
                    if (!declared.insert({d.row, d.col}).second)
                        return refuse(fault, i, "DATA declares the entry [" + m[1].str() + "," + m[2].str() +
                                                    "] again");
                }
                h.entryFormats.push_back(gLastField(u, " \t", true));
                ++h.entries;
            }
            h.decls.push_back(d);
        } else if (stage == DECL && boost::regex_search(l, reListBegin)) {
            stage = LIST;
        } else if (stage == DECL && boost::regex_search(l, reSegBegin)) {
            stage = SEGS;
        }
    }
    h.segments = stage == SEGS;
    if (stage == LIST || stage == SEGS)
        return true;
    fault.line = 0;
    fault.cause = stage == NAME ? "the file has no NAME line"
                  : stage == VAR ? "no VAR line follows the NAME line"
                                 : "the header ends without VAR_LIST_BEGIN or SEG_LIST_BEGIN";
    return false;
}

// Every matrix entry is read from a block of value lines: a port count far beyond the declared
// entries would allocate more than the file can fill.
bool fitsTheFile(const std::vector<std::string>& lines, int n, int entries, long long points)
{
    std::size_t textBytes = 0;
    for (const std::string& l : lines)
        textBytes += l.size() + 1;
    return (long long)n * n <= 4LL * std::max(entries, 1) &&
           (long long)n * n * points <= 4LL * (long long)textBytes + 1024;
}

// Frequency list: numbers up to its end (VAR_LIST_END, or END after the point count), or one
// segment (i then stands behind its end). False (fault set) when it does not end or does not
// give the point count.
bool readFrequencies(const std::vector<std::string>& lines, std::size_t& i, bool segments,
                     long long points, std::vector<double>& freqs, TCtFault& fault)
{
    const std::string count = std::to_string(points);
    static const boost::regex reListEnd("^VAR_LIST_END", boost::regex::icase);
    static const boost::regex reSegEnd("^SEG_LIST_END", boost::regex::icase);
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (boost::regex_search(l, segments ? reSegEnd : reListEnd)) {
            if ((long long)freqs.size() != points)
                return refuse(fault, i, "the list ends after " + std::to_string(freqs.size()) +
                                            " values, the VAR count is " + count);
            ++i;
            return true;
        }
        std::vector<std::string> words;
        gSplitString(l, words, " \t", true);
        if (words.empty())
            continue;
        // Some instruments close the list with END.
        if (!segments && (long long)freqs.size() == points) {
            if (strToUpper(words[0]) != "END")
                return refuse(fault, i, "the list holds more values than the VAR count " + count);
            ++i;
            return true;
        }
        if (segments) {
            long long segCount = 0;
            if (!freqs.empty() || words.size() < 4 || strToUpper(words[0]) != "SEG" ||
                !wfmReadInt(words[3], segCount) || segCount != points || segCount < 2)
                return refuse(fault, i, "the segment list is not one line SEG <start> <stop> <count> of the VAR "
                                        "count (" + count + "), at least 2");
            const double a = strToDouble(words[1]), b = strToDouble(words[2]);
            for (long long k = 0; k < segCount; ++k)
                freqs.push_back(a + (b - a) * double(k) / double(segCount - 1));
            continue;
        }
        for (const std::string& w : words) {
            if ((long long)freqs.size() >= points)
                return refuse(fault, i, "the list holds more values than the VAR count " + count);
            freqs.push_back(strToDouble(w));
        }
    }
    fault.line = 0;
    fault.cause = std::string("the frequency list does not end (no ") + (segments ? "SEG_LIST_END)" : "VAR_LIST_END)");
    return false;
}

// The block behind the declared ones, from line i (behind BEGIN): the ports' reference
// impedances as a list (the last value repeats), or 50 ohms each when it holds no list.
bool readImpedanceBlock(const std::vector<std::string>& lines, std::size_t& i, int n,
                        double*& refZ, TCtFault& fault)
{
    const std::size_t begin = i - 1;
    static const boost::regex reEnd("^END", boost::regex::icase);
    std::vector<std::string> values;
    bool ended = false;
    for (; i < lines.size(); ++i) {
        if (boost::regex_search(lines[i], reEnd)) {
            ended = true;
            ++i;
            break;
        }
        std::vector<std::string> words;
        gSplitString(lines[i], words, " \t", true);
        for (const std::string& w : words) {
            if (w.find(',') != std::string::npos)
                return refuse(fault, i, "a data block beyond the declared ones (one DATA line each)");
            values.push_back(w);
        }
    }
    if (!ended)
        return refuse(fault, begin, "the BEGIN block of the port impedances does not end (no END)");
    const bool listed = !values.empty() && std::isdigit(static_cast<unsigned char>(values[0][0]));
    delete[] refZ;
    refZ = new double[std::size_t(n)];
    double last = 50.0;
    for (int p = 0; p < n; ++p) {
        double v = 0;
        const std::string& w = std::size_t(p) < values.size() ? values[std::size_t(p)] : "";
        if (listed && !w.empty() && wfmReadFiniteToken(w.data(), w.data() + w.size(), v))
            last = v;
        refZ[p] = listed ? last : 50.0;
    }
    return true;
}

// One declared BEGIN ... END block from line i (behind BEGIN): the reference impedance of a port
// (the first value; refZ made on first use, 50 ohms each) or one matrix entry at every
// frequency. False for a block that does not end or holds too many or too few values.
bool readBlock(const std::vector<std::string>& lines, std::size_t& i, const TDecl& d, int row,
               int col, int n, bool magAngle, std::vector<TCplxMatrix>& items, double*& refZ,
               TCtFault& fault)
{
    static const boost::regex reEnd("^END", boost::regex::icase);
    const std::size_t begin = i - 1;
    const std::string frequencies = std::to_string(items.size()) + " frequencies";
    std::size_t k = 0;
    for (; i < lines.size(); ++i) {
        const std::string& v = lines[i];
        if (boost::regex_search(v, reEnd)) {
            if (d.port == 0 && k != items.size())
                return refuse(fault, i, "the block ends after " + std::to_string(k) + " values for " + frequencies);
            ++i;
            return true;
        }
        if (v.empty())
            continue;
        if (d.port > 0) {
            if (!refZ) {
                refZ = new double[std::size_t(n)];
                for (int p = 0; p < n; ++p)
                    refZ[p] = 50.0;
            }
            if (k == 0 && d.port <= n) {
                // one value or a pair (its real part)
                std::vector<std::string> parts;
                std::string t = v;
                gSplitString(strTrim(t), parts, " \t,", true);
                if (parts.empty() || parts.size() > 2)
                    throw v;
                refZ[d.port - 1] = wfmTokenToDouble(parts[0]);
                if (parts.size() == 2)
                    wfmTokenToDouble(parts[1]);
            }
            ++k;
            continue;
        }
        if (k >= items.size())
            return refuse(fault, i, "the block holds more values than the " + frequencies);
        double a = 0, b = 0;
        valuePair(v, a, b);
        TCplx c(a, b);
        if (magAngle)
            c = TCplx(a * std::cos(b * DEG), a * std::sin(b * DEG));
        items[k++][row][col] = c;
    }
    return refuse(fault, begin, "the block does not end (no END)");
}

// Data blocks from line i, in declaration order; entries without indexes fill row by row. One
// block more may give the ports' reference impedances.
bool readBlocks(const std::vector<std::string>& lines, std::size_t& i,
                const std::vector<TDecl>& decls, int n, bool magAngle,
                std::vector<TCplxMatrix>& items, double*& refZ, TCtFault& fault)
{
    static const boost::regex reBegin("^BEGIN", boost::regex::icase);
    std::size_t decl = 0;
    int sequential = 0;
    bool impedances = false;
    while (i < lines.size()) {
        const std::string& l = lines[i++];
        if (!boost::regex_search(l, reBegin))
            continue;
        if (decl >= decls.size()) {
            if (impedances)
                return refuse(fault, i - 1, "a second BEGIN block beyond the declared ones");
            if (!readImpedanceBlock(lines, i, n, refZ, fault))
                return false;
            impedances = true;
            continue;
        }
        const TDecl d = decls[decl++];
        int row = d.row, col = d.col;
        if (d.port == 0 && row < 0) {
            row = sequential / n;
            col = sequential % n;
        }
        ++sequential;
        if (d.port == 0 && (row >= n || col >= n))
            return refuse(fault, i - 1, "the block of entry [" + std::to_string(row + 1) + "," +
                                            std::to_string(col + 1) + "] lies beyond the " + std::to_string(n) +
                                            " ports");
        if (!readBlock(lines, i, d, row, col, n, magAngle, items, refZ, fault))
            return false;
    }
    return true;
}

}  // namespace

TCTReader::TCTReader(TMemMgr* mgr) : TSpReader(mgr)
{
    ctPatterns();
    mModelName = "NOT_SET";
}

TCTReader::TCTReader(TMemMgr* mgr, const std::string& path) : TCTReader(mgr)
{
    Read(path);
}

TWfmReader<TCplxMatrix>* TCTReader::Create(TMemMgr* mgr)
{
    return new (mgr) TCTReader(mgr);
}

const TPatternList& TCTReader::FilePatterns()
{
    return ctPatterns();
}

bool TCTReader::Read(const std::string& path)
{
    FreeData();
    mPortCount = 0;
    mModelName = "NOT_SET";
    mDataFormat = FMT_RI;
    mFileName = path;
    mVarName.clear();
    mEntryFormats.clear();
    mRefusal.clear();
    std::vector<std::string> lines;
    std::size_t i = 0;
    TCtFault fault;
    try {
        if (ReadFile(path, lines, i, fault))
            return true;
    } catch (const std::string& text) {
        // a value that does not read is thrown as it stands (a token, or a value line of more or
        // fewer than two); the refusal names its line
        double v = 0.0;
        const TNumberRead r = gReadReal(text, v);
        fault.line = long(i) + 1;
        fault.cause = r || text.find_first_of(" \t,") != std::string::npos
                          ? "value line " + gQuoteText(text) + " is not two numbers"
                          : "value " + r.cause;
        mRefusal = path + ", line " + std::to_string(fault.line) + ": " + fault.cause;
        FreeData();
        mPortCount = 0;
        throw;
    }
    mRefusal = path + (fault.line > 0 ? ", line " + std::to_string(fault.line) : std::string()) + ": " + fault.cause;
    FreeData();
    mPortCount = 0;
    return false;
}

bool TCTReader::ReadFile(const std::string& path, std::vector<std::string>& lines, std::size_t& i, TCtFault& fault)
{
    std::string error;
    if (gReadLines(path, lines, true, &error) <= 0 || (lines.size() == 1 && lines[0].empty())) {
        fault.cause = error.empty() ? "the file is empty" : error;
        return false;
    }
    TCtHeader h;
    const bool headerRead = readHeader(lines, i, h, fault);
    mModelName = h.name;
    mVarName = h.varName;
    mEntryFormats = h.entryFormats;
    if (h.magAngle)
        mDataFormat = FMT_MA;
    if (!headerRead)
        return false;
    mPortCount = h.ports ? h.ports : int(std::sqrt(double(h.entries)));
    const int n = mPortCount;
    fault.line = 0;
    if (n < 1) {
        fault.cause = "the header declares no data";
        return false;
    }
    if (h.entries > n * n || !fitsTheFile(lines, n, h.entries, h.points)) {
        fault.cause = std::to_string(h.entries) + " DATA entries of " + std::to_string(n) + " ports at " +
                      std::to_string(h.points) + " frequencies do not fit the file";
        return false;
    }

    std::vector<double> freqs;
    if (!readFrequencies(lines, i, h.segments, h.points, freqs, fault))
        return false;
    for (std::size_t k = 0; k < freqs.size(); ++k)
        mItems.push_back(wfmNewCMatrix(mMemMgr, n, n));
    if (!readBlocks(lines, i, h.decls, n, mDataFormat == FMT_MA, mItems, mRefZ, fault))
        return false;
    mX = wfmNewArray<double>(mMemMgr, freqs.size());
    for (std::size_t p = 0; p < freqs.size(); ++p)
        mX[p] = freqs[p];
    mPointCount = int(freqs.size());
    return true;
}

TCTReader* TCTReader::FromColumns(const TCTColumns& table)
{
    const int n = int(table.ports.size());
    if (n < 1 || n > MAX_PORTS)
        return nullptr;
    for (const std::vector<double>& p : table.ports)
        if (p.size() != table.freqs.size())
            return nullptr;
    TCTReader* r = new TCTReader(nullptr);
    r->mFileName = table.name;
    r->mPortCount = n;
    const std::size_t count = table.freqs.size();
    r->mX = wfmNewArray<double>(nullptr, count);
    for (std::size_t k = 0; k < count; ++k) {
        r->mX[k] = table.freqs[k];
        TCplxMatrix m = wfmNewCMatrix(nullptr, n, n);
        for (int p = 0; p < n; ++p)
            m[0][p] = TCplx(table.ports[std::size_t(p)][k], 0.0);
        r->mItems.push_back(m);
    }
    r->mPointCount = int(count);
    return r;
}

}  // namespace ORV
