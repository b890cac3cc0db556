// The simulator's parser of code-model instance cards ("a" cards) keeps every token it reads of
// one card in a fixed table without a bound check; a longer card writes past it into the
// simulator's static data. The count below follows that parser's own reading of a card, so that
// over-long cards are refused before a deck reaches the simulator in this process.
#pragma once

#include <string>
#include <vector>

namespace ORV {

// Entries of the simulator's card table.
constexpr int kCardTableEntries = 512;

// Entries the parser takes for one code-model instance card (continuations joined): every token
// twice (its two passes over the card) and one more per connection not given a port type by
// "%". The connections are counted from the card, with the default port types of the devices
// this library registers (modelType: the type on the card's ".model", empty when unknown);
// other devices' default ports count as single-ended, which never counts fewer entries.
int cmCardTableEntries(const std::string& card, const std::string& modelType);

struct cmLongCard {
    std::string instance;  // the card's first token
    int entries = 0;
};

// The code-model instance cards of deck lines (the first is the title), continuations joined as
// the simulator joins them, that take more entries than the table holds; then those of each
// library file the simulator reads itself (no title). Model cards of all of them name the types.
std::vector<cmLongCard> cmLongCards(const std::vector<std::string>& lines,
                                    const std::vector<std::vector<std::string>>& libraries = {});

// "code-model card <instance> takes <n> entries of the simulator's card table of 512 ..."
std::string cmLongCardText(const cmLongCard& card);

// False, with the text of the first over-long card in error, when a deck holds one.
bool cmCheckCardTables(const std::vector<std::string>& lines, std::string& error,
                       const std::vector<std::vector<std::string>>& libraries = {});

} // namespace ORV
