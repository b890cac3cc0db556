/*
 * Reads binary raw files one plot at a time: a text header that ends with the Binary: line, then
 * fixed-size records of 8-byte values. Read and ReadNext check the file and pass the saved offset
 * to ReadPlot, which lets ParseHeader lay out the columns and find the body, and ReadBody fill
 * them and return where the next plot begins. ReadBody relies on the variable count, complex flag
 * and columns of the header. Refusals are returned as false with the cause in mRefusal, but a
 * count that does not read as an integer is thrown as a std::string.
 */
#include "wfm/raw/TRawReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <boost/regex.hpp>

#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& rawReaderPatterns()
{
    static const TPatternList list = {"\\.[Rr][Aa][Ww]$"};
    return list;
}

// The file holds the low byte first, so a big-endian host reverses the bytes; memcpy is used
// because p need not be aligned for a double.
inline double getDouble(const unsigned char* p)
{
    double v;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = p[7 - i];
    std::memcpy(&v, b, 8);
#else
    std::memcpy(&v, p, 8);
#endif
    return v;
}

// Reads header lines from an offset, one buffered chunk at a time.
class THeaderLines {
public:
    THeaderLines(std::FILE* f, int64_t start) : mFile(f), mPos(start) {}

    // The next line without its line feed; false at the end of the file. length is the number
    // of bytes the line takes, its line feed included (one byte per line end).
    bool Next(std::string& line, int64_t& length)
    {
        line.clear();
        bool any = false;
        for (;;) {
            if (mAt >= mBuf.size()) {
                if (!Fill())
                    break;
            }
            any = true;
            const char* b = mBuf.data() + mAt;
            const char* e = mBuf.data() + mBuf.size();
            const char* nl = static_cast<const char*>(std::memchr(b, '\n', std::size_t(e - b)));
            if (nl) {
                line.append(b, nl);
                mAt += std::size_t(nl - b) + 1;
                // A carriage return stays in the line and is counted: "abc" with CR and LF gives 4
                // characters in line and a length of 5.
                length = int64_t(line.size()) + 1;
                return true;
            }
            line.append(b, e);
            mAt = mBuf.size();
        }
        // A last line without a line feed is still counted with one, so the caller's offset ends
        // up one past the file size; ParseHeader refuses a Binary: line of that kind.
        length = int64_t(line.size()) + 1;
        return any;
    }

private:
    bool Fill()
    {
        mBuf.resize(1 << 16);
        // Seeks to its own position each time, so it does not depend on where the stream stands.
        // The buffer is then cut to the bytes read, because Next takes its size as the end of the
        // data.
        if (::fseeko(mFile, mPos, SEEK_SET) != 0)
            return false;
        std::size_t got = std::fread(&mBuf[0], 1, mBuf.size(), mFile);
        mBuf.resize(got);
        mPos += int64_t(got);
        mAt = 0;
        return got > 0;
    }

    std::FILE* mFile;
    int64_t mPos;
    std::string mBuf;
    std::size_t mAt = 0;
};

bool hasComplexWord(const std::string& flags)
{
    std::vector<std::string> words;
    gSplitString(flags, words, " \t", true);
    for (std::string& w : words)
        if (strToUpper(w) == "COMPLEX")
            return true;
    return false;
}

// Where a header line is: "<path>, line <n>" (counted in the plot's header when the plot is not
// the file's first).
std::string headerPlace(const std::string& path, int64_t start, long line)
{
    return path + ", line " + std::to_string(line) +
           (start > 0 ? " of the plot at byte " + std::to_string(start) : std::string());
}

}  // namespace

TRawReader::TRawReader(TMemMgr* mgr) : TWfmReader<double*>(mgr)
{
    rawReaderPatterns();
}

TRawReader::TRawReader(TMemMgr* mgr, const std::string& path) : TRawReader(mgr)
{
    Read(path);
}

TRawReader::~TRawReader()
{
    FreeData();
}

TWfmReader<double*>* TRawReader::Create(TMemMgr* mgr)
{
    return new (mgr) TRawReader(mgr);
}

const TPatternList& TRawReader::FilePatterns()
{
    return rawReaderPatterns();
}

void TRawReader::FreeData()
{
    FreeItems(wfmFreeArray<double>);
    mColumnNames.clear();
    mComplexFlags.clear();
    mRealPart.clear();
}

void TRawReader::ResetFile()
{
    mFirstHeader = 0;
    mNextOffset = 0;
    mLastPlot = false;
}

