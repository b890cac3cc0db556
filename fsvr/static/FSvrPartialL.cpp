// Partial inductance of two rectangular filaments.
//
// L = 2e-13 (l (ln(2 l) - 1 - <ln r>) + <r>), with <.> the mean over both cross-sections. The
// two means come from one of these evaluations, chosen by rho = (sum of the half diagonals) /
// (centre distance), which bounds |delta| / |D| for every pair of points:
// - near pairs (rho >= kFarLn): pairs thin across the direction that separates them (slabs: plane
//   strips beside skin cells) take twofold antiderivatives along it and Taylor series in their
//   thin sizes across it; the others the fourfold antiderivatives of ln r and r summed over the
//   4 x 4 corner distances (second differences in x and in y), normalised to at most 1; long
//   double takes over where the corner sum cancels strongly (elongated cells).
// - far pairs: <ln r> from the multipole series Re ln(D + delta) = ln|D| - sum over even n of
//   <delta^n> cos(n theta) / (n |D|^n), with the rectangle moments in closed form; <r> from the
//   Taylor series of |D + delta| to eighth order, from a slab's sums or from the corner sum,
//   whichever is accurate enough.
// Corner sums cancel like rho^-4 (and more for elongated cells); the series converge like rho^n.
// Each is used where it keeps the result to about 1e-12 (1e-14 for pairs of similar cells).
#include "fsvr/static/FSvrPartialL.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

constexpr double kFarLn = 0.3;   // below: multipole series for <ln r>
// The corner sums lose about kUlpDouble (kUlpLong) times their cancellation measure cond in
// absolute accuracy of <ln r> (measured against 60-digit evaluations); kLnTolerance is what the
// kernel allows there, about 1e-12 of the result.
constexpr double kUlpDouble = 5e-17;
constexpr double kUlpLong = 2.5e-20;
constexpr double kLnTolerance = 5e-12;
constexpr int kMaxOrder = 40;    // highest even order of the multipole series
constexpr double kSeriesTolerance = 1e-15;  // its truncation in <ln r>

// Corner distances of a second difference g, g + p, g + q, g + p + q with the weights
// +1, -1, -1, +1, as magnitudes (the antiderivatives are even in each argument), equal ones merged
// and zero weights dropped.
template <class T>
struct Corners {
    T x[4];
    double w[4];
    int n = 0;
};

template <class T>
Corners<T> corners(T g, T p, T q)
{
    const T xs[4] = {std::fabs(g), std::fabs(g + p), std::fabs(g + q), std::fabs(g + (p + q))};
    const double ws[4] = {1.0, -1.0, -1.0, 1.0};
    Corners<T> c;
    for (int i = 0; i < 4; ++i) {
        int k = 0;
        while (k < c.n && c.x[k] != xs[i]) ++k;
        if (k == c.n) {
            c.x[c.n] = xs[i];
            c.w[c.n] = 0.0;
            ++c.n;
        }
        c.w[k] += ws[i];
    }
    int m = 0;
    for (int k = 0; k < c.n; ++k) {
        if (c.w[k] != 0.0) {
            c.x[m] = c.x[k];
            c.w[m] = c.w[k];
            ++m;
        }
    }
    c.n = m;
    return c;
}

// asinh(p / q) for p, q >= 0; 0 for q = 0 (every caller multiplies it by a power of q).
template <class T>
T asinhRatio(T p, T q, T r)
{
    if (q == 0) return 0;
    const T ratio = p / q;
    if (std::isfinite(ratio)) return std::asinh(ratio);
    return std::log(p + r) - std::log(q);
}

