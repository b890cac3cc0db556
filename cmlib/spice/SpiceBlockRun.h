// One deck per block, as a simulator program runs it: a program cannot go on from the last
// block, so the deck drives the sub-circuit with the input history followed by the block, and
// the history's part of the result is dropped.
#pragma once

#include <string>

#include "cmlib/spice/SpiceDeck.h"

namespace ORV {

struct TSpiceSettings;
class TSpiceFiles;
class TSpiceHistory;

// What a run takes a block through: the stage's settings, its input history, the writer of its
// decks and its files.
struct TSpiceRunParts {
    const TSpiceSettings& settings;
    const TSpiceHistory& history;
    const TSpiceDeckWriter& writeDeck;
    TSpiceFiles& files;
};

// Runs the deck at deckPath to a fresh result at the files' result path (any result there is
// removed first): the settings' simulator program, else the embedded simulator (RunSpiceDeck).
// Logs the start and the end of the run, and why it failed; false when it failed or left no
// result file.
bool gSimulateSpiceDeck(const TSpiceSettings& settings, const std::string& deckPath,
                        TSpiceFiles& files);

// The block x[0..n) at interval dt through one deck of the history followed by it: written by
// the parts' writer, run by gSimulateSpiceDeck, read back by gReadSpiceResult, the status after
// each step logged. False, x unchanged, when a step failed.
bool gRunSpiceBlock(double* x, int n, double dt, const TSpiceRunParts& parts);

} // namespace ORV
