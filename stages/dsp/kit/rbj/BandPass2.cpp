// Band pass with 0 dB peak gain.
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjBandPass2Coefficients(double fs, double fc, double bw) {
    const RbjQualityTerms t = RbjQuality(fs, fc, bw);
    return RbjOverQualityDenominator(t, t.alpha, 0.0, -t.alpha);
}

}  // namespace Dsp
}  // namespace ORV
