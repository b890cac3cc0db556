// Chebyshev type I prototype: poles on an ellipse, equiripple pass band of peak gain 1.
#include <cmath>

#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

// Each theta lies strictly between 0 and pi, so the sines are positive and the poles fall in the
// left half plane.
std::vector<complex_t> ChebyshevRipplePoles(int order, double eps) {
    std::vector<complex_t> poles;
    const double mu = std::asinh(1.0 / eps) / order;
    for (int k = 1; k <= order; ++k) {
        const double theta = M_PI * (2.0 * k - 1.0) / (2.0 * order);
        poles.emplace_back(-std::sinh(mu) * std::sin(theta), std::cosh(mu) * std::cos(theta));
    }
    return poles;
}

namespace {
bool Valid(int order, double rippleDb) {
    return order >= 1 && std::isfinite(rippleDb) && rippleDb > 0.0;
}
}  // namespace

ZpkLayout ChebyshevIPrototype(int order, double rippleDb) {
    if (!Valid(order, rippleDb)) return InvalidLayout();
    // T_N(1) = 1, so eps^2 = 10^(rippleDb/10) - 1 puts the edge rippleDb below the peak; 3.0103 dB
    // gives eps close to 1.
    const double eps = std::sqrt(std::pow(10.0, rippleDb / 10.0) - 1.0);
    ZpkLayout z;
    z.poles = ChebyshevRipplePoles(order, eps);
    complex_t prod = 1.0;
    for (const complex_t& p : z.poles) prod *= -p;
    z.gain = prod.real();
    // For even orders T_N(0)^2 = 1, so DC lies at the bottom of a ripple; eps = 1 scales the gain
    // by 0.7071.
    if (order % 2 == 0) z.gain /= std::sqrt(1.0 + eps * eps);
    return z;
}

ZpkLayout ChebyshevILowShelf(int order, double gainDb, double rippleDb) {
    if (!Valid(order, rippleDb) || !std::isfinite(gainDb)) return InvalidLayout();
    const double eps = std::sqrt(std::pow(10.0, rippleDb / 10.0) - 1.0);
    const double g = std::pow(10.0, gainDb / 20.0);
    ZpkLayout z;
    z.poles = ChebyshevRipplePoles(order, eps);
    // The numerator g^2 + eps^2 T_N^2 vanishes where 1 + (eps/g)^2 T_N^2 does, hence eps / g. At 0
    // dB the zeros cancel the poles.
    z.zeros = ChebyshevRipplePoles(order, eps / g);
    z.gain = 1.0;
    return z;
}

}  // namespace Dsp
}  // namespace ORV
