// The exchange files of the older build's proxy: where it loads its user library, every SAVE and
// LOAD key left empty takes a default name, and each call uses the names as they stand (the full
// build inserts the call number into them).
#pragma once

#include <string>

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_EXCHANGE_FILES = OLDER_BUILD;

// Fills the SAVE and LOAD file names of one AMI call: an empty save becomes prefix + inputName;
// an empty load becomes the save name as it was given when one was, else prefix + outputName.
void gOlderExchangeDefaults(const std::string& prefix, const char* inputName,
                            const char* outputName, std::string& save, std::string& load);

}  // namespace ORV
