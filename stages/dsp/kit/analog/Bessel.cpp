// Bessel prototype: roots of the reverse Bessel polynomial with exact integer coefficients
// a_k = (2N - k)! / (2^(N-k) k! (N-k)!), scaled so that the gain is -3.0103 dB at 1 rad/s.
// Poles are computed once per order.
#include <cmath>

#include "stages/dsp/kit/analog/PolynomialRoots.h"
#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

namespace {

constexpr int kMaxOrder = 50;

using boost::multiprecision::cpp_int;

cpp_int Factorial(int n) {
    cpp_int f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

// |H(jw)|^2 of the all-pole layout with H(0) = 1.
double MagnitudeSquared(const std::vector<complex_t>& poles, double w) {
    double h = 1.0;
    for (const complex_t& p : poles) h *= std::norm(p) / std::norm(complex_t(0.0, w) - p);
    return h;
}

std::vector<complex_t> ComputePoles(int order) {
    std::vector<ExactRational> c(order + 1);
    for (int k = 0; k <= order; ++k) {
        cpp_int num = Factorial(2 * order - k);
        cpp_int den = Factorial(k) * Factorial(order - k);
        den <<= (order - k);
        c[k] = ExactRational(num, den);
    }
    std::vector<complex_t> poles = PolynomialRoots(c);
    if (poles.size() != size_t(order)) return {};
    // Bisection for the -3 dB frequency (the magnitude falls monotonically).
    double lo = 0.0, hi = 1.0;
    while (MagnitudeSquared(poles, hi) > 0.5 && hi < 1e6) hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-16 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (MagnitudeSquared(poles, mid) > 0.5 ? lo : hi) = mid;
    }
    const double wc = 0.5 * (lo + hi);
    for (complex_t& p : poles) {
        p /= wc;
        if (std::fabs(p.imag()) < 1e-14 * std::abs(p)) p = complex_t(p.real(), 0.0);
    }
    return poles;
}

}  // namespace

ZpkLayout BesselPrototype(int order) { return CachedAllPole<ComputePoles, kMaxOrder>(order); }

ZpkLayout BesselLowShelf(int order, double gainDb) {
    return ScaledPoleShelf(BesselPrototype(order), order, gainDb);
}

}  // namespace Dsp
}  // namespace ORV
