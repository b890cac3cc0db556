// Complex LU with scaled partial pivoting, its solve and the inverse.
#include "cmlib/math/cmComplexMatrix.h"

#include "cmlib/math/cmComplexOps.h"
#include "cmlib/math/cmKitSupport.h"

#include <cstdlib>

namespace ORV {

namespace {

// The double nearest 1/1e-15, applied where a diagonal element is exactly zero.
constexpr double kZeroPivotGain = 999999999999999.9;

inline double modulus(cmComplex z) { return cmKitHypot(z.re, z.im); }

} // namespace

// Factors A in place: the upper triangle with the diagonal holds U, and below it stand the
// multipliers of L, whose unit diagonal is not stored. The interchanges are applied to rows as
// passed in, so the caller must fill it with 0 to n-1 first. A 1 x 1 matrix is already its own U.
void cmatLUDecompose(cmComplex** A, int* rows, int n)
{
    if (n <= 1)
        return;
    auto* scale = static_cast<double*>(cmKitCalloc(size_t(n), sizeof(double)));
    if (!scale)
        return;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double a = modulus(A[i][j]);
            if (a > big)
                big = a;
        }
        scale[i] = big;
    }
    for (int j = 0; j < n - 1; ++j) {
        double best = 0.0;
        int p = -1;
        for (int l = j; l < n; ++l) {
            if (!(scale[l] > 0.0))
                continue;
            // Pivots are compared relative to the largest element of their original row. Of the
            // rows (1, 1000) and (1, 1) the second wins, with 1 against 0.001. Rows of zeros were
            // skipped above, which also avoids 0/0.
            double candidate = modulus(A[l][j]) / scale[l];
            if (candidate > best) { // the first of equal rows wins
                best = candidate;
                p = l;
            }
        }
        if (p < 0)
            continue; // no pivot: the column stays unreduced
        if (p != j) {
            cmKitSwap(rows[p], rows[j]);
            // All n columns are exchanged, so the multipliers already stored to the left stay with
            // their row; the scale has to follow as well.
            cmKitSwapRows(A[p], A[j], n);
            cmKitSwap(scale[p], scale[j]);
        }
        const cmComplex* pivotRow = A[j];
        for (int r = j + 1; r < n; ++r) {
            cmComplex* row = A[r];
            cmComplex m = cxDiv(row[j], pivotRow[j]);
            row[j] = m;
            for (int c = j + 1; c < n; ++c)
                row[c] = cxSub(row[c], cxMul(m, pivotRow[c]));
        }
    }
    std::free(scale);
}

// Solves with the factors and row order left by cmatLUDecompose. b and x must be different arrays,
// since x is written in permuted order while b is still being read.
void cmatLUSolve(cmComplex* const* A, const cmComplex* b, cmComplex* x, const int* rows, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = b[rows[i]];
    // Leading zeros stay zero in the forward pass, so it can start at the first nonzero element;
    // this shortens the work for the unit vectors of cmatInverse.
    int first = 0;
    while (first < n && cxIsZero(x[first]))
        ++first;
    for (int j = first; j < n; ++j) {
        cmComplex s = x[j];
        for (int k = first; k < j; ++k)
            s = cxSub(s, cxMul(A[j][k], x[k]));
        x[j] = s;
    }
    // Trailing zeros likewise stay zero in the back-substitution, even where the diagonal element
    // is zero.
    int last = n - 1;
    while (last >= 0 && cxIsZero(x[last]))
        --last;
    for (int k = last; k >= 0; --k) {
        cmComplex s = x[k];
        for (int l = k + 1; l <= last; ++l)
            s = cxSub(s, cxMul(A[k][l], x[l]));
        // A zero pivot acts like one of about 1e-15, so s = 2 gives about 2e15 instead of a
        // division by zero.
        if (cxIsZero(A[k][k]))
            x[k] = {s.re * kZeroPivotGain, s.im * kZeroPivotGain};
        else
            x[k] = cxDiv(s, A[k][k]);
    }
}

// Solves for one unit vector after another, each giving a column of Y. A is overwritten by its
// factors, and Y must be separate storage because the factors are needed until the last column.
void cmatInverse(cmComplex** A, cmComplex** Y, int n)
{
    if (n <= 0)
        return;
    auto* rhs = static_cast<cmComplex*>(cmKitCalloc(size_t(n), sizeof(cmComplex)));
    auto* x = static_cast<cmComplex*>(cmKitCalloc(size_t(n), sizeof(cmComplex)));
    auto* rows = static_cast<int*>(cmKitCalloc(size_t(n), sizeof(int)));
    if (rhs && x && rows) {
        for (int i = 0; i < n; ++i)
            rows[i] = i;
        cmatLUDecompose(A, rows, n);
        for (int c = 0; c < n; ++c) {
            for (int i = 0; i < n; ++i)
                rhs[i] = {i == c ? 1.0 : 0.0, 0.0};
            cmatLUSolve(A, rhs, x, rows, n);
            for (int i = 0; i < n; ++i)
                Y[i][c] = x[i];
        }
    }
    std::free(rhs);
    std::free(x);
    std::free(rows);
}

} // namespace ORV

