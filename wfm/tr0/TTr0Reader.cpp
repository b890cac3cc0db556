#include "wfm/tr0/TTr0Reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& tr0Patterns()
{
    static const TPatternList list = {"\\.[Tt][Rr]\\d+$", "\\.[Aa][Cc]\\d+$"};
    return list;
}

// The file's bytes with reads in its byte order; every read is bounds-checked.
class TBlockFile {
public:
    std::vector<unsigned char> bytes;
    bool big = false;

    int64_t Size() const { return int64_t(bytes.size()); }
    bool Has(int64_t pos, int64_t len) const
    {
        return pos >= 0 && len >= 0 && pos <= Size() && len <= Size() - pos;
    }
    uint32_t Word(int64_t pos) const
    {
        const unsigned char* p = bytes.data() + pos;
        return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                   : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    float Float(int64_t pos) const
    {
        uint32_t w = Word(pos);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // The count word of the block whose header starts at pos; -1 when it does not fit or is not
    // positive.
    int64_t Count(int64_t pos) const
    {
        if (!Has(pos, 16))
            return -1;
        int32_t c = int32_t(Word(pos + 4));
        return c > 0 ? c : -1;
    }
};

// Walks the data of consecutive blocks that start at a block header; unit is the size of one
// data item (8 for header blocks, 4 for value blocks).
class TBlockCursor {
public:
    TBlockCursor(const TBlockFile& f, int64_t header, int64_t unit) : mFile(f), mUnit(unit)
    {
        Enter(header);
    }

    bool Ok() const { return mOk; }
    int64_t Trailer() const { return mEnd; }
    // Steps to the next block when the current one is used up; false at the end of the file or
    // for a block that does not fit.
    bool Ensure()
    {
        while (mOk && mPos >= mEnd) {
            const int64_t next = mEnd + 4;
            if (next >= mFile.Size()) {
                mAtEnd = true;
                return false;
            }
            Enter(next);
        }
        return mOk;
    }
    bool AtEnd() const { return mAtEnd; }
    // One byte of header text.
    bool Char(char& c)
    {
        if (!Ensure())
            return false;
        c = char(mFile.bytes[std::size_t(mPos)]);
        ++mPos;
        return true;
    }
    bool Text(int64_t n, std::string& out)
    {
        out.clear();
        char c;
        for (int64_t i = 0; i < n; ++i) {
            if (!Char(c))
                return false;
            out += c;
        }
        return true;
    }
    bool Float(float& v)
    {
        if (!Ensure())
            return false;
        if (mEnd - mPos < 4) {
            mOk = false;
            return false;
        }
        v = mFile.Float(mPos);
        mPos += 4;
        return true;
    }

private:
    void Enter(int64_t header)
    {
        const int64_t count = mFile.Count(header);
        if (count < 0 || !mFile.Has(header + 16, count * mUnit + 4)) {
            mOk = false;
            return;
        }
        mPos = header + 16;
        mEnd = mPos + count * mUnit;
    }

    const TBlockFile& mFile;
    int64_t mUnit;
    int64_t mPos = 0;
    int64_t mEnd = 0;
    bool mOk = true;
    bool mAtEnd = false;
};

bool fourDigits(const std::string& text, long long& v)
{
    std::string t = text;
    strTrim(t);
    if (t.empty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return wfmReadInt(t, v);
}

// Byte order: the first head word is 4; otherwise a zero first byte of the count word marks a
// big-endian file.
bool bigEndian(const std::vector<unsigned char>& bytes)
{
    const unsigned char* b = bytes.data();
    if (b[0] == 4 && b[1] == 0 && b[2] == 0 && b[3] == 0)
        return false;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 4)
        return true;
    return b[4] == 0;
}

// The variable count: the sum of the head's two four-digit counts, less the axis. False (cause
// set) otherwise.
bool readVariableCount(TBlockCursor& head, int& count, std::string& cause)
{
    std::string first, second;
    long long a = 0, b = 0;
    if (!head.Text(4, first) || !head.Text(4, second)) {
        cause = "the header block ends before its two variable counts";
        return false;
    }
    if (!fourDigits(first, a) || !fourDigits(second, b)) {
        cause = "the header's variable counts " + gQuoteText(first) + " and " + gQuoteText(second) +
                " are not counts of four digits";
        return false;
    }
    const long long d = a + b - 1;
    if (d < 1 || d > TTr0Reader::MAX_VARIABLES) {
        cause = "the header's variable counts " + gQuoteText(first) + " and " + gQuoteText(second) + " give " +
                std::to_string(d) + " variables besides the axis, not 1 to " +
                std::to_string(TTr0Reader::MAX_VARIABLES);
        return false;
    }
    count = int(d);
    return true;
}

// The axis type and the variables' types: on an AC axis (type 2) types 1 and 8 are complex.
bool readTypes(TBlockCursor& head, std::vector<bool>& complexFlags)
{
    std::string field;
    // header text positions 8..263 are not used
    if (!head.Text(256, field) || !head.Text(8, field))
        return false;
    long long axisType = 0;
    std::string typeText = field;
    strTrim(typeText);
    const bool ac = wfmReadInt(typeText, axisType) && axisType == 2;
    for (std::size_t k = 0; k < complexFlags.size(); ++k) {
        if (!head.Text(8, field))
            return false;
        if (ac) {
            long long t = 0;
            std::string tt = field;
            strTrim(tt);
            if (wfmReadInt(tt, t) && (t == 1 || t == 8))
                complexFlags[k] = true;
        }
    }
    return true;
}

// The axis name and the variables' names: 16 characters each, continued while a name's last
// character is not a blank (up to about 100 characters).
bool readNames(TBlockCursor& head, int count, std::string& axisName,
               std::vector<std::string>& names)
{
    if (!head.Text(16, axisName))
        return false;
    std::string field;
    for (int k = 0; k < count; ++k) {
        std::string name;
        if (!head.Text(16, name))
            return false;
        while (!name.empty() && name.back() != ' ' && name.size() <= 96) {
            if (!head.Text(16, field))
                return false;
            name += field;
        }
        strTrim(name);
        names.push_back(name);
    }
    return true;
}

// The number of complete rows of floatsPerRow values; false when a block does not fit the file.
bool countRows(const TBlockFile& f, int64_t valuesHeader, std::size_t floatsPerRow, int64_t& rows)
{
    TBlockCursor vals(f, valuesHeader, 4);
    if (!vals.Ok())
        return false;
    rows = 0;
    std::size_t inRow = 0;
    float v;
    while (vals.Float(v)) {
        if (++inRow == floatsPerRow) {
            ++rows;
            inRow = 0;
        }
    }
    return vals.AtEnd();
}

// Up to n rows of values into the axis x and the columns (magnitudes of complex values). False
// (cause set) for a value that is not a finite number among the first rows complete rows.
bool fillValues(const TBlockFile& f, int64_t valuesHeader, std::size_t n, std::size_t rows,
                const std::vector<bool>& complexFlags, const std::vector<std::string>& names, double* x,
                std::vector<double*>& columns, std::string& cause)
{
    TBlockCursor vals(f, valuesHeader, 4);
    auto finite = [&](float v, std::size_t i, const std::string& what) {
        if (i >= rows || std::isfinite(v))
            return true;
        cause = "the value of " + what + " at row " + std::to_string(i + 1) + " is not a finite number (" +
                gRealText(double(v)) + ")";
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        float v;
        if (!vals.Float(v))
            return true;
        if (!finite(v, i, "the axis"))
            return false;
        x[i] = v;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            float re, im;
            if (!vals.Float(re))
                return true;
            if (!finite(re, i, names[k]))
                return false;
            if (complexFlags[k]) {
                if (!vals.Float(im))
                    return true;
                if (!finite(im, i, names[k]))
                    return false;
                columns[k][i] = std::hypot(double(re), double(im));  // in double: no overflow of the float
            } else {
                columns[k][i] = re;
            }
        }
    }
    return true;
}

}  // namespace

