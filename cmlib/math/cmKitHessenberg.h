// The elementary Hessenberg reduction shared by the real and complex kits, and the accumulation
// of its transformations. Real elements compare by magnitude and divide plainly; complex ones
// compare by |re| + |im| and divide by Smith's rule.
#pragma once

#include "cmlib/math/cmComplexOps.h"
#include "cmlib/math/cmKitSupport.h"

#include <cmath>

namespace ORV {

namespace kit {

inline double size(double x) { return std::fabs(x); }
inline double size(cmComplex z) { return cxAbs1(z); }
inline bool nonZero(double x) { return x != 0.0; }
inline bool nonZero(cmComplex z) { return cxAbs1(z) > 0.0; }
inline double divide(double a, double b) { return a / b; }
inline cmComplex divide(cmComplex a, cmComplex b) { return cxDiv(a, b); }
inline double mulSub(double c, double a, double b) { return c - a * b; }
inline cmComplex mulSub(cmComplex c, cmComplex a, cmComplex b) { return cxSub(c, cxMul(a, b)); }
inline double mulAdd(double c, double a, double b) { return c + a * b; }
inline cmComplex mulAdd(cmComplex c, cmComplex a, cmComplex b) { return cxAdd(c, cxMul(a, b)); }
inline void unit(double& x, bool one) { x = one ? 1.0 : 0.0; }
inline void unit(cmComplex& z, bool one) { z = {one ? 1.0 : 0.0, 0.0}; }

// Stabilised elementary reduction to upper Hessenberg form: at step m the row of the largest
// element of column m-1 (the first of equal ones) is moved up, perm[m] records it, and the
// multipliers stay below the subdiagonal.
template <typename T>
void hessenbergReduce(T** A, int* perm, int n)
{
    for (int m = 1; m <= n - 2; ++m) {
        double best = 0.0;
        int i = m;
        for (int j = m; j < n; ++j) {
            double s = size(A[j][m - 1]);
            if (s > best) {
                best = s;
                i = j;
            }
        }
        perm[m] = i;
        if (i != m) {
            for (int j = m - 1; j < n; ++j)
                cmKitSwap(A[i][j], A[m][j]);
            for (int j = 0; j < n; ++j)
                cmKitSwap(A[j][i], A[j][m]);
        }
        T x = A[m][m - 1];
        if (!nonZero(x))
            continue;
        for (int r = m + 1; r < n; ++r) {
            T y = A[r][m - 1];
            if (!nonZero(y))
                continue;
            y = divide(y, x);
            A[r][m - 1] = y;
            for (int j = m; j < n; ++j)
                A[r][j] = mulSub(A[r][j], y, A[m][j]);
            for (int j = 0; j < n; ++j)
                A[j][m] = mulAdd(A[j][m], y, A[j][r]);
        }
    }
}

// Z = the product of the transformations of hessenbergReduce (A as it left it).
template <typename T>
void hessenbergVectors(T* const* A, T** Z, const int* perm, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            unit(Z[i][j], i == j);
    for (int m = n - 2; m >= 1; --m) {
        for (int i = m + 1; i < n; ++i)
            Z[i][m] = A[i][m - 1];
        int i = perm[m];
        if (i == m)
            continue;
        for (int j = m; j < n; ++j) {
            Z[m][j] = Z[i][j];
            unit(Z[i][j], false);
        }
        unit(Z[i][m], true);
    }
}

} // namespace kit

} // namespace ORV
