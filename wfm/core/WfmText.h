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

// Reads a double from the start of [begin, end) (a leading '+' allowed); what follows is
// ignored. False when nothing reads.
bool wfmReadDouble(const char* begin, const char* end, double& value);
// True when the whole of [begin, end) reads as a finite number (NaN, infinity, an overflow or
// text after the number do not); value is left alone otherwise.
bool wfmReadFiniteToken(const char* begin, const char* end, double& value);
// The same on a whole token; throws the token as a std::string when it does not read.
double wfmTokenToDouble(const std::string& token);
// A decimal integer from the start of text (leading blanks skipped); false when none reads or
// it is out of range.
bool wfmReadInt(const std::string& text, long long& value);

// Writes text to path (binary); false when the file cannot be created, written or closed.
bool wfmWriteFile(const std::string& path, const std::string& text);

}  // namespace ORV
