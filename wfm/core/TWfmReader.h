// The reader and writer family: readers hold an x axis, named columns and one item per column or
// per frequency point; writers take any reader of their item type and write one file.
#pragma once

#include <string>
#include <vector>

#include "foundation/TMemMgr.h"
#include "wfm/core/WfmAlloc.h"

namespace ORV {

// File-name patterns of a class: regular expressions searched (case-sensitively) in a path.
typedef std::vector<std::string> TPatternList;

// True when one of the patterns is found anywhere in the path.
bool wfmPatternFits(const TPatternList& patterns, const std::string& path);

template <class T>
class TWfmReader {
public:
    explicit TWfmReader(TMemMgr* mgr = nullptr) : mMemMgr(mgr) {}
    virtual ~TWfmReader()
    {
        FreeX();
        mColumnNames.clear();
    }
    TWfmReader(const TWfmReader&) = delete;
    TWfmReader& operator=(const TWfmReader&) = delete;

    // A new, empty reader of the same class, or null.
    virtual TWfmReader* Create(TMemMgr* mgr) = 0;
    virtual const TPatternList& FilePatterns() = 0;
    virtual bool Read(const std::string& path) = 0;
    virtual void Close() {}
    // The item at index; a default (null) item when the index is out of range.
    virtual T Data(int index)
    {
        return (index >= 0 && index < int(mItems.size())) ? mItems[index] : T();
    }

    bool Fits(const std::string& path) { return wfmPatternFits(FilePatterns(), path); }
    // Why the last Read failed or threw ("<path>, line <n>: <cause>" where a line is to blame);
    // empty after a success or from a reader that gives no cause.
    const std::string& Refusal() const { return mRefusal; }

    TMemMgr* MemMgr() const { return mMemMgr; }
    int PointCount() const { return mPointCount; }
    double* XData() const { return mX; }
    const std::string& FileName() const { return mFileName; }
    const std::string& XName() const { return mXName; }
    const std::string& YName() const { return mYName; }
    const std::vector<std::string>& ColumnNames() const { return mColumnNames; }
    const std::vector<T>& Items() const { return mItems; }
    int ItemCount() const { return int(mItems.size()); }
    // True when the x axis and every item exist, or when there are no points to hold.
    bool DataComplete() const
    {
        if (mPointCount <= 0)
            return true;
        if (!mX)
            return false;
        for (const T& item : mItems)
            if (!item)
                return false;
        return true;
    }

protected:
    void FreeX()
    {
        if (mX)
            wfmFreeArray(mMemMgr, mX);
        mX = nullptr;
    }
    // Frees every item with release (which takes the manager and a non-null item), then the
    // x axis; the reader then holds no points.
    template <class Release>
    void FreeItems(Release release)
    {
        for (T item : mItems)
            if (item)
                release(mMemMgr, item);
        mItems.clear();
        FreeX();
        mPointCount = 0;
    }

    TMemMgr* mMemMgr = nullptr;
    int mPointCount = 0;
    double* mX = nullptr;
    std::string mFileName;
    std::string mXName = "TIME";
    std::string mYName = "VOLT";
    std::vector<std::string> mColumnNames;
    std::vector<T> mItems;
    std::string mRefusal;
};

template <class T>
class TWfmWriter {
public:
    virtual ~TWfmWriter() = default;
    virtual const TPatternList& FilePatterns() = 0;
    // Writes the reader's data to path; false when there is no reader or the file cannot be
    // created, written or closed.
    virtual bool Write(TWfmReader<T>* reader, const std::string& path) = 0;

    bool Fits(const std::string& path) { return wfmPatternFits(FilePatterns(), path); }
};

typedef TWfmReader<double*> TWaveReader;
typedef TWfmWriter<double*> TWaveWriter;
typedef TWfmReader<TCplxMatrix> TNetReader;
typedef TWfmWriter<TCplxMatrix> TNetWriter;

}  // namespace ORV
