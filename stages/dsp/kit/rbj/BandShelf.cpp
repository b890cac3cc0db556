// Peaking equaliser: gain at the centre, unity far from it; bandwidth in octaves.
#include <cmath>

#include "stages/dsp/kit/rbj/Rbj.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjBandShelfCoefficients(double fs, double fc, double gainDb, double bwOctaves) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * fc / fs;
    const double sn = std::sin(w0), cs = std::cos(w0);
    const double alpha = sn * std::sinh(std::log(2.0) / 2.0 * bwOctaves * w0 / sn);
    BiquadCoefficients c;
    c.b0 = 1.0 + alpha * A;
    c.b1 = -2.0 * cs;
    c.b2 = 1.0 - alpha * A;
    c.a0 = 1.0 + alpha / A;
    c.a1 = -2.0 * cs;
    c.a2 = 1.0 - alpha / A;
    return c;
}

}  // namespace Dsp
}  // namespace ORV
