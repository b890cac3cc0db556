// The IBIS file syntax: keywords, subparameters, typ/min/max columns and tables, read into a
// TIbsFile. Faults are written to the message sink (the checker's).
#pragma once

#include "cmlib/ibis/kit/ibsFile.h"
#include "cmlib/ibis/kit/ibsMessages.h"

#include <string>

namespace ORV {

void ibsParseText(TIbsMessages& messages, const std::string& name, const std::string& text,
                  TIbsFile& out);

} // namespace ORV
