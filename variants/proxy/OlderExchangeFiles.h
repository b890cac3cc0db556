// The default exchange-file names of the older build's proxy.
#pragma once

#include <string>

namespace ORV {

// Fills the SAVE and LOAD file names of one AMI call: an empty save becomes prefix + inputName;
// an empty load becomes the save name as it was given when one was, else prefix + outputName.
void gOlderExchangeDefaults(const std::string& prefix, const char* inputName,
                            const char* outputName, std::string& save, std::string& load);

}  // namespace ORV
