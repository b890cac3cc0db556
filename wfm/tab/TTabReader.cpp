#include "wfm/tab/TTabReader.h"

#include <cmath>

#include <boost/regex.hpp>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TextLines.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& tabPatterns()
{
    static const TPatternList list = {"\\.[Tt][Aa][Bb]$"};
    return list;
}

const std::vector<std::string>& matrixNames()
{
    static const std::vector<std::string> names = {"R", "L", "G", "C"};
    return names;
}

// Four n x n matrices in one block: matrix pointers, row pointers, values.
TRlgcSet newSet(TMemMgr* mgr, int n)
{
    const std::size_t nn = std::size_t(n) * std::size_t(n);
    const std::size_t bytes = 4 * sizeof(double**) + 4 * std::size_t(n) * sizeof(double*) +
                              4 * nn * sizeof(double);
    unsigned char* block = wfmNewArray<unsigned char>(mgr, bytes);
    TRlgcSet set = reinterpret_cast<TRlgcSet>(block);
    double** rows = reinterpret_cast<double**>(set + 4);
    double* values = reinterpret_cast<double*>(rows + 4 * std::size_t(n));
    for (int k = 0; k < 4; ++k) {
        set[k] = rows + std::size_t(k) * n;
        for (int i = 0; i < n; ++i)
            set[k][i] = values + (std::size_t(k) * n + i) * std::size_t(n);
    }
    return set;
}

inline bool startsWith(const std::string& s, char c)
{
    return !s.empty() && s[0] == c;
}

}  // namespace

TTabReader::TTabReader(TMemMgr* mgr) : TWfmReader<TRlgcSet>(mgr)
{
    tabPatterns();
    matrixNames();
}

TTabReader::~TTabReader()
{
    FreeData();
}

TWfmReader<TRlgcSet>* TTabReader::Create(TMemMgr* mgr)
{
    return new (mgr) TTabReader(mgr);
}

const TPatternList& TTabReader::FilePatterns()
{
    return tabPatterns();
}

const std::string& TTabReader::MatrixName(int k)
{
    return matrixNames()[std::size_t(k >= 0 && k < 4 ? k : 0)];
}

void TTabReader::FreeData()
{
    FreeItems([](TMemMgr* mgr, TRlgcSet s) {
        wfmFreeArray(mgr, reinterpret_cast<unsigned char*>(s));
    });
    mFreqs.clear();
}

bool TTabReader::Read(const std::string& path)
{
    return Parse(path, true);
}

TRlgcSet TTabReader::PointAt(double f)
{
    std::size_t lo = 0, hi = mFreqs.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (std::fabs(mFreqs[mid] - f) <= 1e-14 && mItems[mid])
            return mItems[mid];
        if (mFreqs[mid] < f)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo: after the last frequency smaller than f
    for (std::size_t k = lo > 0 ? lo - 1 : 0; k < mFreqs.size() && k <= lo; ++k)
        if (std::fabs(mFreqs[k] - f) <= 1e-14 && mItems[k])
            return mItems[k];
    TRlgcSet set = newSet(mMemMgr, mLineCount);
    mFreqs.insert(mFreqs.begin() + std::ptrdiff_t(lo), f);
    mItems.insert(mItems.begin() + std::ptrdiff_t(lo), set);
    return set;
}

