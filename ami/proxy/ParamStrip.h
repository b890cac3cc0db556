// Removing the proxy's own entries from an AMI parameter string.
#pragma once

#include <string>

namespace ORV {

// Removes the entry of name from text: from the last "(" at or before the character after the
// first occurrence of name (compared exactly) up to the next "(" behind the name, or up to and
// including the next ")" when no "(" follows. True when the entry was removed or name does not
// occur; false when a parenthesis could not be found, with text unchanged and the failure
// message in failure.
bool gStripParamEntry(std::string& text, const std::string& name, std::string& failure);

}  // namespace ORV
