// Chebyshev type II (inverse Chebyshev) prototype: monotone pass band, equiripple stop band
// beginning at the edge, zeros on the imaginary axis.
#include <cmath>

#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

namespace {
// Poles of 1 + eps^2 T_N(j/s)^2 in the left half plane (eps = 1 / sqrt(10^(stop/10) - 1)): the
// reciprocals of the ripple poles.
std::vector<complex_t> InversePoles(int order, double eps) {
    std::vector<complex_t> poles = ChebyshevRipplePoles(order, eps);
    for (complex_t& p : poles) p = 1.0 / p;
    return poles;
}

std::vector<complex_t> StopZeros(int order) {
    std::vector<complex_t> zeros;
    for (int k = 1; k <= order; ++k) {
        if (2 * k - 1 == order) continue;  // cos = 0: the zero lies at infinity
        const double theta = M_PI * (2.0 * k - 1.0) / (2.0 * order);
        zeros.emplace_back(0.0, 1.0 / std::cos(theta));
    }
    return zeros;
}

double StopEps(double stopDb) { return 1.0 / std::sqrt(std::pow(10.0, stopDb / 10.0) - 1.0); }

bool Valid(int order, double stopDb) {
    return order >= 1 && std::isfinite(stopDb) && stopDb > 0.0;
}

double UnitDcGain(const ZpkLayout& z) {
    complex_t num = 1.0, den = 1.0;
    for (const complex_t& p : z.poles) den *= -p;
    for (const complex_t& q : z.zeros) num *= -q;
    return (den / num).real();
}
}  // namespace

ZpkLayout ChebyshevIIPrototype(int order, double stopDb) {
    if (!Valid(order, stopDb)) return InvalidLayout();
    ZpkLayout z;
    z.poles = InversePoles(order, StopEps(stopDb));
    z.zeros = StopZeros(order);
    z.gain = UnitDcGain(z);
    return z;
}

ZpkLayout ChebyshevIILowShelf(int order, double gainDb, double stopDb) {
    if (!Valid(order, stopDb) || !std::isfinite(gainDb)) return InvalidLayout();
    const double eps = StopEps(stopDb);
    const double g = std::pow(10.0, gainDb / 20.0);
    ZpkLayout z;
    z.poles = InversePoles(order, eps);
    z.zeros = InversePoles(order, eps * g);
    z.gain = g * UnitDcGain(z);
    return z;
}

}  // namespace Dsp
}  // namespace ORV
