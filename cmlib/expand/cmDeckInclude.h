// Reading a SPICE deck with the files it includes, as the simulator itself would find them, and
// finding the lines the simulator would run as commands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ORV {

// Largest deck file, and largest deck with everything inlined, in bytes (each line counts 32
// bytes more for its bookkeeping).
constexpr size_t kDeckByteLimit = size_t(256) << 20;

// Appends the lines of a deck file without their line breaks (a CR ending a line is dropped). False
// when the path is not a regular file that opens, or the file exceeds kDeckByteLimit; a FIFO or
// device is never opened for reading.
bool cmReadDeckLines(const std::string& path, std::vector<std::string>& lines);

// The path the simulator reads for an include name: an absolute name as it is, "~/" under $HOME,
// otherwise the name in the current folder when it exists there, else in dir (the folder of
// the file that includes it). Empty when it exists nowhere.
std::string cmResolveInclude(const std::string& name, const std::string& dir);

// True for a line the simulator runs as a command rather than reads as a card: the start of a
// ".control" block, or a "*#" line.
bool cmIsCommandCard(const std::string& line);

struct cmDeckInlineResult {
    bool ok = true;
    std::string error;      // why reading failed (an include that cannot be read, ...)
    std::string commandAt;  // "<file> line <n>" of the first command card (empty: none)
    std::vector<std::vector<std::string>> libraries;  // lines of each library file read (cmScanLibraries)
};

// Replaces every ".include"/".inc" card by the lines of its file, recursively, names resolved
// with cmResolveInclude against the including file's folder (deckDir for the deck itself).
// Library files named by ".lib <file> <section>" cards stay as cards for the simulator but are
// read (with their own includes and libraries) to find command cards; one that cannot be found
// fails. The first line is the title and passed on unchanged (the simulator would read a title
// that is an include card as one: the decks of this library have a fixed title). Command cards
// of the deck and of every file read are reported, not removed.
cmDeckInlineResult cmInlineIncludes(std::vector<std::string>& lines, const std::string& deckDir,
                                    const std::string& deckName = "the deck");

// Reads the library files that the ".lib <file> <section>" cards of a deck name, with the files
// they include and name in turn, to find command cards (the deck's own includes already
// inlined; its first line is the title). Names of the deck's cards are relative to the current
// folder, as the simulator finds them for a deck handed to it line by line; names inside a
// library file also to that file's folder. A library the deck names that cannot be found, or
// any library that cannot be read, fails; one named inside a library file that is found nowhere
// is passed over (it may lie in a section the deck does not use).
cmDeckInlineResult cmScanLibraries(const std::vector<std::string>& lines);

} // namespace ORV
