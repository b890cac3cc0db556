/*
 * Builds a low-pass biquad with gain 1 at zero frequency and a zero at half the sample rate.
 */
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjLowPassCoefficients(double fs, double fc, double q) {
    const RbjQualityTerms t = RbjQuality(fs, fc, q);
    return RbjOverQualityDenominator(t, (1.0 - t.cs) / 2.0, 1.0 - t.cs, (1.0 - t.cs) / 2.0);
}

}  // namespace Dsp
}  // namespace ORV
