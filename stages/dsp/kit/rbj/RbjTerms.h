// The terms the cookbook designs share, w0 = 2 pi f / sample rate.
#pragma once

#include "stages/dsp/kit/Cascade.h"

namespace ORV {
namespace Dsp {

// sin(w0), cos(w0) and alpha = sin(w0) / (2 q): low and high pass, all pass, band passes and band
// stop (whose bandwidth is taken as q).
struct RbjQualityTerms {
    double sn, cs, alpha;
};
RbjQualityTerms RbjQuality(double fs, double fc, double q);
// Numerator b0, b1, b2 over the denominator of those designs: 1 + alpha, -2 cos(w0), 1 - alpha.
BiquadCoefficients RbjOverQualityDenominator(const RbjQualityTerms& t, double b0, double b1,
                                             double b2);

// A = 10^(gain/40), cos(w0) and 2 sqrt(A) alpha, with alpha = sin(w0)/2 sqrt((A + 1/A)(1/S - 1)
// + 2): low and high shelf of slope S.
struct RbjShelfTerms {
    double A, cs, sa;
};
RbjShelfTerms RbjSlopeShelf(double fs, double fc, double gainDb, double slope);

}  // namespace Dsp
}  // namespace ORV
