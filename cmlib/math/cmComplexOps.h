// Inline complex arithmetic of the complex matrix kit (the kit's own division rule).
#pragma once

#include "cmlib/math/cmComplexMatrix.h"

#include <cmath>

namespace ORV {

inline cmComplex cxMul(cmComplex a, cmComplex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline cmComplex cxSub(cmComplex a, cmComplex b) { return {a.re - b.re, a.im - b.im}; }

inline cmComplex cxAdd(cmComplex a, cmComplex b) { return {a.re + b.re, a.im + b.im}; }

inline double cxAbs1(cmComplex z) { return std::fabs(z.re) + std::fabs(z.im); }

inline bool cxIsZero(cmComplex z) { return z.re == 0.0 && z.im == 0.0; }

// Smith's rule for a / b.
inline cmComplex cxDiv(cmComplex a, cmComplex b)
{
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        double r = b.im / b.re;
        double d = b.re + r * b.im;
        return {(a.re + r * a.im) / d, (a.im - r * a.re) / d};
    }
    double r = b.re / b.im;
    double d = b.im + r * b.re;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

} // namespace ORV
