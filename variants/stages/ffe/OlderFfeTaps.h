// The older build's FFE refuses a tap setting that is empty or absent, as it refuses one that is
// no number (the full build reads it as 0 with a warning).
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_FFE_BLANK_TAPS_REFUSED = OLDER_BUILD;

}  // namespace ORV
