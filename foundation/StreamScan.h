// Scanning a stream line by line for the first line that matches one of several expressions.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ORV {

// Reads lines from position until one contains a match of an expression; returns its index or -1
// at the end of the stream. mode -1: position (and stream) set to the start of that line; other
// modes: position after it. Lines read are echoed (the matching one only when mode is 1).
int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::ostream* echo, int mode);
// The same, handing back the matched text.
int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::string& matched, std::ostream* echo, int mode);
// The same, collecting the lines read (each with a line break) into lines.
int gScanStream(std::istream& in, int64_t& position, const std::vector<std::string>& regexes,
                std::vector<std::string>& lines, int mode);

}  // namespace ORV