// Antiderivative of ln r without its polynomial part -25/48 u^2 v^2 (added in closed form by the
// caller): -(u^4 - 6 u^2 v^2 + v^4) ln(u^2 + v^2) / 48 + (u v^3 atan(u/v) + u^3 v atan(v/u)) / 6.
template <class T>
T antiLn(T u, T v)
{
    const T u2 = u * u;
    const T v2 = v * v;
    const T q = u2 + v2;
    if (q == 0) return 0;
    const T theta = std::atan2(u, v);  // atan(u / v); atan(v / u) = pi / 2 - theta
    const T halfPi = T(1.5707963267948966192313216916397514L);
    return -(u2 * u2 - 6 * u2 * v2 + v2 * v2) * std::log(q) / 48 +
           u * v * (v2 * theta + u2 * (halfPi - theta)) / 6;
}

// Antiderivative of r: (-u^4 + 3 u^2 v^2 - v^4) r / 60 + (u v^4 asinh(u/v) + u^4 v asinh(v/u)) / 24.
template <class T>
T antiR(T u, T v)
{
    const T u2 = u * u;
    const T v2 = v * v;
    const T r = std::sqrt(u2 + v2);
    if (r == 0) return 0;
    return (-u2 * u2 + 3 * u2 * v2 - v2 * v2) * r / 60 +
           (u * v2 * v2 * asinhRatio(u, v, r) + u2 * u2 * v * asinhRatio(v, u, r)) / 24;
}

// Corner sums of both antiderivatives over the normalised corners (x / scale); sums are divided
// by the normalised area product by the caller.
template <class T>
void cornerSums(const Corners<T>& cu, const Corners<T>& cv, T scale, bool wantLn, T* sumLn, T* sumR)
{
    T sl = 0;
    T sr = 0;
    for (int i = 0; i < cu.n; ++i) {
        const T u = cu.x[i] / scale;
        for (int j = 0; j < cv.n; ++j) {
            const T v = cv.x[j] / scale;
            const T w = T(cu.w[i] * cv.w[j]);
            if (wantLn) sl += w * antiLn(u, v);
            sr += w * antiR(u, v);
        }
    }
    *sumLn = sl;
    *sumR = sr;
}

struct Means {
    double lnr = 0.0;
    double r = 0.0;
};

// Both means (or only <r>) from the corner sums, in the precision T.
template <class T>
Means closedFormIn(double a, double b, double hk, double wk, double wl, double hl, bool wantLn)
{
    const Corners<T> cu = corners<T>(a, wk, wl);
    const Corners<T> cv = corners<T>(b, hk, hl);
    T scale = 0;
    for (int i = 0; i < cu.n; ++i) scale = std::max(scale, cu.x[i]);
    for (int j = 0; j < cv.n; ++j) scale = std::max(scale, cv.x[j]);
    const T area = (T(wk) / scale) * (T(wl) / scale) * (T(hk) / scale) * (T(hl) / scale);
    T sl, sr;
    cornerSums<T>(cu, cv, scale, wantLn, &sl, &sr);
    Means m;
    m.lnr = static_cast<double>(std::log(scale) + sl / area - T(25) / T(12));
    m.r = static_cast<double>(scale * (sr / area));
    return m;
}

// The corner sums cancel by about (largest corner distance)^4 / (wk wl hk hl).
double cornerCond(double a, double b, double hk, double wk, double wl, double hl)
{
    const double scale = std::max(std::fabs(a) + wk + wl, std::fabs(b) + hk + hl);
    return (scale / wk) * (scale / wl) * (scale / hk) * (scale / hl);
}

// Relative rounding error of the corner sums in the precision closedForm picks.
double cornerError(double a, double b, double hk, double wk, double wl, double hl, double tolerance)
{
    const double cond = cornerCond(a, b, hk, wk, wl, hl);
    return (kUlpDouble * cond > tolerance ? kUlpLong : kUlpDouble) * cond;
}

// Both means (or only <r>) from the corner sums; `tolerance` is the relative error the caller
// can accept, which decides the precision.
Means closedForm(double a, double b, double hk, double wk, double wl, double hl, bool wantLn,
                 double tolerance = kLnTolerance)
{
    const double cond = cornerCond(a, b, hk, wk, wl, hl);
    if (kUlpDouble * cond > tolerance)
        return closedFormIn<long double>(a, b, hk, wk, wl, hl, wantLn);
    return closedFormIn<double>(a, b, hk, wk, wl, hl, wantLn);
}

