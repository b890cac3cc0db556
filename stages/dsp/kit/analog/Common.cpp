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

}  // namespace Dsp
}  // namespace ORV
