// The build option of the older AMI-only variant (cmake -DORV_AMI_ONLY=ON defines ORV_OLDER_BUILD
// as 1 in the build folder's generated/variants/OlderBuildOption.h, the full build as 0).
//
// Code that behaves differently in the older build tests OLDER_BUILD with "if constexpr": both
// forms are compiled in both builds, so class layouts stay the same, and the form not taken links
// nothing (the older build leaves out the csv writer and the preset-row selection, for example).
#pragma once

#include "variants/OlderBuildOption.h"

#ifndef ORV_OLDER_BUILD
#error "ORV_OLDER_BUILD is not defined: configure with the project's CMakeLists.txt"
#endif

namespace ORV {

constexpr bool OLDER_BUILD = ORV_OLDER_BUILD != 0;

}  // namespace ORV
