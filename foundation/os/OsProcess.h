// Starting other programs and waiting for them, without touching the process's signal
// dispositions (the host's other threads go on receiving their signals meanwhile).
#pragma once

#include <string>
#include <vector>

namespace ORV {
namespace os {

// Starts program (a path; the search path is not used) with args as its argument list (args[0]
// the program's own name) and the process's environment, and waits for it. The child starts
// with no signal blocked. The wait status (sys/wait.h), or -1 when it could not be started or
// waited for.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// Runs a command line through the command processor (/bin/sh -c), as std::system does: the
// wait status, or -1 when no command processor could be started.
int RunCommand(const std::string& command);

}  // namespace os
}  // namespace ORV
