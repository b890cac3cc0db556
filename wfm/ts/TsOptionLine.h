// The option line of a Touchstone file ("# GHz S MA R 50"): frequency unit, parameter, number
// format and reference impedance.
#pragma once

#include <string>

#include "wfm/ts/TsHeader.h"

namespace ORV {

// The first "# ..." option line [b, e) of the file's line `line` (later ones are ignored). False
// (refusal set) for a word that is no unit, parameter, format or "R <impedance>", or a second
// word of one of these kinds.
bool tsApplyOptionLine(const std::string& path, long line, const char* b, const char* e, TTsHeader& h,
                       std::string& refusal);

}  // namespace ORV
