/*
 * Allocates the complex and real matrices of the readers as one block each, so that a single free
 * call releases row pointers and values together.
 */
#include "wfm/core/WfmAlloc.h"

namespace ORV {

namespace {

// Row pointers padded to a 16-byte boundary, then the values.
template <class V>
V** newBlockMatrix(TMemMgr* mgr, int rows, int cols)
{
    if (rows < 1)
        rows = 1;
    if (cols < 1)
        cols = 1;
    // Rounds the pointer table up so that the values start at a multiple of 16 bytes from the
    // block's start: three 8-byte pointers take 24 bytes, and (24 + 15) / 16 * 16 gives 32.
    const std::size_t head = ((std::size_t(rows) * sizeof(V*) + 15) / 16) * 16;
    const std::size_t body = std::size_t(rows) * std::size_t(cols) * sizeof(V);
    unsigned char* block = wfmNewArray<unsigned char>(mgr, head + body);
    V** rowPtr = reinterpret_cast<V**>(block);
    V* values = reinterpret_cast<V*>(block + head);
    for (int i = 0; i < rows; ++i)
        rowPtr[i] = values + std::size_t(i) * cols;
    return rowPtr;
}

}  // namespace

TCplxMatrix wfmNewCMatrix(TMemMgr* mgr, int rows, int cols)
{
    return newBlockMatrix<TCplx>(mgr, rows, cols);
}

void wfmFreeCMatrix(TMemMgr* mgr, TCplxMatrix m)
{
    if (m)
        wfmFreeArray(mgr, reinterpret_cast<unsigned char*>(m));
}

double** wfmNewRMatrix(TMemMgr* mgr, int rows, int cols)
{
    return newBlockMatrix<double>(mgr, rows, cols);
}

void wfmFreeRMatrix(TMemMgr* mgr, double** m)
{
    if (m)
        wfmFreeArray(mgr, reinterpret_cast<unsigned char*>(m));
}

}  // namespace ORV
