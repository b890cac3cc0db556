/*
 * Fills in the default file names of one call's save and load.
 */
#include "variants/proxy/OlderExchangeFiles.h"

namespace ORV {

void gOlderExchangeDefaults(const std::string& prefix, const char* inputName,
                            const char* outputName, std::string& save, std::string& load)
{
    // Copied before the default replaces it, because the choice for load depends on the name as it
    // came in.
    const std::string given = save;
    if (save.empty())
        save = prefix + inputName;
    if (load.empty())
        load = given.empty() ? prefix + outputName : given;
}

}  // namespace ORV
