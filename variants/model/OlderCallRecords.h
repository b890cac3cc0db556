// The older build's built-in model takes MDL_INP_SAVE as a file-name prefix, as written (no
// folder, no model name in the record names), and writes one record per call: Init's before the
// chain runs, GetWave's to the same file at every call.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_SINGLE_CALL_RECORDS = OLDER_BUILD;
// What the records' names add to the prefix.
inline constexpr const char* OLDER_INIT_RECORD = "_Init.txt";
inline constexpr const char* OLDER_GETWAVE_RECORD = "_GetWave.txt";

}  // namespace ORV
