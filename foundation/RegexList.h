// Lists of regular expressions compiled together.
#pragma once

#include <string>
#include <vector>

#include <boost/regex.hpp>

namespace ORV {

// Every pattern compiled with flags, in order, into out (emptied first); false when one does not
// compile.
bool gCompileRegexes(const std::vector<std::string>& patterns, std::vector<boost::regex>& out,
                     boost::regex::flag_type flags);

}  // namespace ORV
