// The deck runner: runs one SPICE deck written by the SPICE stage and leaves its result in a
// file at a path the library made.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// With a simulator path, starts that program directly (no shell) with "-b -n -r <result> <deck>"
// (or the deck alone in HSPICE mode) and waits for it; otherwise runs the deck in the embedded
// simulator and writes the time scale and the differential output "vout" as a raw file at
// resultPath. The embedded simulator gets the deck with its include files read in and its short
// cards expanded (unless NG_NO_CM_EXPAND_PORT is set); a deck any of whose files (library files
// too) holds simulator commands, or a code-model card too long for the simulator's card table
// (cmCardTable.h), is refused. True when the run succeeded: the program started and
// exited with status 0, or the embedded run completed without a fatal device report; error tells
// why not.
bool RunSpiceDeck(const std::string& simulator, const std::string& deckPath,
                  const std::string& resultPath, bool hspice, std::string& error);

// The lines the embedded simulator gets for a deck file: its include files read in and its short
// cards expanded (unless NG_NO_CM_EXPAND_PORT is set); false with the reason when a file cannot
// be read or any of them (library files too) holds simulator commands or a code-model card too
// long for the simulator's card table.
bool cmPrepareDeck(const std::string& deckPath, std::vector<std::string>& lines, std::string& error);

// The analysis cards (".tran", ".ac", ".op", ...) of a deck.
int cmCountAnalyses(const std::vector<std::string>& lines);

// Starts program with the arguments (argv[0] = program) and waits; the exit status, or -1 when it
// could not be started or did not end normally.
int cmRunProgram(const std::string& program, const std::vector<std::string>& args);

} // namespace ORV
