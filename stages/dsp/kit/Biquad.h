// One second-order section, held with a0 normalised to 1.
#pragma once

#include "stages/dsp/kit/Types.h"

namespace ORV {
namespace Dsp {

class Biquad {
public:
    // Identity section.
    Biquad() = default;

    // Takes raw coefficients and divides them by a0.
    void SetCoefficients(const BiquadCoefficients& raw);
    // Builds gain * (z - z0)(z - z1) / ((z - p0)(z - p1)); the pair must be conjugate or real.
    void SetPoleZero(const PoleZeroPair& pair, double gain);

    // H at a normalised frequency (cycles per sample); periodic with period 1.
    complex_t Response(double normalizedFrequency) const;

    // Roots of numerator and denominator of the realised coefficients.
    PoleZeroPair Roots() const;

    // All five coefficients are finite numbers.
    bool IsFinite() const;
    // Both poles strictly inside the unit circle (stability triangle of a1, a2).
    bool IsStable() const;

    double b0 = 1, b1 = 0, b2 = 0;
    double a1 = 0, a2 = 0;
};

}  // namespace Dsp
}  // namespace ORV
