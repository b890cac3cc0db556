/*
 * Holds the helpers that several families share: the NaN-gain marker for a refused design, and
 * layouts built from a finished pole set.
 */
#include <cmath>
#include <limits>

#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

ZpkLayout InvalidLayout() {
    ZpkLayout z;
    z.gain = std::numeric_limits<double>::quiet_NaN();
    return z;
}

ZpkLayout ScaledPoleShelf(const ZpkLayout& lp, int order, double gainDb) {
    if (lp.poles.empty() || !std::isfinite(gainDb)) return InvalidLayout();
    const double g = std::pow(10.0, gainDb / 20.0);
    // Each zero is up^2 times its pole, and N such ratios multiply to g at DC: order 2 with g = 4
    // gives up = 1.414 and ratios of 2.
    const double up = std::pow(g, 1.0 / (2.0 * order));
    ZpkLayout z;
    for (const complex_t& p : lp.poles) {
        z.poles.push_back(p / up);
        z.zeros.push_back(p * up);
    }
    z.gain = 1.0;
    return z;
}

ZpkLayout UnitDcAllPole(const std::vector<complex_t>& poles) {
    if (poles.empty()) return InvalidLayout();
    ZpkLayout z;
    z.poles = poles;
    complex_t prod = 1.0;
    for (const complex_t& p : poles) prod *= -p;
    z.gain = prod.real();
    return z;
}

}  // namespace Dsp
}  // namespace ORV
