// The environment variables of the S-parameter blocks, each read whole by the number module: a
// text that does not read keeps the default, with a warning naming the variable and its value.
#pragma once

#include <string>

namespace ORV {

// Mode from the text of "NG_SPARAM_INTERP" (null: absent): 0, 1 or 2; any other text 0, with a
// warning in warning when given.
int sparamInterpMode(const char* text, std::string* warning = nullptr);
// Element of "NG_SPARAM_INTERP_DEBUG" (null: absent, -1): a whole number, negative counting as
// 0 and those above 2^30 as 2^30; any other text 0, with a warning.
int sparamDebugElement(const char* text, std::string* warning = nullptr);

// Roll-off of the impulse window from the instance's value and "NG_SPARAM_FILTER" (null:
// absent): the variable's number when it is wholly one (read in the "C" locale) from 0.01 to
// 0.99; otherwise the instance's value (0.75 outside that range), given tells whether the
// variable counts as set, and warning names the variable and its value.
double sparamFilter(double instanceValue, const char* envText, bool* given = nullptr,
                    std::string* warning = nullptr);

} // namespace ORV
