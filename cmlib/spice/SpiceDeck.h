// The deck the SPICE stage runs: the user's sub-circuit driven by a block and loaded by a high
// impedance, with the probes and options both kinds of simulator program read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ORV {

// The sub-circuit a deck runs.
struct TSpiceDeckCircuit {
    std::string file;       // the file included
    std::string name;       // the sub-circuit's name in it
    std::string paramText;  // the instance's parameters, each after a blank
};

// The deck text for the n samples of x at interval dt (lines without line ends): the block as a
// piece-wise linear source held one sample past its end, ".tran" to that time. External: the
// deck of a continuing run, its source "VINP" external, ".tran" as long as a run may be and the
// outputs saved (the samples are not used). False with a reason when there are no samples or no
// sample interval.
bool gSpiceDeck(const TSpiceDeckCircuit& circuit, const double* x, int n, double dt, bool external,
                std::vector<std::string>& lines, std::string& error);

// Writes the deck for the input (the input history followed by a block) and gives its path;
// false (logged) when it cannot. External: the deck of a continuing run.
using TSpiceDeckWriter =
    std::function<bool(const std::vector<double>& input, bool external, std::string& deckPath)>;

} // namespace ORV
