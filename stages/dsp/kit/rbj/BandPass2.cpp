// Band pass with 0 dB peak gain.
#include <cmath>

#include "stages/dsp/kit/rbj/Rbj.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjBandPass2Coefficients(double fs, double fc, double bw) {
    const double w0 = 2.0 * M_PI * fc / fs;
    const double cs = std::cos(w0), alpha = std::sin(w0) / (2.0 * bw);
    BiquadCoefficients c;
    c.b0 = alpha;
    c.b1 = 0.0;
    c.b2 = -alpha;
    c.a0 = 1.0 + alpha;
    c.a1 = -2.0 * cs;
    c.a2 = 1.0 - alpha;
    return c;
}

}  // namespace Dsp
}  // namespace ORV
