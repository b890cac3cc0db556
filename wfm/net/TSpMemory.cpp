/*
 * Holds network matrices that a caller hands over instead of reading a file. Fill replaces the
 * earlier items with copies sized by the port count, so the port count must be set first.
 */
#include "wfm/net/TSpMemory.h"

#include <algorithm>

namespace ORV {

TSpMemory::TSpMemory(TMemMgr* mgr) : TSpReader(mgr) {}

TWfmReader<TCplxMatrix>* TSpMemory::Create(TMemMgr*)
{
    return nullptr;
}

const TPatternList& TSpMemory::FilePatterns()
{
    static const TPatternList none;
    return none;
}

bool TSpMemory::Read(const std::string&)
{
    return false;
}

void TSpMemory::Fill(const double* freqs, const std::vector<TCplxMatrix>& matrices, int index)
{
    FreeItems(wfmFreeCMatrix);
    const int count = int(matrices.size());
    const int n = mPortCount;
    mPointCount = count;
    mX = wfmNewArray<double>(mMemMgr, std::size_t(count > 0 ? count : 1));
    for (int i = 0; i < count && freqs; ++i)
        mX[i] = freqs[i];
    if (index < 0)
        index = 0;
    // One matrix with index 2 gives three items, 0 and 1 null and the copy at 2.
    mItems.assign(std::size_t(std::max(count, index + 1)), nullptr);
    for (int k = 0; k < count; ++k) {
        TCplxMatrix copy = wfmNewCMatrix(mMemMgr, n, n);
        // A null input matrix leaves its zero-filled copy in place.
        if (matrices[std::size_t(k)])
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    copy[i][j] = matrices[std::size_t(k)][i][j];
        mItems[std::size_t(count == 1 ? index : k)] = copy;
    }
}

}  // namespace ORV
