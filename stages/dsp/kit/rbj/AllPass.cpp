/*
 * Builds an all-pass biquad whose numerator is the denominator reversed, so the gain is 1 at every
 * frequency.
 */
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjAllPassCoefficients(double fs, double fc, double q) {
    const RbjQualityTerms t = RbjQuality(fs, fc, q);
    return RbjOverQualityDenominator(t, 1.0 - t.alpha, -2.0 * t.cs, 1.0 + t.alpha);
}

}  // namespace Dsp
}  // namespace ORV
