// Array and matrix allocation of the waveform readers: through a memory manager when one is
// given, otherwise from the global heap (and then freed by the reader's destructor).
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>
#include <new>

#include "foundation/TMemMgr.h"

namespace ORV {

// n zero-filled values of a trivially copyable type. Throws std::bad_alloc when nothing is given.
template <class T>
T* wfmNewArray(TMemMgr* mgr, std::size_t n)
{
    if (n == 0)
        n = 1;
    if (!mgr)
        return new T[n]();
    void* p = mgr->Alloc(n * sizeof(T));
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, n * sizeof(T));
    return static_cast<T*>(p);
}

// Frees an array of wfmNewArray; with a manager nothing is freed (the manager owns it).
template <class T>
void wfmFreeArray(TMemMgr* mgr, T* p)
{
    if (!mgr)
        delete[] p;
}

typedef std::complex<double> TCplx;
typedef TCplx** TCplxMatrix;

// A zero-filled rows x cols complex matrix in one block: the row pointers first, the values
// behind them. Freed as a whole by wfmFreeCMatrix.
TCplxMatrix wfmNewCMatrix(TMemMgr* mgr, int rows, int cols);
void wfmFreeCMatrix(TMemMgr* mgr, TCplxMatrix m);

// A zero-filled rows x cols real matrix in one block, laid out the same way.
double** wfmNewRMatrix(TMemMgr* mgr, int rows, int cols);
void wfmFreeRMatrix(TMemMgr* mgr, double** m);

}  // namespace ORV
