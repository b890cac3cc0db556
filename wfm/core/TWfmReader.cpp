#include "wfm/core/TWfmReader.h"

#include <boost/regex.hpp>

namespace ORV {

bool wfmPatternFits(const TPatternList& patterns, const std::string& path)
{
    for (const std::string& p : patterns) {
        try {
            if (boost::regex_search(path, boost::regex(p)))
                return true;
        } catch (const std::exception&) {
            // a pattern that does not compile fits nothing
        }
    }
    return false;
}

}  // namespace ORV
