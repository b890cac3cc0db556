/*
 * Expands a conjugate pole pair and a conjugate zero pair, given as radius and angle, into one
 * biquad.
 */
#include <cmath>

#include "stages/dsp/kit/custom/Custom.h"

namespace ORV {
namespace Dsp {

void DesignTwoPole(double gainDb, double poleRho, double poleTheta, double zeroRho,
                   double zeroTheta, Cascade& cascade) {
    BiquadCoefficients c;
    const double g = std::pow(10.0, gainDb / 20.0);
    c.b0 = g;
    c.b1 = -2.0 * g * zeroRho * std::cos(zeroTheta);
    c.b2 = g * zeroRho * zeroRho;
    c.a0 = 1.0;
    // Radius 0.5 at angle 0 is a double real pole: a1 = -1 and a2 = 0.25.
    c.a1 = -2.0 * poleRho * std::cos(poleTheta);
    c.a2 = poleRho * poleRho;
    cascade.SetSingle(c);
}

}  // namespace Dsp
}  // namespace ORV
