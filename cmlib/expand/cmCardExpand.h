// Short instance cards of the code-model devices (ATX/AWX coupled lines, ASX S-parameter blocks,
// ABX IBIS buffers, APX extraction ports) and their expansion into the devices' full connection
// lists. Pure text functions: the deck runner applies them to every deck before the simulator
// reads it, and the orv_expand tool applies them to deck files.
#pragma once

#include <string>
#include <vector>

#include "cmlib/expand/cmDeckInclude.h"

namespace ORV {

// Tokens of a card split at blanks (runs of blanks give no empty tokens).
std::vector<std::string> cmSplitCard(const std::string& card);

// Each returns the rewritten card, or an empty text when the tokens do not fit the card's form.
std::string cmExpandLineCard(const std::vector<std::string>& tokens);
std::string cmExpandSparamCard(const std::vector<std::string>& tokens);
std::string cmExpandIbisCard(const std::vector<std::string>& tokens);
// Port card (5 tokens) or control card; for a control card acCopies receives the number of
// extra copies of the deck's ".ac " card it asks for (ports - 1, at least 0), else 0.
std::string cmExpandPortCard(const std::vector<std::string>& tokens, int& acCopies);

// Rewrites one card when its name starts (ignoring case) with ATX, AWX, ASX, ABX or APX; true
// when it was rewritten.
bool cmExpandCard(const std::string& card, std::string& out, int& acCopies);

struct cmDeckExpandResult {
    bool ok = true;
    std::string error;  // why expansion failed (an include that cannot be read, ...)
    int expanded = 0;   // number of cards rewritten
};

// Expands a whole deck in place: the include files are read into the deck (cmInlineIncludes,
// relative names in the current folder first, then against baseDir), then cmExpandCards.
cmDeckExpandResult cmExpandDeck(std::vector<std::string>& lines, const std::string& baseDir);

// Expands the short cards of a deck whose includes are inlined: the first line is the title;
// continuation lines of short cards are joined; short cards are expanded also inside ".subckt"
// blocks; a control port card adds copies of the last ".ac " card before ".end". Returns the
// number of cards rewritten, or -1 with the lines unchanged when a short card joins more lines
// or ports than any device takes, or the control cards ask for more than kMaxAcCopies copies (the
// reason in error, when given).
int cmExpandCards(std::vector<std::string>& lines, std::string* error = nullptr);

// Most line pairs of a coupled-line device (lltl10, lytl10) and most ports of an S-parameter
// block (sprm20).
constexpr size_t kMaxShortCardLines = 10;
constexpr size_t kMaxShortCardPorts = 20;
// Most copies of ".ac" cards that the port control cards of one deck may add (one control card
// of the most ports asks for as many).
constexpr size_t kMaxAcCopies = 99999;

// Why a short card cannot be expanded for any device (its size over the largest device's),
// else empty.
std::string cmShortCardOverLimit(const std::vector<std::string>& tokens);

} // namespace ORV
