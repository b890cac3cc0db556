/*
 * Builds a high-shelf biquad from the shared slope terms, with unity gain at zero frequency.
 */
#include "stages/dsp/kit/rbj/Rbj.h"
#include "stages/dsp/kit/rbj/RbjTerms.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjHighShelfCoefficients(double fs, double fc, double gainDb, double slope) {
    const RbjShelfTerms t = RbjSlopeShelf(fs, fc, gainDb, slope);
    const double A = t.A, cs = t.cs, sa = t.sa;
    BiquadCoefficients c;
    // At half the sample rate the coefficients reduce to 4 A^2 (1 + cs) over 4 (1 + cs), a gain of
    // A^2.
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
