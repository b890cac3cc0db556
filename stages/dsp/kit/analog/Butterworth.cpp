// Butterworth prototype: poles evenly spread on the left unit half circle.
#include <cmath>

#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

ZpkLayout ButterworthPrototype(int order) {
    if (order < 1) return InvalidLayout();
    ZpkLayout z;
    for (int k = 1; k <= order; ++k) {
        const double theta = M_PI * (2.0 * k - 1.0) / (2.0 * order);
        z.poles.emplace_back(-std::sin(theta), std::cos(theta));
    }
    z.gain = 1.0;
    return z;
}

ZpkLayout ButterworthLowShelf(int order, double gainDb) {
    return ScaledPoleShelf(ButterworthPrototype(order), order, gainDb);
}

}  // namespace Dsp
}  // namespace ORV
