/*
 * Cuts one named entry out of a parameter string with parenthesis searches alone, without parsing
 * the tree.
 */
#include "ami/proxy/ParamStrip.h"

namespace ORV {

bool gStripParamEntry(std::string& text, const std::string& name, std::string& failure)
{
    if (name.empty())
        return true;
    const std::size_t h = text.find(name);
    if (h == std::string::npos)
        return true;
    // With name KEY, "(root (KEY v) (a 1))" is cut from index 6 up to 14 and leaves "(root (a
    // 1))".
    const std::size_t open = text.rfind('(', h + 1);
    const std::size_t behind = h + name.size();
    std::size_t end = text.find('(', behind);
    if (end == std::string::npos) {
        end = text.find(')', behind);
        if (end != std::string::npos)
            ++end;
    }
    if (open == std::string::npos || end == std::string::npos) {
        failure = "Stripping settings for " + name + " from " + text + " failed!";
        return false;
    }
    text.erase(open, end - open);
    return true;
}

}  // namespace ORV
