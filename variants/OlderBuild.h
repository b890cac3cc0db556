// The build option of the older AMI-only variant (cmake -DORV_AMI_ONLY=ON defines ORV_OLDER_BUILD
// as 1 in the build folder's generated/variants/OlderBuildOption.h, the full build as 0).
//
// Only variants/ and the tests read it: every difference of the older build has a name of its own
// in variants/<area>/Older*.h, beside the older build's own code, and the other folders test that
// name where they differ. The floors above take it with "if constexpr": both forms are compiled
// in both builds, so class layouts stay the same, and the form not taken links nothing (the older
// build leaves out the csv writer and the preset-row selection, for example). Foundation, below
// variants/, is handed its difference as the library loads (variants/foundation/).
#pragma once

#include "variants/OlderBuildOption.h"

#ifndef ORV_OLDER_BUILD
#error "ORV_OLDER_BUILD is not defined: configure with the project's CMakeLists.txt"
#endif

namespace ORV {

constexpr bool OLDER_BUILD = ORV_OLDER_BUILD != 0;

}  // namespace ORV
