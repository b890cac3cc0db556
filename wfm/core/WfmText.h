// Locale-independent number text of the readers and writers.
#pragma once

#include <string>

namespace ORV {

// Appends value as "%g" gives it (six significant digits).
void wfmAppendG(std::string& out, double value);
// Appends value as "%e" gives it (six digits after the point).
void wfmAppendE(std::string& out, double value);
// As "%.*e" with the given digits after the point, right-aligned in width characters.
void wfmAppendE(std::string& out, double value, int digits, int width);
std::string wfmTextG(double value);

// The number of the library's grammar (foundation/Number.h) at the start of [begin, end); what
// follows is left to the caller. False when none reads there.
bool wfmReadDouble(const char* begin, const char* end, double& value);
// True when the whole of [begin, end) reads as a finite number (NaN, infinity, an overflow, a
// blank or text after the number do not); value is left alone otherwise.
bool wfmReadFiniteToken(const char* begin, const char* end, double& value);
// The same on a whole token; throws the token as a std::string when it does not read.
double wfmTokenToDouble(const std::string& token);
// The whole text (blanks around it allowed) as a decimal integer; false otherwise.
bool wfmReadInt(const std::string& text, long long& value);

// Writes text to path (binary); false when the file cannot be created, written or closed.
bool wfmWriteFile(const std::string& path, const std::string& text);

}  // namespace ORV