bool TRawReader::HasImagPartner(int column) const
{
    // In a complex plot the columns alternate, so column 0 (real) has a partner in column 1, while
    // column 1 and every column of a real plot have none.
    return column >= 0 && column < int(mRealPart.size()) && mRealPart[column] &&
           column + 1 < int(mItems.size());
}

namespace {

// Size of the regular file at path, or -1 when it is none (a device, a FIFO: no result file).
int64_t RegularFileSize(const std::string& path)
{
    TInputFile file;
    return file.Open(path, TRawReader::MAX_FILE_BYTES) ? file.Size() : -1;
}

}  // namespace

bool TRawReader::Read(const std::string& path)
{
    mRefusal.clear();
    const int64_t size = RegularFileSize(path);
    if (size < 0) {
        mRefusal = path + ": no regular file of at most " + std::to_string(MAX_FILE_BYTES) + " bytes";
        return false;
    }
    // A repeated Read of the same path and size goes on at the saved offset, so it delivers the
    // next plot, and the first one again after the last. Another path or size starts at byte 0.
    if (mFileSize == 0 || size != mFileSize || path != mFileName)
        ResetFile();
    mFileSize = size;
    mFileName = path;
    return ReadPlot(mNextOffset);
}

bool TRawReader::ReadNext()
{
    mRefusal.clear();
    const int64_t size = mFileName.empty() ? -1 : RegularFileSize(mFileName);
    if (size < 0) {
        mRefusal = mFileName + ": no regular file of at most " + std::to_string(MAX_FILE_BYTES) + " bytes";
        return false;
    }
    if (size != mFileSize) {
        ResetFile();
        mFileSize = size;
    } else if (mLastPlot) {
        // The end of the plots is told from a failure by mRefusal, which is empty here.
        return false;
    }
    return ReadPlot(mNextOffset);
}

bool TRawReader::ReadPlot(int64_t start)
{
    FreeData();
    if (mFileSize <= 0) {
        // a file without lines: nothing to read
        mLastPlot = true;
        mNextOffset = 0;
        return mFileSize == 0;
    }
    const int64_t body = ParseHeader(mFileName, start);
    // A body lies behind at least one header line, so 0 can stand for a refused header. Neither
    // failure below moves mNextOffset, so a repeated Read of the unchanged file starts at the same
    // plot.
    if (body <= 0) {
        FreeData();
        return false;
    }
    if (mFirstHeader == 0)
        mFirstHeader = body;
    const int64_t end = ReadBody(mFileName, body);
    if (end < 0) {
        FreeData();
        return false;
    }
    // Up to 100 bytes behind the body count as the end, not as another plot: with 5000 bytes and a
    // body ending at 4950 this is the last plot, with one ending at 4800 the next starts there.
    mLastPlot = uint64_t(mFileSize - end) <= 100u;
    mNextOffset = mLastPlot ? 0 : end;
    return true;
}

