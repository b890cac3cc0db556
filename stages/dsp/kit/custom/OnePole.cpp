/*
 * Fills a biquad with one real pole and one real zero, holding the z^-2 terms at 0, and passes it
 * to the cascade.
 */
#include <cmath>

#include "stages/dsp/kit/custom/Custom.h"

namespace ORV {
namespace Dsp {

void DesignOnePole(double gainDb, double pole, double zero, Cascade& cascade) {
    BiquadCoefficients c;
    const double g = std::pow(10.0, gainDb / 20.0);
    c.b0 = g;
    c.b1 = -g * zero;
    c.b2 = 0.0;
    c.a0 = 1.0;
    c.a1 = -pole;
    c.a2 = 0.0;
    cascade.SetSingle(c);
}

}  // namespace Dsp
}  // namespace ORV
