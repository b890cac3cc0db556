// The words of an IBIS file: its lines, keywords in normal form and as IBIS writes them, and the
// tokens of a line (blanks, tabs and "=" separate them).
#pragma once

#include <string>
#include <vector>

namespace ORV {

// The lines of text, without their line ends ("\n" or "\r\n") and a leading byte-order mark.
std::vector<std::string> ibsSplitLines(const std::string& text);

// Keyword text between the brackets, compared without case with blank and "_" alike.
std::string ibsNormalKeyword(const std::string& keyword);

// A keyword as IBIS writes it, from its normal form ("power clamp" -> "POWER Clamp").
std::string ibsDisplayKeyword(const std::string& key);

// The tokens of a line: blanks, tabs, vertical tabs, form feeds and "=" separate them.
std::vector<std::string> ibsTokens(const std::string& text);

std::string ibsLower(std::string s);
// a in any case equals the lower-case b.
bool ibsSame(const std::string& a, const char* b);

} // namespace ORV
