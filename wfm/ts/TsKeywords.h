// The keywords of a Touchstone version 2 file ("[Number of Ports] 4", "[Reference] 50 75", ...):
// each checked for its value, its order and a second appearance.
#pragma once

#include <string>

#include "wfm/ts/TsHeader.h"

namespace ORV {

// A "[Keyword] rest" line [b, e), close at its ']'; false (refusal set) for a keyword whose
// value is wrong.
bool tsApplyKeyword(const std::string& path, long line, const char* b, const char* close, const char* e,
                    TTsHeader& h, TTsScan& scan, std::string& refusal);

// Impedances of a [Reference] line (or of a line that continues it).
void tsReferenceValues(const std::string& path, long line, const std::string& text, TTsHeader& h);

}  // namespace ORV