int TTabReader::ParseNumbers(int k, int m, const std::vector<std::string>& lines, int first, int lineOffset)
{
    const int n = mLineCount;
    if (n < 1 || k < 0 || k > 3 || m < 0 || first < 0)
        return -1;
    static const boost::regex reKeyword("^[A-Za-z_]+\\s*=");
    const long long entries = (long long)n * (n + 1) / 2;
    const long long declared = (long long)m * (entries + 1);
    long long needed = declared;
    std::vector<double> values;
    std::vector<int> valueLines;  // the line of each point's frequency
    values.reserve(std::size_t(std::min<long long>(needed, 1 << 20)));
    int i = first;
    std::vector<std::string> tokens;
    for (; i < int(lines.size()) && needed > 0; ++i) {
        std::string line = lines[std::size_t(i)];
        strTrim(line);
        if (startsWith(line, '.'))
            break;  // the next card
        if (startsWith(line, '+'))
            line.erase(0, 1);
        strTrim(line);
        if (i > first && boost::regex_search(line, reKeyword))
            break;  // the next keyword of the card
        gSplitString(line, tokens, " \t", true);
        for (const std::string& t : tokens) {
            if (needed == 0)
                break;
            double v = 0.0;
            const TNumberRead r = gReadReal(t, v);
            if (!r) {
                Refuse(lineOffset + i + 1, "value " + r.cause);
                throw t;
            }
            if ((declared - needed) % (entries + 1) == 0)
                valueLines.push_back(lineOffset + i + 1);
            values.push_back(v);
            --needed;
        }
    }
    if (needed > 0) {
        Refuse(lineOffset + first + 1,
               "the " + MatrixName(k) + " table ends after " + std::to_string(declared - needed) + " of its " +
                   std::to_string(declared) + " values (" + std::to_string(m) + (m == 1 ? " point of " : " points of ") +
                   std::to_string(entries) + " matrix values for N=" + std::to_string(n) + ")");
        return -1;
    }
    std::size_t at = 0;
    for (int p = 0; p < m; ++p) {
        const double f = values[at];
        if (f < 0.0) {
            Refuse(valueLines[std::size_t(p)], "frequency " + wfmTextG(f) + " Hz is negative");
            return -1;
        }
        if (p > 0 && !(f > values[at - std::size_t(entries) - 1])) {
            Refuse(valueLines[std::size_t(p)], "frequency " + wfmTextG(f) + " Hz after " +
                                                   wfmTextG(values[at - std::size_t(entries) - 1]) +
                                                   " Hz: a table's frequencies go up");
            return -1;
        }
        ++at;
        TRlgcSet set = PointAt(f);
        double** mat = set[k];
        for (int r = 0; r < n; ++r)
            for (int c = 0; c <= r; ++c) {
                const double v = values[at++];
                mat[r][c] = v;
                mat[c][r] = v;
            }
    }
    return i;
}

