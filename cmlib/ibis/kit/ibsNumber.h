// Numbers as an IBIS file writes them: a decimal number with an optional exponent, then an
// optional scale letter (T, G, M = mega, k, m = milli, u, n, p, f; case matters) and unit text
// that is ignored ("1.5nH", "50ohm", "3.3V").
#pragma once

#include <string>

namespace ORV {

// True when text is such a number; value gets it (finite).
bool ibsParseNumber(const std::string& text, double& value);

// True when text is "NA" (any case).
bool ibsIsNA(const std::string& text);

// A ratio "a/b" as [Ramp] writes dV/dt ("1.98/0.5n"); both parts numbers.
bool ibsParseRatio(const std::string& text, double& numerator, double& denominator);

} // namespace ORV
