// The IBIS file syntax: keywords, subparameters, typ/min/max columns and tables, read into a
// TIbsFile. Faults are written to the message sink (the checker's).
#pragma once

#include "cmlib/ibis/kit/ibsFile.h"
#include "cmlib/ibis/kit/ibsMessages.h"

#include <string>
#include <vector>

namespace ORV {

void ibsParseText(TIbsMessages& messages, const std::string& name, const std::string& text,
                  TIbsFile& out);

// Keyword text between the brackets, compared without case with blank and "_" alike.
std::string ibsNormalKeyword(const std::string& keyword);

// The lines of text, without their line ends ("\n" or "\r\n") and a leading byte-order mark.
std::vector<std::string> ibsSplitLines(const std::string& text);

} // namespace ORV
