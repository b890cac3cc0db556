/*
 * Computes the trigonometric terms and the common denominator from which the single-biquad designs
 * are assembled, leaving a0 undivided.
 */
#include "stages/dsp/kit/rbj/RbjTerms.h"

#include <cmath>

namespace ORV {
namespace Dsp {

RbjQualityTerms RbjQuality(double fs, double fc, double q) {
    const double w0 = 2.0 * M_PI * fc / fs;
    const double sn = std::sin(w0);
    return {sn, std::cos(w0), sn / (2.0 * q)};
}

BiquadCoefficients RbjOverQualityDenominator(const RbjQualityTerms& t, double b0, double b1,
                                             double b2) {
    BiquadCoefficients c;
    c.b0 = b0;
    c.b1 = b1;
    c.b2 = b2;
    c.a0 = 1.0 + t.alpha;
    c.a1 = -2.0 * t.cs;
    c.a2 = 1.0 - t.alpha;
    return c;
}

RbjShelfTerms RbjSlopeShelf(double fs, double fc, double gainDb, double slope) {
    // The shelf's full gain is A squared, hence 40 and not 20: 40 dB gives A = 10 and a gain of
    // 100.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * M_PI * fc / fs;
    // Slopes above 0 and up to 1 keep the root's argument at 2 or more.
    const double alpha = std::sin(w0) / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    return {A, std::cos(w0), 2.0 * std::sqrt(A) * alpha};
}

}  // namespace Dsp
}  // namespace ORV
