// The private folder of one solve, where every run file of the solvers goes.
#pragma once

#include <string>

namespace ORV {

// Makes a new folder "orv-fsvr-XXXXXX" (mode 0700) under $TMPDIR, or /tmp when that is unset or
// empty; its path, or an empty text when it cannot be made.
std::string fsvrMakeRunFolder();

// Removes the folder with everything below it (symbolic links are removed, never followed).
void fsvrRemoveRunFolder(const std::string& folder);

}  // namespace ORV
