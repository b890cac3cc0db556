// How the older build makes an instance at AMI_Init: its banner shows version V1.10, a parameter
// string that does not balance is not warned of, and no name is taken from the parameter string:
// the built-in model stays unnamed and every proxy is named OLDER_PROXY_NAME.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_INSTANCES = OLDER_BUILD;
inline constexpr const char* OLDER_VERSION_TEXT = "V1.10";
inline constexpr const char* OLDER_PROXY_NAME = "OrvaneProxy";

}  // namespace ORV
