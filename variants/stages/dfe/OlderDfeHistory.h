// The older build's DFE keeps what its weight, decision and accumulator histories hold when Setup
// sizes them to the tap count (new places 0), so its taps stay adapted over a new AMI_Init of the
// same instance; the full build starts them from zeros.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_DFE_KEEPS_HISTORY = OLDER_BUILD;

}  // namespace ORV