// Binomial coefficients up to kMaxOrder (exact in double).
struct Binomials {
    double c[kMaxOrder + 1][kMaxOrder + 1];
    Binomials()
    {
        for (int n = 0; n <= kMaxOrder; ++n) {
            c[n][0] = c[n][n] = 1.0;
            for (int k = 1; k < n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
        }
    }
};

const Binomials& binomials()
{
    static const Binomials table;
    return table;
}

// Even moments <(x + i y)^m> (real for an axis-aligned rectangle) of a uniform rectangle with
// half sizes hx, hy (normalised), m = 0, 2, ..., order.
void rectMoments(double hx, double hy, int order, double* out)
{
    const Binomials& bin = binomials();
    double px[kMaxOrder + 1];
    double py[kMaxOrder + 1];
    double powx = 1.0;
    double powy = 1.0;
    for (int j = 0; j <= order; j += 2) {
        px[j] = powx / (j + 1);
        py[j] = powy / (j + 1);
        powx *= hx * hx;
        powy *= hy * hy;
    }
    for (int m = 0; m <= order; m += 2) {
        double s = 0.0;
        for (int j = 0; j <= m; j += 2) {
            const double t = bin.c[m][j] * px[m - j] * py[j];
            s += (j % 4 == 0) ? t : -t;
        }
        out[m] = s;
    }
}

// <ln r> by the multipole series; x, y the centre offsets, dist their length.
double lnFar(double x, double y, double dist, double rho, double hk, double wk, double wl,
             double hl)
{
    // The terms past order n are below rho^(n + 2) / ((n + 2) (1 - rho^2)) together.
    const double rho2 = rho * rho;
    int order = 2;
    for (double tail = rho2 * rho2 / (4.0 * (1.0 - rho2)); order < kMaxOrder && tail > kSeriesTolerance; order += 2)
        tail *= rho2 * (order + 2.0) / (order + 4.0);
    double mk[kMaxOrder + 1];
    double ml[kMaxOrder + 1];
    rectMoments(wk / (2.0 * dist), hk / (2.0 * dist), order, mk);
    rectMoments(wl / (2.0 * dist), hl / (2.0 * dist), order, ml);
    const Binomials& bin = binomials();
    const double c2 = ((x - y) * (x + y)) / (dist * dist);  // cos 2 theta
    double cosPrev = 1.0;  // cos((n - 2) theta)
    double cosCur = c2;    // cos(n theta)
    double sum = 0.0;
    for (int n = 2; n <= order; n += 2) {
        double moment = 0.0;  // <delta^n> / |D|^n, delta = p - q
        for (int m = 0; m <= n; m += 2) moment += bin.c[n][m] * mk[m] * ml[n - m];
        sum += moment * cosCur / n;
        const double next = 2.0 * c2 * cosCur - cosPrev;
        cosPrev = cosCur;
        cosCur = next;
    }
    return std::log(dist) - sum;
}

// <r> by the Taylor series of |D + delta| to eighth order: the sum over even a, b of
// T_ab(cos, sin) <dx^a> <dy^b> / |D|^(a + b - 1), T_ab = d^a/dx^a d^b/dy^b r / (a! b!) on the unit
// circle (tests/fsvr/static/taylor_r.py prints them). Relative error about rho^10.
double rFar(double x, double y, double dist, double hk, double wk, double wl, double hl)
{
    const double c2 = (x / dist) * (x / dist);
    const double s2 = (y / dist) * (y / dist);
    // Even moments 2, 4, 6, 8 of the difference of two uniform intervals of widths wa and wb,
    // normalised by dist^n.
    auto moments = [dist](double wa, double wb, double* m) {
        const double ha = (wa / (2.0 * dist)) * (wa / (2.0 * dist));
        const double hb = (wb / (2.0 * dist)) * (wb / (2.0 * dist));
        const double a2 = ha / 3.0, a4 = ha * ha / 5.0, a6 = ha * ha * ha / 7.0, a8 = ha * ha * ha * ha / 9.0;
        const double b2 = hb / 3.0, b4 = hb * hb / 5.0, b6 = hb * hb * hb / 7.0, b8 = hb * hb * hb * hb / 9.0;
        m[2] = a2 + b2;
        m[4] = a4 + 6.0 * a2 * b2 + b4;
        m[6] = a6 + 15.0 * (a4 * b2 + a2 * b4) + b6;
        m[8] = a8 + 28.0 * (a6 * b2 + a2 * b6) + 70.0 * a4 * b4 + b8;
    };
    double mx[9], my[9];
    moments(wk, wl, mx);
    moments(hk, hl, my);
    const double c = c2, s = s2;
    const double t20 = s / 2.0;
    const double t02 = c / 2.0;
    const double t40 = c * (3.0 / 4 - 5.0 / 8 * c) - 1.0 / 8;
    const double t04 = s * (3.0 / 4 - 5.0 / 8 * s) - 1.0 / 8;
    const double t22 = 3.0 / 4 * c + s * (3.0 / 4 - 15.0 / 4 * c) - 1.0 / 4;
    const double t60 = c * (c * (35.0 / 16 - 21.0 / 16 * c) - 15.0 / 16) + 1.0 / 16;
    const double t06 = s * (s * (35.0 / 16 - 21.0 / 16 * s) - 15.0 / 16) + 1.0 / 16;
    const double t42 = c * (35.0 / 16 * c - 15.0 / 8) + s * (c * (105.0 / 8 - 315.0 / 16 * c) - 15.0 / 16) + 3.0 / 16;
    const double t24 = -15.0 / 16 * c + s * (105.0 / 8 * c + s * (35.0 / 16 - 315.0 / 16 * c) - 15.0 / 8) + 3.0 / 16;
    const double t80 = c * (c * (c * (231.0 / 32 - 429.0 / 128 * c) - 315.0 / 64) + 35.0 / 32) - 5.0 / 128;
    const double t08 = s * (s * (s * (231.0 / 32 - 429.0 / 128 * s) - 315.0 / 64) + 35.0 / 32) - 5.0 / 128;
    const double t62 = c * (c * (231.0 / 32 * c - 315.0 / 32) + 105.0 / 32) +
                       s * (c * (c * (3465.0 / 32 - 3003.0 / 32 * c) - 945.0 / 32) + 35.0 / 32) - 5.0 / 32;
    const double t26 = 35.0 / 32 * c +
                       s * (-945.0 / 32 * c + s * (3465.0 / 32 * c + s * (231.0 / 32 - 3003.0 / 32 * c) - 315.0 / 32) + 105.0 / 32) -
                       5.0 / 32;
    const double t44 = c * (105.0 / 32 - 315.0 / 64 * c) +
                       s * (c * (3465.0 / 32 * c - 945.0 / 16) + s * (c * (3465.0 / 32 - 15015.0 / 64 * c) - 315.0 / 64) + 105.0 / 32) -
                       15.0 / 64;
    const double series = t20 * mx[2] + t02 * my[2] + t40 * mx[4] + t22 * mx[2] * my[2] + t04 * my[4] +
                          t60 * mx[6] + t42 * mx[4] * my[2] + t24 * mx[2] * my[4] + t06 * my[6] +
                          t80 * mx[8] + t62 * mx[6] * my[2] + t44 * mx[4] * my[4] + t26 * mx[2] * my[6] +
                          t08 * my[8];
    return dist * (1.0 + series);
}

// Slab pairs: the sizes across one direction (the heights here) small beside the centres' offset y
// in it. The means over x are second differences of the twofold antiderivatives over the 4 corner
// distances u (exact, and well conditioned when the widths are not small beside the pair's
// extent); the means over the heights are the Taylor series in the height offset xi about y,
// <f(y + xi)> = sum over k of f^(2k)(y) c_k, c_k = <xi^2k> / (2k)!. The v-derivatives of the
// antiderivatives follow from ln r being harmonic (d2/dv2 = -d2/du2) and, for r, from
// d2/dv2 r = 1 / r - d2/du2 r; both up to terms linear in u, which the second differences drop.
// With sigma = (hk + hl) / 2 / y the ln r terms are bounded by sigma^2k / 2k.
constexpr double kSlab = 0.1;      // largest sigma taken (the <r> series needs less)
constexpr int kSlabTerms = 14;     // most terms of the ln r series

// G(u, v), the twofold u-antiderivative of ln r (v > 0, u >= 0).
double slabLn0(double u, double v)
{
    const double u2 = u * u, v2 = v * v;
    return 0.5 * (u2 - v2) * 0.5 * std::log(u2 + v2) + u * v * std::atan(u / v) - 0.75 * u2;
}

// R(u, v), the twofold u-antiderivative of r, and its second to sixth v-derivatives.
void slabR(double u, double v, double* d)
{
    const double u2 = u * u, v2 = v * v;
    const double r = std::sqrt(u2 + v2);
    const double as = u * std::asinh(u / v);
    const double u4 = u2 * u2, r2 = r * r, r3 = r2 * r;
    d[0] = r3 / 6.0 + 0.5 * v2 * (as - r);
    d[1] = as - 2.0 * r;
    d[2] = u4 / (v2 * r3);
    d[3] = u4 * (6.0 / (v2 * v2 * r3) + 9.0 / (v2 * r3 * r2) + 15.0 / (r3 * r2 * r2));
}

// Both means (wantLn) or only <r> of a slab pair: a the gap and wk, wl the widths along the
// closed-form direction, y the centre offset and hk, hl the sizes across it; rTolerance the
// relative error <r> may have. False where the pair is no slab or the sums would not be
// accurate enough (the caller then takes the corner sums).
bool slabMeans(double a, double wk, double wl, double y, double hk, double hl, bool wantLn, double rTolerance,
               Means* out)
{
    if (!(y > 0.0)) return false;
    const double sigma = 0.5 * (hk + hl) / y;
    if (!(sigma <= kSlab)) return false;
    const Corners<double> cu = corners<double>(a, wk, wl);
    double widest = 0.0;
    for (int i = 0; i < cu.n; ++i) widest = std::max(widest, cu.x[i]);
    const double span = std::max(widest, y);
    // Rounding of the second differences: the terms are about span^2 (ln r) or span^3 (r) over
    // the width product.
    const double cond = span * span / (wk * wl);
    if (wantLn && kUlpDouble * cond * (1.0 + std::fabs(std::log(span))) > kLnTolerance) return false;
    const double dist = std::hypot(std::fabs(a + 0.5 * (wk + wl)), y);
    if (kUlpDouble * cond * span / dist > rTolerance) return false;
    // The series of <r> stops at its third term: its remainder is below about 3 (span / dist) (2
    // sigma)^8 of <r> (Cauchy's bound on a disc of radius y / 2).
    const double s2 = 4.0 * sigma * sigma;
    if (!(3.0 * (span / dist) * s2 * s2 * s2 * s2 / (1.0 - s2) <= rTolerance)) return false;
    // c_k = sum over i + j = k of (hk / 2)^2i / (2i + 1)! (hl / 2)^2j / (2j + 1)!.
    double alpha[kSlabTerms + 1], beta[kSlabTerms + 1], c[kSlabTerms + 1];
    const double qk = 0.25 * hk * hk, ql = 0.25 * hl * hl;
    alpha[0] = beta[0] = 1.0;
    for (int i = 1; i <= kSlabTerms; ++i) {
        alpha[i] = alpha[i - 1] * qk / ((2.0 * i) * (2.0 * i + 1.0));
        beta[i] = beta[i - 1] * ql / ((2.0 * i) * (2.0 * i + 1.0));
    }
    for (int k = 0; k <= kSlabTerms; ++k) {
        c[k] = 0.0;
        for (int i = 0; i <= k; ++i) c[k] += alpha[i] * beta[k - i];
    }
    // Terms of ln r past K: below sigma^(2K + 2) / ((2K + 2) (1 - sigma^2)).
    int terms = 0;
    if (wantLn) {
        const double q = sigma * sigma;
        double tail = q / (2.0 * (1.0 - q));
        for (terms = 0; terms < kSlabTerms && tail > 0.1 * kLnTolerance; ++terms)
            tail *= q * (2.0 * terms + 2.0) / (2.0 * terms + 4.0);
        if (tail > 0.1 * kLnTolerance) return false;
    }
    const double area = wk * wl;
    double sumLn = 0.0, sumR = 0.0;
    for (int i = 0; i < cu.n; ++i) {
        const double u = cu.x[i], w = cu.w[i];
        double d[4];
        slabR(u, y, d);
        sumR += w * (d[0] + c[1] * d[1] + c[2] * d[2] + c[3] * d[3]);
        if (!wantLn) continue;
        double t = slabLn0(u, y);
        if (terms >= 1) t -= c[1] * 0.5 * std::log(u * u + y * y);
        // k >= 2: (-1)^(k+1) (2k - 3)! Re z^-(2k-2), z = u + i y.
        const std::complex<double> z2inv = 1.0 / std::complex<double>(u * u - y * y, 2.0 * u * y);
        std::complex<double> zp = z2inv;
        double fact = 1.0;  // (2k - 3)!
        for (int k = 2; k <= terms; ++k) {
            const double term = c[k] * fact * zp.real();
            t += (k % 2 == 1) ? term : -term;
            zp *= z2inv;
            fact *= (2.0 * k - 2.0) * (2.0 * k - 1.0);
        }
        sumLn += w * t;
    }
    out->r = sumR / area;
    if (wantLn) out->lnr = sumLn / area;
    return true;
}

}  // namespace

