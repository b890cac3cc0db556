// The older build's built-in model logs neither its name (message 8) nor the status after each
// pass of Init over an impulse response (message 3), nor a name in MDL_SUB_MODS that no stage
// has, nor a null impulse matrix.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_QUIET_MODEL = OLDER_BUILD;

}  // namespace ORV
