// Analog prototypes, normalised to an edge of 1 rad/s, as zero/pole/gain layouts.
//
// Conventions:
// - Butterworth: -3.0103 dB at the edge.
// - Chebyshev I: pass-band ripple rippleDb with peak gain 1; the edge is the end of the
//   ripple band (gain -rippleDb there).
// - Chebyshev II: the edge is the start of the stop band (attenuation stopDb there); gain 1
//   at DC.
// - Elliptic: pass-band ripple rippleDb with peak gain 1, the edge at the end of the ripple
//   band; the stop band begins at (1 + exp(transitionWidth)) times the edge, so a width of 0
//   puts it one octave above, and each unit of width scales the transition band by e. The
//   stop-band attenuation follows from order, ripple and edges (EllipticStopDb).
// - Bessel: normalised to -3.0103 dB at the edge (not to unit group delay).
// - Legendre (optimum-L): -3.0103 dB at the edge, the steepest monotone roll-off there.
//
// Low shelves have as many zeros as poles, gain 1 far above the edge, and with g = 10^(gainDb/20):
// - Butterworth and Bessel: poles are the low-pass poles scaled by g^(-1/2N), zeros the same
//   poles scaled by g^(1/2N): gain g at DC, sqrt(g) (half the shelf gain in dB) at the
//   Butterworth edge.
// - Chebyshev I: |H|^2 = (g^2 + F) / (1 + F) with F = eps^2 T_N(w)^2 the family's
//   characteristic function: the ripple band of the low pass is the shelf, gain 1 above.
// - Chebyshev II: the same with F = 1 / (eps^2 T_N(1/w)^2); gain g at DC, 1 with equiripple
//   above the edge.
// High shelves and band shelves are these low shelves transformed like high and band passes.
//
// A layout whose parameters admit no filter (order below 1, ripple or attenuation not
// positive) comes back with a NaN gain, which makes the cascade unusable.
#pragma once

#include <mutex>
#include <vector>

#include "stages/dsp/kit/Bilinear.h"
#include "stages/dsp/kit/analog/PolynomialRoots.h"

namespace ORV {
namespace Dsp {

ZpkLayout InvalidLayout();
// The low shelf made of an order-N low pass lp: its poles scaled by g^(-1/2N) and, as zeros, by
// g^(1/2N). Invalid when lp has no poles or gainDb is not finite.
ZpkLayout ScaledPoleShelf(const ZpkLayout& lp, int order, double gainDb);
// The all-pole low pass of these poles with gain 1 at DC; invalid when there are none.
ZpkLayout UnitDcAllPole(const std::vector<complex_t>& poles);
// UnitDcAllPole of the poles Compute gives for an order in 1..MaxOrder, computed once per order.
template <std::vector<complex_t> (*Compute)(int), int MaxOrder>
ZpkLayout CachedAllPole(int order)
{
    if (order < 1 || order > MaxOrder) return InvalidLayout();
    static std::once_flag once[MaxOrder + 1];
    static std::vector<complex_t> poles[MaxOrder + 1];
    std::call_once(once[order], [order] { poles[order] = Compute(order); });
    return UnitDcAllPole(poles[order]);
}

// Poles of 1 + eps^2 T_N(s/j)^2 in the left half plane, on an ellipse: those of the Chebyshev I
// low pass of ripple factor eps; their reciprocals are the Chebyshev II poles.
std::vector<complex_t> ChebyshevRipplePoles(int order, double eps);

ZpkLayout ButterworthPrototype(int order);
ZpkLayout ChebyshevIPrototype(int order, double rippleDb);
ZpkLayout ChebyshevIIPrototype(int order, double stopDb);
ZpkLayout EllipticPrototype(int order, double rippleDb, double transitionWidth);
ZpkLayout BesselPrototype(int order);
ZpkLayout LegendrePrototype(int order);

// Stop-band attenuation in dB that an elliptic prototype of these settings reaches.
double EllipticStopDb(int order, double rippleDb, double transitionWidth);
// Stop-band edge of the elliptic prototype relative to its pass-band edge.
double EllipticStopEdge(double transitionWidth);

ZpkLayout ButterworthLowShelf(int order, double gainDb);
ZpkLayout ChebyshevILowShelf(int order, double gainDb, double rippleDb);
ZpkLayout ChebyshevIILowShelf(int order, double gainDb, double stopDb);
ZpkLayout BesselLowShelf(int order, double gainDb);

// Optimum-L characteristic polynomial L_N(x) with |H(jw)|^2 = 1 / (1 + L_N(w^2)); exact
// coefficients in ascending powers of x.
std::vector<ExactRational> LegendreCharacteristic(int order);

}  // namespace Dsp
}  // namespace ORV