namespace {

// Both means of a pair whose lengths are normalised to an extent of 1 (lengthRatio: the line
// length in the same unit).
Means evaluate(double a, double b, double hk, double wk, double wl, double hl, double lengthRatio)
{
    const double x = std::fabs(a + 0.5 * (wk + wl));
    const double y = std::fabs(b + 0.5 * (hk + hl));
    // Lengths are at most 1 here: the plain square roots cannot overflow, and where they could
    // underflow (sizes far below 1e-150) hypot takes over.
    double dist = std::sqrt(x * x + y * y);
    double diagonals = std::sqrt(wk * wk + hk * hk) + std::sqrt(wl * wl + hl * hl);
    if (!(dist > 1e-150 && diagonals > 1e-150)) {
        dist = std::hypot(x, y);
        diagonals = std::hypot(wk, hk) + std::hypot(wl, hl);
    }
    const double rho = 0.5 * diagonals / dist;
    // <r> needs only the accuracy that its small share of the result asks for (at least 1e-13).
    auto rTolerance = [&] {
        const double share = dist / (lengthRatio * std::max(1.0, std::log(2.0 * lengthRatio / dist) - 1.0));
        return 1e-13 / std::min(1.0, share);
    };
    // A slab across the direction of the larger offset relative to the sizes across it.
    const bool acrossY = y * (wk + wl) >= x * (hk + hl);
    auto slab = [&](bool wantLn, double tolerance, Means* m) {
        return acrossY ? slabMeans(a, wk, wl, y, hk, hl, wantLn, tolerance, m)
                       : slabMeans(b, hk, hl, x, wk, wl, wantLn, tolerance, m);
    };
    Means m;
    if (rho >= kFarLn) return slab(true, rTolerance(), &m) ? m : closedForm(a, b, hk, wk, wl, hl, true);
    m.lnr = lnFar(x, y, dist, rho, hk, wk, wl, hl);
    // The series where its truncation (about rho^10) is small enough or below the corner sum's
    // rounding; else a slab's sums, else the corner sums.
    const double rho2 = rho * rho;
    const double truncation = rho2 * rho2 * rho2 * rho2 * rho2;
    if (truncation < 1e-13) {
        m.r = rFar(x, y, dist, hk, wk, wl, hl);
        return m;
    }
    const double tolerance = rTolerance();
    if (truncation < tolerance || truncation < cornerError(a, b, hk, wk, wl, hl, tolerance)) {
        m.r = rFar(x, y, dist, hk, wk, wl, hl);
        return m;
    }
    Means slabbed;
    m.r = slab(false, tolerance, &slabbed) ? slabbed.r : closedForm(a, b, hk, wk, wl, hl, false, tolerance).r;
    return m;
}

// A size below kThin of the pair's extent would make the corner sums cancel beyond any
// precision. The means are then the quadratic through their values at sizes of 1, 2 and 3 steps
// (the gaps follow the sizes so that the centres stay); a mean over a thin interval varies like
// |d| where the filaments touch or overlap, like d^2 elsewhere. The step is kThinStep of the
// extent, ten times smaller for each further thin size, so that the nodes of one size stay below
// the widened sizes before it (the means have a kink where two widths meet). Far pairs need none
// of this: their series take any size.
constexpr double kThin = 1e-7;
constexpr double kThinStep = 1e-4;

Means thinSafe(double a, double b, double hk, double wk, double wl, double hl, double lengthRatio, double step)
{
    if (!(std::min(std::min(wk, wl), std::min(hk, hl)) < kThin)) return evaluate(a, b, hk, wk, wl, hl, lengthRatio);
    const double x = std::fabs(a + 0.5 * (wk + wl));
    const double y = std::fabs(b + 0.5 * (hk + hl));
    const double rho = 0.5 * (std::hypot(wk, hk) + std::hypot(wl, hl)) / std::hypot(x, y);
    const double sizes[4] = {wk, wl, hk, hl};
    for (int k = 0; rho >= kFarLn && k < 4; ++k) {
        const double d = sizes[k];
        if (!(d < kThin)) continue;
        const double p = step;
        auto at = [&](double size) {
            double s[4] = {wk, wl, hk, hl};
            s[k] = size;
            const double shift = 0.5 * (d - size);
            return thinSafe(k < 2 ? a + shift : a, k < 2 ? b : b + shift, s[2], s[0], s[1], s[3], lengthRatio,
                            0.1 * p);
        };
        const Means m1 = at(p), m2 = at(2.0 * p), m3 = at(3.0 * p);
        const double t = d / p;  // Lagrange weights of the nodes 1, 2, 3 at t
        const double w1 = (t - 2.0) * (t - 3.0) / 2.0, w2 = -(t - 1.0) * (t - 3.0), w3 = (t - 1.0) * (t - 2.0) / 2.0;
        Means m;
        m.lnr = w1 * m1.lnr + w2 * m2.lnr + w3 * m3.lnr;
        m.r = w1 * m1.r + w2 * m2.r + w3 * m3.r;
        return m;
    }
    return evaluate(a, b, hk, wk, wl, hl, lengthRatio);
}

}  // namespace

double fsvrPartialL(double a, double b, double hk, double wk, double wl, double hl, double l)
{
    // One fixed order of the two filaments makes the value exactly symmetric.
    if (wk > wl || (wk == wl && hk > hl)) {
        std::swap(wk, wl);
        std::swap(hk, hl);
    }
    // Lengths in units of the pair's extent: <ln r> = ln(extent) + <ln r'>, <r> = extent <r'>.
    const double s = std::max(std::fabs(a) + wk + wl, std::fabs(b) + hk + hl);
    const Means m = thinSafe(a / s, b / s, hk / s, wk / s, wl / s, hl / s, l / s, kThinStep);
    return 2e-13 * (l * (std::log(2.0 * l) - 1.0 - (std::log(s) + m.lnr)) + s * m.r);
}

}  // namespace ORV
