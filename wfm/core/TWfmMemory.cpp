/*
 * Wraps arrays owned by the caller as a reader: SetAxis and AddColumn store the pointers without
 * copying, so the arrays must outlive their use here.
 */
#include "wfm/core/TWfmMemory.h"

namespace ORV {

TWfmMemory::TWfmMemory(TMemMgr* mgr) : TWfmReader<double*>(mgr) {}

TWfmMemory::~TWfmMemory()
{
    // The base destructor frees a non-null mX, so the borrowed axis must be dropped first.
    mPointCount = 0;
    mX = nullptr;
    mItems.clear();
}

TWfmReader<double*>* TWfmMemory::Create(TMemMgr* mgr)
{
    return new (mgr) TWfmMemory(mgr);
}

const TPatternList& TWfmMemory::FilePatterns()
{
    static const TPatternList none;
    return none;
}

bool TWfmMemory::Read(const std::string&)
{
    return false;
}

void TWfmMemory::SetAxis(double* x, int count)
{
    mX = x;
    mPointCount = count;
}

int TWfmMemory::AddColumn(double* column, const std::string& name)
{
    mItems.push_back(column);
    mColumnNames.push_back(name);
    return int(mItems.size());
}

}  // namespace ORV