int64_t TRawReader::ParseHeader(const std::string& path, int64_t start)
{
    mFileName = path;
    mComplex = false;
    mVarCount = 0;
    mDeclaredPoints = 0;
    mColumnNames.clear();
    mComplexFlags.clear();
    mRealPart.clear();

    TInputFile file;
    if (!file.Open(path, MAX_FILE_BYTES) || start < 0) {
        mRefusal = path + ": the file does not read";
        return 0;
    }
    const int64_t fileSize = file.Size();

    static const boost::regex reFlags("^Flags:\\s*(.*)", boost::regex::icase);
    static const boost::regex reVars("^No\\. Variables:\\s*(.*)", boost::regex::icase);
    static const boost::regex rePoints("^No\\. Points:\\s*(.*)", boost::regex::icase);
    static const boost::regex reVarList("^Variables:", boost::regex::icase);
    static const boost::regex reBinary("^Binary:", boost::regex::icase);
    static const boost::regex reValues("^Values:", boost::regex::icase);

    bool seenFlags = false, seenVars = false, seenPoints = false, seenList = false;
    bool binary = false;
    int64_t offset = start;
    THeaderLines lines(file.Stream(), start);
    std::string line;
    int64_t length = 0;
    boost::smatch m;
    std::vector<std::string> fields, names;
    long lineNo = 0;
    auto place = [&]() { return headerPlace(path, start, lineNo); };
    auto refuse = [&](const std::string& cause) {
        mRefusal = place() + ": " + cause;
        return int64_t(0);
    };
    while (!binary && lines.Next(line, length)) {
        // Counted from the raw length before the line is trimmed, since offset must be the exact
        // byte at which the records begin.
        offset += length;
        ++lineNo;
        strTrim(line);
        if (line.empty())
            continue;
        if (!seenFlags && boost::regex_search(line, m, reFlags)) {
            seenFlags = true;
            mComplex = hasComplexWord(m[1].str());
        } else if (!seenVars && boost::regex_search(line, m, reVars)) {
            seenVars = true;
            mVarCount = Count(m[1].str(), place() + ": No. Variables", 1, MAX_VARIABLES);
            if (mVarCount < 0)
                return 0;
        } else if (!seenPoints && boost::regex_search(line, m, rePoints)) {
            seenPoints = true;
            mDeclaredPoints = Count(m[1].str(), place() + ": No. Points", 0, INT32_MAX);
            if (mDeclaredPoints < 0)
                return 0;
        } else if (!seenList && boost::regex_search(line, reVarList)) {
            seenList = true;
            // every variable needs at least its own line
            if (!seenVars)
                return refuse("Variables: before No. Variables:");
            // Bounds the loop below by the bytes left: 1000 variables with 200 bytes to go are
            // refused before one is read.
            if (mVarCount > fileSize - offset)
                return refuse("No. Variables: " + std::to_string(mVarCount) + " but the file ends sooner");
            names.clear();
            for (int64_t v = 0; v < mVarCount; ++v) {
                if (!lines.Next(line, length))
                    return refuse("the file ends after " + std::to_string(v) + " of the " +
                                  std::to_string(mVarCount) + " variables");
                offset += length;
                ++lineNo;
                strTrim(line);
                // Split at tabs only: a line of 1, v(out) and voltage with tabs between them gives
                // the name v(out).
                gSplitString(line, fields, "\t", true);
                if (fields.size() < 2 || fields[1].empty())
                    return refuse("variable line " + gQuoteText(line) + " gives no name");
                names.push_back(fields[1]);
            }
        } else if (boost::regex_search(line, reBinary)) {
            binary = true;
        } else if (boost::regex_search(line, reValues)) {
            return refuse("Values: begins ASCII data, which this reader does not read (it reads binary raw files)");
        }
    }
    // A list that was read to its end has at least one name, as Count accepts no variable count
    // below 1, so names[0] exists below.
    if (!seenList)
        return refuse("the plot header ends without a Variables: list");
    if (!seenPoints)
        return refuse("the plot header ends without No. Points:");
    if (!binary || offset > fileSize)
        return refuse("the plot header ends without Binary:");

    // The columns are laid out once the whole header is known: a "Flags:" line may follow the
    // variable list.
    mXName = names[0];
    mYName = "Val";
    // The first name is the axis and gets no column. Variables x, a and b in a complex plot give
    // a_REAL, a_IMAG, b_REAL and b_IMAG: four entries in mRealPart, one per column, but two in
    // mComplexFlags, one per variable.
    for (std::size_t v = 1; v < names.size(); ++v) {
        if (mComplex) {
            mColumnNames.push_back(names[v] + "_REAL");
            mColumnNames.push_back(names[v] + "_IMAG");
            mRealPart.push_back(true);
            mRealPart.push_back(false);
        } else {
            mColumnNames.push_back(names[v]);
            mRealPart.push_back(false);
        }
        mComplexFlags.push_back(mComplex);
    }
    return offset;
}

int64_t TRawReader::Count(const std::string& text, const std::string& what, int64_t lo, int64_t hi)
{
    // an integer out of the range is refused; no integer (or none of 64 bits) is thrown, as a
    // count that does not read always was
    long long v = 0;
    const TNumberRead r = gReadInteger(text, v, lo, hi);
    if (r)
        return v;
    mRefusal = what + " " + r.cause;
    // Reading again without limits tells the two cases apart: 3000000000 points is over INT32_MAX
    // but fits 64 bits and returns -1, while a number of 30 digits fails here too and is thrown.
    if (r.fault == TNumberFault::OutOfRange && gReadInteger(text, v))
        return -1;
    throw mRefusal;
}

int64_t TRawReader::ShortBody(const std::string& path, int64_t offset, int64_t points,
                              int64_t recBytes, int64_t fileSize)
{
    mRefusal = path + ": No. Points: " + std::to_string(points) + " of " + std::to_string(recBytes) +
               " bytes each need " + std::to_string(points) + " x " + std::to_string(recBytes) +
               " bytes from byte " + std::to_string(offset) + ", the file ends at byte " +
               std::to_string(fileSize);
    return -1;
}

