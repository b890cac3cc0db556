// The example host's command line: each option's value read whole, within the range the host
// lays a run out in, or refused naming the option and the value as written.
#pragma once

#include <string>
#include <vector>

#include "tools/orvhost/OrvHost.h"

namespace orvhost {

enum class THostArgs { Run, Help, Refused };

// The options of args (argv without the program's name) into options. Refused: error names the
// option and its value, or what is missing.
THostArgs ParseHostOptions(const std::vector<std::string>& args, THostOptions& options,
                           std::string& error);

}  // namespace orvhost
