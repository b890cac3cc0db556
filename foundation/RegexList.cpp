/*
 * Compiles patterns in list order and turns an exception from the regex library into a false
 * result.
 */
#include "foundation/RegexList.h"

#include <exception>

namespace ORV {

bool gCompileRegexes(const std::vector<std::string>& patterns, std::vector<boost::regex>& out,
                     boost::regex::flag_type flags)
{
    out.clear();
    try {
        for (const std::string& p : patterns)
            out.emplace_back(p, flags);
    } catch (const std::exception&) {
        // Patterns compiled before the failing one stay in out.
        return false;
    }
    return true;
}

}  // namespace ORV
