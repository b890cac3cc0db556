// The older build applies a preset table's row only when MDL_IDX_VALU names it: a negative row
// applies nothing (no row is selected by the parameters, and no line says which row applies).
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_EXPLICIT_PRESET_ROWS = OLDER_BUILD;

}  // namespace ORV
