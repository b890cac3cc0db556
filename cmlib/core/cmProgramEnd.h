// How a fatal device report ends a batch run of the stand-alone simulator program: at once, with
// exit status 1, the report its last line and no raw file of the failed analysis. Embedded in a
// host (the library's own runner, or any program that loads the simulator's shared library) the
// run only stops and the host goes on.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// What the simulator program's command line asks for: a batch run (-b, --batch, -s, --server, or
// no -i, -p, --interactive, --pipe with standard input not a terminal) and its raw file (-r,
// --rawfile; empty when none). Options are read as the program reads them (short options grouped,
// arguments joined or separate, "--" ending them).
struct cmProgramRun {
    bool batch = false;
    std::string rawFile;
};
cmProgramRun cmReadProgramArguments(const std::vector<std::string>& args, bool stdinIsTerminal);

// True only in the stand-alone simulator program: the library was loaded by a code-model command
// of a simulator whose core interface lives in the process's main executable, that executable's
// file is named "ngspice", and it holds no shared interface of the simulator. A host that links
// the simulator into its own executable, or loads it as a shared library, is never taken for it.
bool cmInSimulatorProgram();

// True in a batch run of the simulator program: a fatal report ends the process there.
bool cmFatalEndsProgram();

// Ends the program's run after a fatal report or a failed extraction: flushes the output, removes
// the run's raw file when this process has it open, and exits with status 1 (no exit steps run:
// neither the simulator's nor the devices' end-of-process work).
[[noreturn]] void cmEndProgramRun();

} // namespace ORV
