#include <cmath>

#include "stages/dsp/kit/rbj/Rbj.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjLowPassCoefficients(double fs, double fc, double q) {
    const double w0 = 2.0 * M_PI * fc / fs;
    const double cs = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    BiquadCoefficients c;
    c.b0 = (1.0 - cs) / 2.0;
    c.b1 = 1.0 - cs;
    c.b2 = (1.0 - cs) / 2.0;
    c.a0 = 1.0 + alpha;
    c.a1 = -2.0 * cs;
    c.a2 = 1.0 - alpha;
    return c;
}

}  // namespace Dsp
}  // namespace ORV
