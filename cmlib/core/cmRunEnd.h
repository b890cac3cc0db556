// Work that devices leave for the end of a simulation run driven by the library's own runner
// (the embedded simulator), done while the run's results are still in the simulator.
#pragma once

#include <string>

namespace ORV {

// Writes every plot of the run just ended, in the order the analyses ran, into one binary raw
// file at path (replacing it); false, with the reason, when it cannot.
typedef bool (*cmPlotWriter)(const std::string& path, std::string& error);

// completed is false when the run stopped (a fatal device report, a failed analysis).
typedef void (*cmRunEndStep)(cmPlotWriter writePlots, bool completed);

// Adds a step; a step added again is kept once. Steps stay for the life of the process.
void cmAtRunEnd(cmRunEndStep step);

// Called by the runner after each run, before the circuit is removed: runs every step in the
// order they were added.
void cmRunEnded(cmPlotWriter writePlots, bool completed);

} // namespace ORV
