// Expansion of bit patterns with repeat groups '/bits x count/'.
#pragma once

namespace ORV {

// Largest expansion gExpandBitPattern builds (64 Mi characters).
constexpr long long MAX_BIT_PATTERN = 64LL * 1024 * 1024;

// Expands the groups that follow a leading run of 0 and 1, left to right. When at least one was
// expanded, expanded is set to a new text from malloc (release with free); otherwise it is left
// untouched. A count that does not fit a 32-bit int, or an expansion over MAX_BIT_PATTERN
// characters, throws the count's text as a std::string (expanded untouched).
void gExpandBitPattern(const char* pattern, char*& expanded);

}  // namespace ORV
