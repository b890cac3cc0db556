// Storage, copies and products of the real matrix kit.
#include "cmlib/math/cmMatrix.h"

#include "cmlib/math/cmKitSupport.h"
#include "cmlib/util/cmPool.h"

#include <cmath>
#include <cstdlib>

namespace ORV {

void matAlloc(int rows, int cols, double*** out) { cmKitAllocRows(rows, cols, out); }

// Only for matAlloc matrices: this hands every row and the pointer array to free, while those of
// matPoolAlloc belong to the pool.
void matFree(int rows, double*** m) { cmKitFreeRows(rows, m); }

namespace {

// Row-pointer array, then each row of cols cells, from the pool.
template <typename T>
int poolMatrix(int rows, int cols, cmPool** pool, T*** out)
{
    *out = nullptr;
    // Negative dimensions become 0 before the conversion; size_t(-1) would otherwise ask for an
    // enormous block.
    size_t nr = rows > 0 ? size_t(rows) : 0;
    size_t nc = cols > 0 ? size_t(cols) : 0;
    void* block = nullptr;
    if (cmPoolAlloc(nr * sizeof(T*), pool, &block) != 0)
        return 1;
    auto** m = static_cast<T**>(block);
    for (size_t i = 0; i < nr; ++i) {
        // On failure the blocks already taken stay with the pool, and *out is still null because
        // it is set only after the last row.
        if (cmPoolAlloc(nc * sizeof(T), pool, &block) != 0)
            return 1;
        m[i] = static_cast<T*>(block);
    }
    *out = m;
    return 0;
}

} // namespace

int matPoolAlloc(int rows, int cols, cmPool** pool, double*** out)
{
    return poolMatrix(rows, cols, pool, out);
}

int matPoolAllocNarrow(int n, cmPool** pool, float*** out)
{
    static_assert(sizeof(float) == 4, "4-byte cells");
    return poolMatrix(n, n, pool, out);
}

void vecCopy(const double* src, double* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

void matCopy(double* const* src, double** dst, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            dst[i][j] = src[i][j];
}

void matMultiply(double* const* A, double* const* B, double** C, int n)
{
    for (int i = 0; i < n; ++i) {
        // The row is cleared first because the products are added into it.
        double* c = C[i];
        for (int j = 0; j < n; ++j)
            c[j] = 0.0;
        // With k outside j, the inner loop adds a times row k of B to row i of C, so both are
        // walked along contiguous storage.
        for (int k = 0; k < n; ++k) {
            double a = A[i][k];
            const double* b = B[k];
            for (int j = 0; j < n; ++j)
                c[j] += a * b[j];
        }
    }
}

void matVecMultiply(double* const* A, const double* x, double* y, int n)
{
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += A[i][j] * x[j];
        // y must not be x: the rows still to come read all of x, including the element written
        // here.
        y[i] = s;
    }
}

void matScale(double** A, double s, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A[i][j] *= s;
}

int matIsZero(double* const* A, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!(std::fabs(A[i][j]) <= CM_MAT_TINY)) // NaN is not zero
                return 0;
    return 1;
}

// The operands arrive by value, so re and im may point at the matrix elements they came from, as
// complexVector does. For (1 + 2i) / (3 + 4i), den = 25 and the result is 0.44 + 0.08i.
int cplxDivideParts(double a, double b, double c, double d, double* re, double* im)
{
    // Both parts must be strictly below the limit: c = 1e-15 with d = 0 is still divided, though
    // matIsZero counts that value as zero.
    if (std::fabs(c) < CM_MAT_TINY && std::fabs(d) < CM_MAT_TINY)
        return 2;
    double den = c * c + d * d;
    *re = (a * c + b * d) / den;
    *im = (b * c - a * d) / den;
    return 0;
}

} // namespace ORV
