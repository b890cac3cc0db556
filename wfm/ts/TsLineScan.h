// The scan of a Touchstone file's text line by line: comments, keywords, the option line and
// the lines of network (or noise) data.
#pragma once

#include <string>
#include <vector>

#include "wfm/ts/TsHeader.h"
#include "wfm/ts/TsTokens.h"

namespace ORV {

// Splits the text into lines: comments give the model name, keyword and option lines fill the
// header, and the network data lines are kept (as ranges of text). False (refusal set) for a
// keyword line without "]" or with a wrong value, or a version 2 file without [End].
bool tsScanLines(const std::string& path, const std::string& text, TTsHeader& h, std::vector<TTsLine>& lines,
                 std::string& modelName, std::string& refusal);

}  // namespace ORV
