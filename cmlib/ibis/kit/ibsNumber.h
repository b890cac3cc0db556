// Numbers as an IBIS file writes them: the library's number grammar (foundation/Number.h) with
// IBIS's scale letters (T, G, M = mega, k, m = milli, u, n, p, f; case matters) and unit text
// after them, which is ignored ("1.5nH", "50ohm", "3.3V"); "NA" for a value not given; the
// ratios of [Ramp].
#pragma once

#include "foundation/Number.h"

#include <string>

namespace ORV {

// The policy of every number the kit reads (a token: no blanks).
TNumberPolicy ibsNumberPolicy();

// True when text is "NA" (any case).
bool ibsIsNA(const std::string& text);

// A ratio "a/b" as [Ramp] writes dV/dt ("1.98/0.5n"); both parts numbers.
bool ibsParseRatio(const std::string& text, double& numerator, double& denominator);

} // namespace ORV
