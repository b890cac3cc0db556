// Constant skirt gain band pass: peak gain equals the quality factor.
#include <cmath>

#include "stages/dsp/kit/rbj/Rbj.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjBandPass1Coefficients(double fs, double fc, double bw) {
    const double w0 = 2.0 * M_PI * fc / fs;
    const double sn = std::sin(w0), cs = std::cos(w0), alpha = sn / (2.0 * bw);
    BiquadCoefficients c;
    c.b0 = sn / 2.0;
    c.b1 = 0.0;
    c.b2 = -sn / 2.0;
    c.a0 = 1.0 + alpha;
    c.a1 = -2.0 * cs;
    c.a2 = 1.0 - alpha;
    return c;
}

}  // namespace Dsp
}  // namespace ORV
