/*
 * Holds one second-order section as five numbers with a0 divided out, filled either from raw
 * coefficients or from a pole/zero pair. The response, the roots and the stability test all work
 * from those stored numbers, so Roots describes the section as realised, not the pair it was built
 * from.
 */
#include "stages/dsp/kit/Biquad.h"

#include <cmath>

namespace ORV {
namespace Dsp {

void Biquad::SetCoefficients(const BiquadCoefficients& raw) {
    // A zero a0 is not rejected here: the division gives infinities or NaN, which IsFinite then
    // reports.
    const double inv = 1.0 / raw.a0;
    b0 = raw.b0 * inv;
    b1 = raw.b1 * inv;
    b2 = raw.b2 * inv;
    a1 = raw.a1 * inv;
    a2 = raw.a2 * inv;
}

void Biquad::SetPoleZero(const PoleZeroPair& pair, double gain) {
    const complex_t& p0 = pair.poles[0];
    const complex_t& p1 = pair.poles[1];
    const complex_t& z0 = pair.zeros[0];
    const complex_t& z1 = pair.zeros[1];
    // Expands (z - p0)(z - p1) into z^2 - (p0 + p1) z + p0 p1; for a conjugate pair the imaginary
    // parts cancel. Poles 0.5 +/- 0.5i give a1 = -1 and a2 = 0.5.
    a1 = -(p0 + p1).real();
    a2 = (p0 * p1).real();
    b0 = gain;
    b1 = -gain * (z0 + z1).real();
    b2 = gain * (z0 * z1).real();
}

complex_t Biquad::Response(double normalizedFrequency) const {
    // Reduce to [0, 1) first so large arguments keep their accuracy.
    double f = normalizedFrequency - std::floor(normalizedFrequency);
    const double w = 2.0 * M_PI * f;
    const complex_t z1 = std::polar(1.0, -w);
    const complex_t z2 = z1 * z1;
    const complex_t num = b0 + b1 * z1 + b2 * z2;
    const complex_t den = 1.0 + a1 * z1 + a2 * z2;
    return num / den;
}

namespace {
// Roots of c0 x^2 + c1 x + c2 (as z-plane roots of c0 + c1 z^-1 + c2 z^-2).
void QuadraticRoots(double c0, double c1, double c2, complex_t& r0, complex_t& r1) {
    // Without a leading term only the root -c2 / c1 remains; the other slot is filled with the
    // origin.
    if (c0 == 0.0) {
        r0 = (c1 != 0.0) ? complex_t(-c2 / c1, 0.0) : complex_t(0.0, 0.0);
        r1 = 0.0;
        return;
    }
    const double b = c1 / c0, c = c2 / c0;
    const double disc = b * b - 4.0 * c;
    // Giving the square root the sign of b avoids cancellation. For b = -3, c = 2: disc = 1, q =
    // 2, and the other root is 2 / 2 = 1.
    if (disc >= 0.0) {
        // Stable form: the larger root first, the other through the product.
        const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        r0 = q;
        r1 = (q != 0.0) ? c / q : 0.0;
    } else {
        const double im = 0.5 * std::sqrt(-disc);
        r0 = complex_t(-0.5 * b, im);
        r1 = complex_t(-0.5 * b, -im);
    }
}
}  // namespace

PoleZeroPair Biquad::Roots() const {
    PoleZeroPair pz;
    QuadraticRoots(1.0, a1, a2, pz.poles[0], pz.poles[1]);
    QuadraticRoots(b0, b1, b2, pz.zeros[0], pz.zeros[1]);
    return pz;
}

bool Biquad::IsFinite() const {
    return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) &&
           std::isfinite(a2);
}

bool Biquad::IsStable() const {
    return IsFinite() && std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
}

}  // namespace Dsp
}  // namespace ORV
