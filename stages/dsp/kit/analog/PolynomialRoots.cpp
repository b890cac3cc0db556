/*
 * Finds all roots of a polynomial at once, raising the precision in stages. The exact coefficients
 * are rounded to 100 digits, then to the narrower types, and each stage starts from the roots the
 * one before it left. Aberth works for any of the number types through the small Cx helpers. An
 * empty result means failure, so callers can compare the root count with the degree, as the
 * Legendre code does.
 */
#include "stages/dsp/kit/analog/PolynomialRoots.h"

#include <cmath>

namespace ORV {
namespace Dsp {

namespace {

using Mid = boost::multiprecision::cpp_bin_float_50;
using Wide = boost::multiprecision::cpp_bin_float_100;

// A plain pair is used because std::complex is unspecified for types other than the built-in
// floating-point ones.
template <class Real>
struct Cx {
    Real re, im;
};

template <class Real>
inline Cx<Real> Add(const Cx<Real>& a, const Cx<Real>& b) { return {a.re + b.re, a.im + b.im}; }
template <class Real>
inline Cx<Real> Sub(const Cx<Real>& a, const Cx<Real>& b) { return {a.re - b.re, a.im - b.im}; }
template <class Real>
inline Cx<Real> Mul(const Cx<Real>& a, const Cx<Real>& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class Real>
inline Cx<Real> Div(const Cx<Real>& a, const Cx<Real>& b) {
    // A zero divisor is not caught here; in long double it yields non-finite parts, which
    // PolynomialRoots looks for after its first pass.
    const Real d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
template <class Real>
inline Real Abs2(const Cx<Real>& a) { return a.re * a.re + a.im * a.im; }

// p(z) and p'(z) by Horner's rule.
template <class Real>
void Evaluate(const std::vector<Real>& c, const Cx<Real>& z, Cx<Real>& p, Cx<Real>& dp) {
    p = {c.back(), Real(0)};
    dp = {Real(0), Real(0)};
    for (size_t i = c.size() - 1; i-- > 0;) {
        // dp must be updated before p, because the derivative recurrence needs the value of p from
        // the previous step.
        dp = Add(Mul(dp, z), p);
        p = Add(Mul(p, z), Cx<Real>{c[i], Real(0)});
    }
}

// Aberth-Ehrlich iteration (Gauss-Seidel updates) on the roots z; true when every update
// fell below tol relative to its root.
template <class Real>
bool Aberth(const std::vector<Real>& c, std::vector<Cx<Real>>& z, const Real& tol, int maxIter) {
    const int n = int(z.size());
    for (int iter = 0; iter < maxIter; ++iter) {
        bool settled = true;
        for (int i = 0; i < n; ++i) {
            Cx<Real> p, dp;
            Evaluate(c, z[i], p, dp);
            // An estimate that hits a root exactly stays put, which also avoids 0 / 0 at a
            // repeated root, where dp vanishes as well.
            if (Abs2(p) == 0) continue;
            const Cx<Real> w = Div(p, dp);
            Cx<Real> sum{Real(0), Real(0)};
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                // This sum pushes the estimate away from the others, so that two of them do not
                // settle on the same simple root.
                sum = Add(sum, Div(Cx<Real>{Real(1), Real(0)}, Sub(z[i], z[j])));
            }
            const Cx<Real> step = Div(w, Sub(Cx<Real>{Real(1), Real(0)}, Mul(w, sum)));
            // The new value is stored at once, and the later roots of this sweep already use it.
            z[i] = Sub(z[i], step);
            // The negated comparison makes a NaN step count as unsettled. The 1 + |z|^2 term turns
            // the test into an absolute one for roots near zero.
            if (!(Abs2(step) <= tol * tol * (Real(1) + Abs2(z[i])))) settled = false;
        }
        if (settled) return true;
    }
    return false;
}

}  // namespace

std::vector<complex_t> PolynomialRoots(const std::vector<ExactRational>& exact) {
    std::vector<complex_t> out;
    // A constant has no roots, and a zero leading coefficient would break the division by cl[n]
    // below.
    if (exact.size() < 2 || exact.back() == 0) return out;
    const int n = int(exact.size()) - 1;

    std::vector<Wide> c(exact.size());
    std::vector<long double> cl(exact.size());
    for (size_t i = 0; i < exact.size(); ++i) {
        c[i] = Wide(boost::multiprecision::numerator(exact[i])) /
               Wide(boost::multiprecision::denominator(exact[i]));
        cl[i] = static_cast<long double>(c[i]);
    }

    // Start on a circle of the geometric-mean root radius, off the real axis. A pass in long
    // double brings the roots close; a pass at 50 digits settles them well below double
    // precision; only when it does not settle does a pass at 100 digits run.
    const long double r0 = std::fabs(cl[0] / cl[n]);
    // The magnitudes of the roots multiply to |c0 / cn|: 2x^3 - 16 gives 8 and a radius of 2. A
    // zero constant term would put every start at the origin, so the radius falls back to 1.
    const long double radius = (r0 > 0) ? std::pow(r0, 1.0L / n) : 1.0L;
    std::vector<Cx<long double>> zl(n);
    for (int k = 0; k < n; ++k) {
        // The 0.7 turns the circle so that the starts are not mirror images across the real axis;
        // for n = 2 the angles are 0.35 and 3.49.
        const long double a = (2.0L * M_PI * k + 0.7L) / n;
        zl[k] = {radius * std::cos(a), radius * std::sin(a)};
    }
    // The result is ignored, since even unsettled roots serve as starts for the next pass.
    Aberth(cl, zl, 1e-14L, 200);
    for (int k = 0; k < n; ++k) {
        // A root lost to overflow or a zero divisor goes back to its starting point, so it does
        // not spoil the sums of the others.
        if (!std::isfinite(zl[k].re) || !std::isfinite(zl[k].im)) {
            const long double a = (2.0L * M_PI * k + 0.7L) / n;
            zl[k] = {radius * std::cos(a), radius * std::sin(a)};
        }
    }
    std::vector<Mid> cm(c.begin(), c.end());
    std::vector<Cx<Mid>> zm(n);
    for (int k = 0; k < n; ++k) zm[k] = {Mid(zl[k].re), Mid(zl[k].im)};
    out.reserve(n);
    if (Aberth(cm, zm, Mid(1e-19), 300)) {
        for (const Cx<Mid>& r : zm) out.emplace_back(double(r.re), double(r.im));
        return out;
    }
    std::vector<Cx<Wide>> z(n);
    for (int k = 0; k < n; ++k) z[k] = {Wide(zm[k].re), Wide(zm[k].im)};
    // Nothing has been added to out yet, so failure returns an empty vector and no partial set of
    // roots.
    if (!Aberth(c, z, Wide(1e-40), 500)) return out;
    out.reserve(n);
    for (const Cx<Wide>& r : z) out.emplace_back(double(r.re), double(r.im));
    return out;
}

}  // namespace Dsp
}  // namespace ORV
