// The SPICE stage's run in the embedded simulator: one transient run goes on from block to block
// (the circuit's state stays in the simulator) and starts from rest after Init and Reset. A new
// run after one that could not go on (another circuit was run in the meantime, the settings or
// its length changed) is primed with the input history, whose part of the output is dropped. A
// sub-circuit that brings analyses of its own runs one deck per block instead, as a simulator
// program runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ORV {

class cmSpiceStream;
struct TSpiceRunParts;

class TSpiceEmbeddedRun {
public:
    TSpiceEmbeddedRun();
    // Ends the run.
    ~TSpiceEmbeddedRun();
    TSpiceEmbeddedRun(const TSpiceEmbeddedRun&) = delete;
    TSpiceEmbeddedRun& operator=(const TSpiceEmbeddedRun&) = delete;

    // Ends the run and forgets which settings run one deck per block: the next block starts
    // from rest.
    void Reset();

    // The block x[0..n) at interval dt through the run made with settings (texts that differ
    // when the run cannot go on with them): the run goes on when it can, else a new one begins
    // from the continuing deck the parts' writer writes; the output replaces the block and the
    // status after each step is logged. Holds the simulator's lock over the block. False, x
    // unchanged, when a step failed.
    bool Block(double* x, int n, double dt, const std::vector<std::string>& settings,
               const TSpiceRunParts& parts);

private:
    bool GoOn(double* x, int n);
    bool Begin(double* x, int n, double dt, const std::vector<std::string>& settings,
               const TSpiceRunParts& parts);

    std::unique_ptr<cmSpiceStream> mStream;
    std::vector<std::string> mRunSettings;       // settings the run was made with
    std::vector<std::string> mPerBlockSettings;  // settings whose deck has analyses of its own
};

} // namespace ORV