bool TTabReader::Parse(const std::string& text, bool isFile)
{
    FreeData();
    mLineCount = 0;
    mModelName.clear();
    mRefusal.clear();
    mWhere = isFile ? text : std::string("the table model's text");
    std::vector<std::string> lines;
    if (isFile) {
        mFileName = text;
        std::string error;
        if (gReadLines(text, lines, true, &error) <= 0)
            return Refuse(0, error.empty() ? "the file is empty" : error);
    } else {
        gSplitLines(text, lines, false);
    }
    static const boost::regex reCard("^\\.MODEL\\s+(\\S+)", boost::regex::icase);
    static const boost::regex reOrder("N\\s*=(\\S+)", boost::regex::icase);
    static const boost::regex reSub("[RLGC]MODEL\\s*=(\\S+)", boost::regex::icase);
    static const boost::regex reDC("^\\+\\s*DC\\s*=", boost::regex::icase);
    static const boost::regex reInf("^\\+\\s*INFINITY\\s*=", boost::regex::icase);
    static const boost::regex reData("^\\+\\s*DATA\\s*=(\\S+)", boost::regex::icase);

    std::string subNames[4];
    boost::smatch mt;
    const int count = int(lines.size());
    int i = 0;
    while (i < count) {
        const std::string& line = lines[std::size_t(i)];
        if (line.empty() || startsWith(line, '*') || !boost::regex_search(line, mt, reCard)) {
            ++i;
            continue;
        }
        const std::string name = mt[1].str();
        if (mModelName.empty()) {
            mModelName = name;
            if (boost::regex_search(line, mt, reOrder) && !ReadOrder(mt[1].str(), i + 1))
                return false;
            // the sub-model names, on the card and the lines of its block
            for (int j = i; j < count; ++j) {
                std::string l = lines[std::size_t(j)];
                if (j > i && startsWith(l, '.')) {
                    i = j;
                    break;
                }
                if (mLineCount == 0 && j > i && boost::regex_search(l, mt, reOrder) && !ReadOrder(mt[1].str(), j + 1))
                    return false;
                while (boost::regex_search(l, mt, reSub)) {
                    const std::string matched = mt[0].str();
                    const char letter = char(std::toupper((unsigned char)matched[0]));
                    const int k = letter == 'R' ? 0 : letter == 'L' ? 1 : letter == 'G' ? 2 : 3;
                    subNames[k] = mt[1].str();
                    l = gReplaceAll(l, matched, "");
                }
                if (j + 1 == count)
                    i = count;
            }
            continue;
        }
        int k = -1;
        for (int s = 0; s < 4 && k < 0; ++s)
            if (!subNames[s].empty() && subNames[s] == name)
                k = s;
        ++i;
        if (k < 0)
            continue;
        while (i < count) {
            std::string l = lines[std::size_t(i)];
            if (startsWith(l, '.'))
                break;  // examined again as a top-level line
            int next = i + 1;
            if (boost::regex_search(l, mt, reDC) || boost::regex_search(l, mt, reInf)) {
                const bool dc = boost::regex_search(l, reDC);
                std::vector<std::string> patched(lines.begin() + i, lines.end());
                patched[0] = (dc ? "+0 " : "+1E11 ") + l.substr(std::size_t(mt[0].length()));
                if (mLineCount < 1)
                    return Refuse(i + 1, "the table's values come before the model gives its line count N");
                const int used = ParseNumbers(k, 1, patched, 0, i);
                if (used < 0)
                    return Fail();
                next = i + used;
            } else if (boost::regex_search(l, mt, reData)) {
                long long m = 0;
                const TNumberRead r = gReadInteger(mt[1].str(), m, 0, MAX_POINTS);
                if (!r)
                    return Refuse(i + 1, "DATA " + r.cause);
                if (mLineCount < 1)
                    return Refuse(i + 1, "the table's values come before the model gives its line count N");
                const int used = ParseNumbers(k, int(m), lines, i + 1);
                if (used < 0)
                    return Fail();
                i = used;
                break;  // the DATA block ends the table
            }
            i = next;
        }
    }
    if (mModelName.empty())
        return Refuse(0, "no .MODEL card");
    if (mLineCount < 1)
        return Refuse(0, "the model " + mModelName + " gives no line count N");
    if (mItems.empty())
        return Refuse(0, "the model " + mModelName + " holds no table values");
    mX = wfmNewArray<double>(mMemMgr, mFreqs.size());
    for (std::size_t p = 0; p < mFreqs.size(); ++p)
        mX[p] = mFreqs[p];
    mPointCount = int(mFreqs.size());
    return true;
}

bool TTabReader::Fail()
{
    FreeData();
    mPointCount = 0;
    return false;
}

bool TTabReader::Refuse(int line, const std::string& cause)
{
    mRefusal = mWhere + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + cause;
    return Fail();
}

bool TTabReader::ReadOrder(const std::string& text, int line)
{
    int n = 0;
    const TNumberRead r = gReadInt(text, n, 1, MAX_ORDER);
    if (!r)
        return Refuse(line, "N " + r.cause);
    mLineCount = n;
    return true;
}

void TTabReader::Dump(const std::string& path)
{
    std::string t = "======================================\n";
    t += "MdlName = " + mModelName + "\n";
    t += "NumLine = " + std::to_string(mLineCount) + "\n";
    for (int p = 0; p < mPointCount && p < int(mItems.size()); ++p) {
        t += "Freq. = " + wfmTextG(mX[p]) + "\n";
        for (int k = 0; k < 4; ++k) {
            t += "[" + MatrixName(k) + "]:\n";
            for (int r = 0; r < mLineCount; ++r) {
                for (int c = 0; c < mLineCount; ++c) {
                    t += '\t';
                    wfmAppendG(t, mItems[std::size_t(p)][k][r][c]);
                }
                t += "\n";
            }
        }
    }
    wfmWriteFile(path, t);
}

}  // namespace ORV
