// Scalar routines and the tridiagonal solve of the complex matrix kit.
#include "cmlib/math/cmComplexMatrix.h"

#include "cmlib/math/cmComplexOps.h"

#include <cmath>

namespace ORV {

double cplxAbs1(const cmComplex* z) { return cxAbs1(*z); }

void cplxExp(const cmComplex* z, cmComplex* out)
{
    double e = std::exp(z->re);
    double im = z->im;
    out->re = e * std::cos(im);
    out->im = e * std::sin(im);
}

void cplxDivide(const cmComplex* a, const cmComplex* b, cmComplex* out) { *out = cxDiv(*a, *b); }

void cplxSqrt(const cmComplex* z, cmComplex* out)
{
    // Zero has to leave here, since the ratio below would be 0 / 0.
    if (z->re == 0.0 && z->im == 0.0) {
        *out = {0.0, 0.0};
        return;
    }
    double x = std::fabs(z->re);
    double y = std::fabs(z->im);
    double w;
    // Dividing by the larger part keeps r at most 1, so r * r cannot overflow. For 3 + 4i: r =
    // 0.75, the inner root is 1.25, w = 2 * 1 = 2, and the result is (2, 1).
    if (x >= y) {
        double r = y / x;
        w = std::sqrt(x) * std::sqrt(0.5 * (1.0 + std::sqrt(1.0 + r * r)));
    } else {
        double r = x / y;
        w = std::sqrt(y) * std::sqrt(0.5 * (r + std::sqrt(1.0 + r * r)));
    }
    if (z->re >= 0.0) {
        *out = {w, z->im / (2.0 * w)};
        return;
    }
    // With a negative real part w is the size of the imaginary part, which takes the sign of
    // z->im: -3 + 4i gives w = 2 and (1, 2).
    double im = z->im >= 0.0 ? w : -w;
    *out = {z->im / (2.0 * im), im};
}

void cvecDot(const cmComplex* a, const cmComplex* b, cmComplex* out, int n)
{
    cmComplex s{0.0, 0.0};
    for (int k = 0; k < n; ++k)
        s = cxAdd(s, cxMul(a[k], b[k]));
    *out = s;
}

namespace {

// a / b as a times the conjugate of b over |b|^2.
inline cmComplex conjugateDivide(cmComplex a, cmComplex b)
{
    double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

} // namespace

void cvecTridiagSolve(cmComplex* g, const cmComplex* a, const cmComplex* b, const cmComplex* c,
                      const cmComplex* r, cmComplex* u, int n)
{
    if (n < 1)
        return;
    cmComplex beta = b[1];
    u[1] = conjugateDivide(r[1], beta);
    // Forward elimination without row exchanges: beta is the current pivot and g[j] the
    // superdiagonal of row j - 1 divided by its pivot. a[1] and c[n] are not read.
    for (int j = 2; j <= n; ++j) {
        g[j] = conjugateDivide(c[j - 1], beta);
        beta = cxSub(b[j], cxMul(a[j], g[j]));
        u[j] = conjugateDivide(cxSub(r[j], cxMul(a[j], u[j - 1])), beta);
    }
    // Back-substitution runs downwards because u[j] needs the finished u[j + 1].
    for (int j = n - 1; j >= 1; --j)
        u[j] = cxSub(u[j], cxMul(g[j + 1], u[j + 1]));
}

} // namespace ORV
