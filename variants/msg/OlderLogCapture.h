// The older build captures no log into AMI_Init's message: the message handed back is the one
// the instance's Init gave (the built-in model's empty text, the proxy's from the user library
// or a call record), and a refused AMI_Init hands back an empty text.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_NO_LOG_CAPTURE = OLDER_BUILD;

}  // namespace ORV
