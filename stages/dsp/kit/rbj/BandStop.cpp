// Notch.
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

// The numerator's zeros lie on the unit circle at w0, so the centre frequency is cancelled
// completely.
BiquadCoefficients RbjBandStopCoefficients(double fs, double fc, double bw) {
    const RbjQualityTerms t = RbjQuality(fs, fc, bw);
    return RbjOverQualityDenominator(t, 1.0, -2.0 * t.cs, 1.0);
}

}  // namespace Dsp
}  // namespace ORV
