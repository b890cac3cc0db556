// Complex eigen-solver: elementary Hessenberg reduction and the LR algorithm with interchanges,
// eigenvectors by back-substitution.
#include "cmlib/math/cmComplexMatrix.h"

#include "cmlib/math/cmComplexOps.h"
#include "cmlib/math/cmKitHessenberg.h"
#include "cmlib/math/cmKitSupport.h"

#include <cmath>
#include <cstdlib>

namespace ORV {

namespace {

constexpr double kEps = 1e-30;          // relative size of a negligible element
constexpr double kTinyDifference = 1e-24; // eigenvalue differences below this (|.|1) are replaced
constexpr int kMaxIterations = 30;

// The shift of an ordinary iteration at en (the eigenvalue of the trailing 2 x 2 nearer H[en][en]).
cmComplex ordinaryShift(cmComplex* const* H, int en)
{
    cmComplex s = H[en][en];
    cmComplex x = cxMul(H[en - 1][en], H[en][en - 1]);
    if (cxIsZero(x))
        return s;
    cmComplex d = cxSub(H[en - 1][en - 1], s);
    cmComplex y{d.re / 2.0, d.im / 2.0};
    cmComplex rad = cxAdd(cxMul(y, y), x);
    cmComplex z;
    cplxSqrt(&rad, &z);
    if (y.re * z.re + y.im * z.im < 0.0)
        z = {-z.re, -z.im};
    return cxSub(s, cxDiv(x, cxAdd(y, z)));
}

// One LR step on rows m..en of H (decomposition with interchanges, then recomposition), with
// the transformations accumulated in Z. swapped is work of n flags.
void lrStep(cmComplex** H, cmComplex** Z, bool* swapped, int n, int m, int en)
{
    for (int i = m + 1; i <= en; ++i) {
        cmComplex x = H[i - 1][i - 1];
        cmComplex y = H[i][i - 1];
        cmComplex mult;
        if (cxAbs1(y) > cxAbs1(x)) {
            for (int j = i - 1; j < n; ++j)
                cmKitSwap(H[i - 1][j], H[i][j]);
            mult = cxDiv(x, y);
            swapped[i] = true;
        } else {
            mult = cxDiv(y, x);
            swapped[i] = false;
        }
        H[i][i - 1] = mult;
        for (int j = i; j < n; ++j)
            H[i][j] = cxSub(H[i][j], cxMul(mult, H[i - 1][j]));
    }
    for (int j = m + 1; j <= en; ++j) {
        cmComplex x = H[j][j - 1];
        H[j][j - 1] = {0.0, 0.0};
        if (swapped[j]) {
            for (int i = 0; i <= j; ++i)
                cmKitSwap(H[i][j - 1], H[i][j]);
            for (int i = 0; i < n; ++i)
                cmKitSwap(Z[i][j - 1], Z[i][j]);
        }
        for (int i = 0; i <= j; ++i)
            H[i][j - 1] = cxAdd(H[i][j - 1], cxMul(x, H[i][j]));
        for (int i = 0; i < n; ++i)
            Z[i][j - 1] = cxAdd(Z[i][j - 1], cxMul(x, Z[i][j]));
    }
}

// Start row of an LR step: the highest m in (l, en) after two small consecutive subdiagonal
// elements, else l.
int startRow(cmComplex* const* H, int l, int en)
{
    for (int m = en - 1; m > l; --m) {
        double sub = cxAbs1(H[m][m - 1]);
        double diag = cxAbs1(H[m][m]);
        double rhs = kEps * diag / cxAbs1(H[m + 1][m]) *
                     (diag + cxAbs1(H[m - 1][m - 1]) + cxAbs1(H[m + 1][m + 1]));
        if (sub <= rhs)
            return m;
    }
    return l;
}

// Eigenvectors of the triangular result into the upper triangle of H (column en for w[en],
// with H[en][en] taken as 1), then Z = Z * those vectors.
void formVectors(cmComplex** H, const cmComplex* w, cmComplex** Z, int n)
{
    double norm = 0.0;
    for (int i = 0; i < n; ++i) {
        norm += cxAbs1(w[i]);
        for (int j = i + 1; j < n; ++j)
            norm += cxAbs1(H[i][j]);
    }
    if (norm == 0.0)
        return; // the zero matrix: Z keeps the accumulated transformations
    for (int en = n - 1; en >= 1; --en) {
        for (int i = en - 1; i >= 0; --i) {
            cmComplex s = H[i][en];
            for (int j = i + 1; j < en; ++j)
                s = cxAdd(s, cxMul(H[i][j], H[j][en]));
            cmComplex y = cxSub(w[en], w[i]);
            if (cxAbs1(y) < kTinyDifference)
                y.re = kEps * norm;
            H[i][en] = cxDiv(s, y);
        }
    }
    for (int j = n - 1; j >= 1; --j)
        for (int i = 0; i < n; ++i) {
            cmComplex s = Z[i][j];
            for (int k = 0; k < j; ++k)
                s = cxAdd(s, cxMul(Z[i][k], H[k][j]));
            Z[i][j] = s;
        }
}

} // namespace

void cmatHessenbergReduce(cmComplex** A, int* perm, int n) { kit::hessenbergReduce(A, perm, n); }

int cmatEigen(cmComplex** H, cmComplex* w, cmComplex** Z, const int* perm, int n)
{
    if (n <= 0)
        return 0;
    // Interchange flags of an LR step, kept apart from w so that the eigenvalues not yet found
    // keep the caller's values when the iteration gives up.
    auto* swapped = static_cast<bool*>(cmKitCalloc(size_t(n), sizeof(bool)));
    if (!swapped)
        return 0;
    kit::hessenbergVectors(H, Z, perm, n);
    cmComplex t{0.0, 0.0}; // accumulated shift
    int en = n - 1;
    while (en >= 0) {
        int its = 0;
        for (;;) {
            int l = en;
            for (; l >= 1; --l) {
                double s = cxAbs1(H[l - 1][l - 1]) + cxAbs1(H[l][l]);
                if (cxAbs1(H[l][l - 1]) <= kEps * s)
                    break;
            }
            if (l == en) {
                w[en] = cxAdd(H[en][en], t);
                --en;
                break;
            }
            if (its == kMaxIterations) {
                std::free(swapped);
                return 0;
            }
            cmComplex s;
            if (its == 10 || its == 20) {
                // At en = 1 there is no H[en-1][en-2]: that term is left out.
                cmComplex a = H[en][en - 1];
                cmComplex b = en >= 2 ? H[en - 1][en - 2] : cmComplex{0.0, 0.0};
                s = {std::fabs(a.re) + std::fabs(b.re), std::fabs(a.im) + std::fabs(b.im)};
            } else {
                s = ordinaryShift(H, en);
            }
            for (int i = 0; i <= en; ++i)
                H[i][i] = cxSub(H[i][i], s);
            t = cxAdd(t, s);
            ++its;
            lrStep(H, Z, swapped, n, startRow(H, l, en), en);
        }
    }
    std::free(swapped);
    if (n > 1)
        formVectors(H, w, Z, n);
    return 0;
}

} // namespace ORV
