// Constant skirt gain band pass: peak gain equals the quality factor.
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjBandPass1Coefficients(double fs, double fc, double bw) {
    const RbjQualityTerms t = RbjQuality(fs, fc, bw);
    return RbjOverQualityDenominator(t, t.sn / 2.0, 0.0, -t.sn / 2.0);
}

}  // namespace Dsp
}  // namespace ORV
