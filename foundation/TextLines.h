// A text or a text file split into its lines.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// Lines of a text file without their line breaks (a CR before LF is dropped); a final line break
// gives one empty last line. Trimmed when trim. 0 when the file does not read (see InputFile.h),
// with the reason in error when given.
int gReadLines(const std::string& path, std::vector<std::string>& lines, bool trim = false,
               std::string* error = nullptr);
// Lines of a text, split at line feeds; a CR before a line feed is dropped when dropCR. The text
// after the last line feed is a line when it is not empty, and also when it is and finalEmpty
// (as gReadLines splits a file; without finalEmpty the lines are those std::getline gives).
void gSplitLines(const std::string& text, std::vector<std::string>& lines, bool finalEmpty,
                 bool dropCR = true);

}  // namespace ORV