TTr0Reader::TTr0Reader(TMemMgr* mgr) : TWfmReader<double*>(mgr)
{
    tr0Patterns();
}

TTr0Reader::TTr0Reader(TMemMgr* mgr, const std::string& path) : TTr0Reader(mgr)
{
    Read(path);
}

TTr0Reader::~TTr0Reader()
{
    FreeData();
}

TWfmReader<double*>* TTr0Reader::Create(TMemMgr* mgr)
{
    return new (mgr) TTr0Reader(mgr);
}

const TPatternList& TTr0Reader::FilePatterns()
{
    return tr0Patterns();
}

void TTr0Reader::FreeData()
{
    FreeItems(wfmFreeArray<double>);
    mColumnNames.clear();
    mComplexFlags.clear();
}

double* TTr0Reader::Data(int index)
{
    if (index == -1)
        return mX;
    return TWfmReader<double*>::Data(index);
}

bool TTr0Reader::Read(const std::string& path)
{
    FreeData();
    mFileName = path;
    mRefusal.clear();
    std::string cause;
    if (ReadFile(path, cause))
        return true;
    mRefusal = path + ": " + cause;
    FreeData();
    mPointCount = 0;
    return false;
}

bool TTr0Reader::ReadFile(const std::string& path, std::string& cause)
{
    TBlockFile f;
    {
        TInputFile in;
        if (!in.Open(path, MAX_DATA_FILE_BYTES) || !in.ReadAll(f.bytes)) {
            cause = "the file does not read";
            return false;
        }
        if (f.bytes.size() < 24) {
            cause = "the file's " + std::to_string(f.bytes.size()) + " bytes hold no header block";
            return false;
        }
    }
    f.big = bigEndian(f.bytes);
    mBigEndian = f.big;

    TBlockCursor head(f, 0, 8);
    int nres = 0;
    if (!head.Ok()) {
        cause = "the header block does not fit the file";
        return false;
    }
    if (!readVariableCount(head, nres, cause))
        return false;
    mComplexFlags.assign(std::size_t(nres), false);
    std::string axisName;
    std::vector<std::string> names;
    if (!readTypes(head, mComplexFlags) || !readNames(head, nres, axisName, names)) {
        cause = "the header ends inside the types or names of its " + std::to_string(nres) + " variables";
        return false;
    }
    // values start behind the trailer of the block in which the last name ended
    const int64_t valuesHeader = head.Trailer() + 4;
    if (valuesHeader >= f.Size()) {
        cause = "the file ends behind its header, without values";
        return false;
    }

    // Two passes over the values: count complete rows, then fill.
    std::size_t floatsPerRow = 1;
    for (bool c : mComplexFlags)
        floatsPerRow += c ? 2 : 1;
    int64_t rows = 0;
    if (!countRows(f, valuesHeader, floatsPerRow, rows)) {
        cause = "a block of values does not fit the file";
        return false;
    }
    if (rows < 1 || rows >= INT32_MAX) {
        cause = "the values hold " + std::to_string(rows) + " complete rows of " + std::to_string(floatsPerRow) +
                " values";
        return false;
    }

    const std::size_t n = std::size_t(rows) + 1;
    mX = wfmNewArray<double>(mMemMgr, n);
    mItems.assign(std::size_t(nres), nullptr);
    for (int k = 0; k < nres; ++k)
        mItems[std::size_t(k)] = wfmNewArray<double>(mMemMgr, n);
    mPointCount = int(rows);
    mColumnNames = names;
    mXName = axisName;
    return fillValues(f, valuesHeader, n, std::size_t(rows), mComplexFlags, names, mX, mItems, cause);
}

}  // namespace ORV
