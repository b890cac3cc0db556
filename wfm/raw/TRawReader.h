// Reader of binary SPICE raw files, real or complex, with one or several plots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/InputFile.h"
#include "wfm/core/TWfmReader.h"

namespace ORV {

class TRawReader : public TWfmReader<double*> {
public:
    explicit TRawReader(TMemMgr* mgr = nullptr);
    // Reads path at once, without reporting the result.
    TRawReader(TMemMgr* mgr, const std::string& path);
    ~TRawReader() override;

    TWfmReader<double*>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;
    // Reads the next plot of path (the first one when the file is new to this reader). False for
    // a missing file, one that is no regular file or is too large, or a damaged plot (the reader
    // then holds no data); true with no data for a file without lines.
    bool Read(const std::string& path) override;
    // Reads the next plot of the file last read; true when a plot was read.
    virtual bool ReadNext();

    // Parses the plot header that begins at offset start; returns the offset of the plot's first
    // value, 0 when the file holds no header there or a count is out of its range (No. Variables
    // 1 to MAX_VARIABLES, No. Points 0 to 2^31 - 1); Refusal() tells why. A count that is not a
    // whole decimal 64-bit integer is thrown as a text naming the file, the line and the value.
    int64_t ParseHeader(const std::string& path, int64_t start = 0);
    // Reads the values of the parsed plot from offset; returns the end position, or -1 when the
    // file ends before the plot's values do or a value is not a finite number.
    int64_t ReadBody(const std::string& path, int64_t offset);

    bool IsLastPlot() const { return mLastPlot; }
    bool IsComplex() const { return mComplex; }
    int64_t FileSize() const { return mFileSize; }
    int64_t FirstHeaderLength() const { return mFirstHeader; }
    int64_t NextOffset() const { return mNextOffset; }
    // One flag per variable after the axis.
    const std::vector<bool>& ComplexFlags() const { return mComplexFlags; }
    // True for the column that holds the real part of a complex variable (its partner follows).
    bool HasImagPartner(int column) const;

    // Upper bounds of what a header may declare.
    static const int64_t MAX_VARIABLES = 1 << 20;
    // Largest file read.
    static const int64_t MAX_FILE_BYTES = MAX_DATA_FILE_BYTES;

private:
    bool ReadPlot(int64_t start);
    // A header count; -1 (refusal set) out of [lo, hi]; throws the refusal when no 64-bit integer.
    int64_t Count(const std::string& text, const std::string& what, int64_t lo, int64_t hi);
    int64_t ShortBody(const std::string& path, int64_t offset, int64_t points, int64_t recBytes,
                      int64_t fileSize);
    // -1, the refusal naming the first value of the point that is not a finite number.
    int64_t NotFinite(const std::string& path, int64_t point);
    void FreeData();
    void ResetFile();

    int64_t mFileSize = 0;
    int64_t mFirstHeader = 0;
    int64_t mNextOffset = 0;
    bool mLastPlot = false;
    std::vector<bool> mComplexFlags;
    // Parsed header of the current plot.
    bool mComplex = false;
    int64_t mVarCount = 0;
    int64_t mDeclaredPoints = 0;
    std::vector<bool> mRealPart;  // per column
};

// The columns of the reader's current plot for wfmRawGetColumns (wfm/wfm.h): with readNext it
// first moves to the next plot (-1 when there is none); arrays[0] is the scale, then for each
// name the first unused column that begins with it (and its imaginary partner with withImag).
// Returns the number of arrays filled.
int wfmRawColumns(TRawReader& reader, double** arrays, int* npoints, bool withImag, int nnames,
                  char** names, bool readNext);

}  // namespace ORV