int64_t TRawReader::NotFinite(const std::string& path, int64_t point)
{
    std::string name = mXName;
    double v = mX[point];
    // Looks through the axis and then the columns in file order for the first value that is not
    // finite; the caller must have stored the whole point before. Index 0 is reported as point 1.
    for (std::size_t c = 0; std::isfinite(v) && c < mItems.size(); ++c) {
        name = mColumnNames[c];
        v = mItems[c][point];
    }
    mRefusal = path + ": the value of " + name + " at point " + std::to_string(point + 1) +
               " is not a finite number (" + gRealText(v) + ")";
    return -1;
}

int64_t TRawReader::ReadBody(const std::string& path, int64_t offset)
{
    const std::string unread = path + ": the file does not read from byte " + std::to_string(offset);
    TInputFile file;
    if (!file.Open(path, MAX_FILE_BYTES)) {
        mRefusal = unread;
        return -1;
    }
    const int64_t fileSize = file.Size();
    if (offset < 0 || offset > fileSize) {
        mRefusal = unread;
        return -1;
    }
    const int64_t words = mComplex ? 2 : 1;
    // Three complex variables take 3 * 8 * 2 = 48 bytes per record. mVarCount is at least 1 after
    // ParseHeader, so the divisions below are not by zero.
    const int64_t recBytes = mVarCount * 8 * words;
    if (mDeclaredPoints <= 0 || mVarCount <= 1) {
        // nothing to hold: the plot's values (if any) are stepped over
        mPointCount = 0;
        const int64_t n = mDeclaredPoints > 0 ? mDeclaredPoints : 0;
        // Dividing the bytes left instead of multiplying the count keeps a large count from
        // overflowing: 1000 bytes hold 20 records of 48, so 21 points are refused.
        if (n > (fileSize - offset) / recBytes)
            return ShortBody(path, offset, n, recBytes, fileSize);
        return offset + n * recBytes;
    }
    if (mDeclaredPoints > (fileSize - offset) / recBytes || mDeclaredPoints > INT32_MAX)
        return ShortBody(path, offset, mDeclaredPoints, recBytes, fileSize);
    const int64_t n = mDeclaredPoints;
    const std::size_t cols = mColumnNames.size();
    // Every record holds the axis and one value (or pair) per column of the header's layout.
    if (int64_t(cols) != (mVarCount - 1) * words) {
        mRefusal = path + ": the plot's " + std::to_string(mVarCount) + " variables do not fit the " +
                   std::to_string(cols) + " columns laid out by its header";
        return -1;
    }

    mX = wfmNewArray<double>(mMemMgr, std::size_t(n));
    mItems.assign(cols, nullptr);
    for (std::size_t c = 0; c < cols; ++c)
        mItems[c] = wfmNewArray<double>(mMemMgr, std::size_t(n));
    mPointCount = int(n);

    if (::fseeko(file.Stream(), offset, SEEK_SET) != 0) {
        mRefusal = unread;
        return -1;
    }
    // up to 4 MB of records at a time, no more than the plot holds
    const int64_t perChunk = std::min(n, recBytes >= (int64_t(1) << 22) ? 1 : (int64_t(1) << 22) / recBytes);
    // Records of 48 bytes give chunks of up to 4194304 / 48 = 87381 records; a record of 4 MB or
    // more is read alone.
    std::vector<unsigned char> chunk(std::size_t(perChunk * recBytes));
    const int64_t stride = 8 * words;
    // The outer loop has no step of its own: the inner one advances i with every record.
    for (int64_t i = 0; i < n;) {
        const int64_t recs = std::min(perChunk, n - i);
        const std::size_t bytes = std::size_t(recs * recBytes);
        if (std::fread(chunk.data(), 1, bytes, file.Stream()) != bytes) {
            mRefusal = unread;
            return -1;
        }
        const unsigned char* p = chunk.data();
        for (int64_t r = 0; r < recs; ++r, ++i) {
            mX[i] = getDouble(p);
            // The step covers a full pair in a complex plot, so the imaginary part of the axis is
            // skipped.
            p += stride;
            bool finite = std::isfinite(mX[i]);
            // In a complex plot c moves by 2, to the next real column, and column c + 1 takes the
            // imaginary part from the 8 bytes behind the real one.
            for (std::size_t c = 0; c < cols; c += words) {
                mItems[c][i] = getDouble(p);
                finite = finite && std::isfinite(mItems[c][i]);
                if (words == 2) {
                    mItems[c + 1][i] = getDouble(p + 8);
                    finite = finite && std::isfinite(mItems[c + 1][i]);
                }
                p += stride;
            }
            // Tested only after the whole record is stored, because NotFinite reads the point back
            // from mX and mItems to find the value.
            if (!finite)
                return NotFinite(path, i);
        }
    }
    return offset + n * recBytes;
}

}  // namespace ORV
