// Digest stamps of text files and MD5 helpers.
#pragma once

#include <string>
#include <vector>

#include "foundation/TMD5.h"
#include "foundation/TimeUtil.h"

namespace ORV {

// Lower-case hex MD5 of text.
std::string gMD5Hex(const std::string& text);
// True when the file's first line contains the upper-case hex MD5 of its other lines, last line
// first, joined with nothing between them, followed by marker. False for a missing file or one
// of fewer than 3 lines.
bool gCheckFileDigest(const std::string& path, const std::string& marker);
// The same check on a file's text already read (as gReadInputText reads it).
bool gCheckTextDigest(const std::string& text, const std::string& marker);
// The stamp gCheckFileDigest accepts for the given lines 1..n (line 0 excluded).
std::string gMakeFileDigest(const std::vector<std::string>& lines, const std::string& marker);

}  // namespace ORV
