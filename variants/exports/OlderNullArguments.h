// The older build's AMI_Init refuses a null AMI_memory_handle, and a null AMI_parameters_in for
// a new instance, without a word: no log line and no message.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_SILENT_NULL_ARGUMENTS = OLDER_BUILD;

}  // namespace ORV
