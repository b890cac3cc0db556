// Storage, copies and products of the complex matrix kit.
#include "cmlib/math/cmComplexMatrix.h"

#include "cmlib/math/cmComplexOps.h"
#include "cmlib/math/cmKitSupport.h"

#include <cstdlib>

namespace ORV {

// Each row is its own heap block. When a later row cannot be had, the rows already made are freed,
// so *out is either a complete matrix or null.
void cmatAlloc(int rows, int cols, cmComplex*** out) { cmKitAllocRows(rows, cols, out); }

// rows must be the count given to cmatAlloc: a smaller one leaks the remaining rows, a larger one
// runs past the row-pointer array.
void cmatFree(int rows, cmComplex*** m) { cmKitFreeRows(rows, m); }

// The test is exact, without a tolerance: -0.0 counts as zero, 1e-300 and NaN do not, and n of 0
// or less gives 1.
int cmatIsZero(cmComplex* const* A, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!cxIsZero(A[i][j]))
                return 0;
    return 1;
}

void cmatCopy(cmComplex* const* src, cmComplex** dst, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            dst[i][j] = src[i][j];
}

void cmatScale(cmComplex** A, int rows, int cols, double s)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            A[i][j].re *= s;
            A[i][j].im *= s;
        }
}

void cmatAdd(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            C[i][j] = cxAdd(A[i][j], B[i][j]);
}

void cmatSubtract(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            C[i][j] = cxSub(A[i][j], B[i][j]);
}

namespace {

// C[i][j] = start + sign * sum_k A[i][k] B[k][j], start = 0 (clear) or C[i][j].
void multiplyInto(cmComplex** C, cmComplex* const* A, cmComplex* const* B, int n, bool clear,
                  double sign)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cmComplex s{0.0, 0.0};
            for (int k = 0; k < n; ++k)
                s = cxAdd(s, cxMul(A[i][k], B[k][j]));
            // With clear set the old C[i][j] is not read, so cmatMultiply accepts a C that was
            // never filled.
            cmComplex c = clear ? cmComplex{0.0, 0.0} : C[i][j];
            // Stored before the next column is summed: if C were A, the later sums of row i would
            // read this new value as A[i][j].
            C[i][j] = {c.re + sign * s.re, c.im + sign * s.im};
        }
}

} // namespace

void cmatMultiply(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int n)
{
    multiplyInto(C, A, B, n, true, 1.0);
}

void cmatMultiplyAdd(cmComplex** C, cmComplex* const* A, cmComplex* const* B, int n)
{
    multiplyInto(C, A, B, n, false, 1.0);
}

void cmatMultiplySubtract(cmComplex** C, cmComplex* const* A, cmComplex* const* B, int n)
{
    multiplyInto(C, A, B, n, false, -1.0);
}

void cmatTranspose(cmComplex** A, int n)
{
    // k starts above the diagonal so that each pair is swapped once; for n = 3 these are (0,1),
    // (0,2) and (1,2). A full range would swap every pair back.
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k) {
            cmComplex t = A[i][k];
            A[i][k] = A[k][i];
            A[k][i] = t;
        }
}

} // namespace ORV
