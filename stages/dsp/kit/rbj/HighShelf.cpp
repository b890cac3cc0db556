#include <cmath>

#include "stages/dsp/kit/rbj/Rbj.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjHighShelfCoefficients(double fs, double fc, double gainDb, double slope) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * fc / fs;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    const double sa = 2.0 * std::sqrt(A) * alpha;
    BiquadCoefficients c;
    c.b0 = A * ((A + 1.0) + (A - 1.0) * cs + sa);
    c.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
    c.b2 = A * ((A + 1.0) + (A - 1.0) * cs - sa);
    c.a0 = (A + 1.0) - (A - 1.0) * cs + sa;
    c.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
    c.a2 = (A + 1.0) - (A - 1.0) * cs - sa;
    return c;
}

}  // namespace Dsp
}  // namespace ORV
