// Deck reading as the embedded simulator's runner does it: include files inlined, library files
// scanned, short cards expanded, code-model cards measured against the simulator's card table.
// The input is a deck and up to four files it may name, parted by lines "%%": a.sub, b.inc and
// c.lib beside the deck, sub/d.inc in a folder below it. Whatever
// the input, a deck read without a reported command card holds no command card, and no include
// card is left in it.

#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/expand/cmCardTable.h"
#include "cmlib/expand/cmDeckInclude.h"

#include "fuzz/FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& scratch()
{
    const std::string& dir = orvfuzz::ScratchDir();
    static const bool ready = ::mkdir((dir + "/deck").c_str(), 0755) == 0 &&
                              ::mkdir((dir + "/deck/sub").c_str(), 0755) == 0 && ::chdir(dir.c_str()) == 0;
    if (!ready)
        std::abort();
    return dir;
}

bool isInclude(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t\r\n\f\v");
    if (i == std::string::npos || line.size() < i + 4)
        return false;
    std::string head = line.substr(i, 4);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return head == ".inc";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = scratch();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("\n%%\n", start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos || parts.size() == 5)
            break;
        start = at + 4;
    }
    const char* names[] = {"deck/a.sub", "deck/b.inc", "deck/c.lib", "deck/sub/d.inc"};
    for (size_t k = 0; k < 4; ++k)
        orvtest::WriteFile(dir + "/" + names[k], k + 1 < parts.size() ? parts[k + 1] : std::string());
    orvtest::WriteFile(dir + "/deck/deck.sp", parts[0]);

    std::vector<std::string> lines;
    if (!ORV::cmReadDeckLines(dir + "/deck/deck.sp", lines) || lines.empty())
        return 0;
    ORV::cmDeckInlineResult read = ORV::cmInlineIncludes(lines, dir + "/deck/", "deck.sp");
    if (!read.ok)
        return 0;
    ORV::cmDeckInlineResult libraries = ORV::cmScanLibraries(lines);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (read.commandAt.empty() && ORV::cmIsCommandCard(lines[i]))
            std::abort();  // a command card got through unreported
        if (isInclude(lines[i]))
            std::abort();  // an include card left for the simulator
    }
    if (libraries.ok)
        ORV::cmExpandCards(lines);
    for (const ORV::cmLongCard& card : ORV::cmLongCards(lines, libraries.libraries))
        if (card.entries <= ORV::kCardTableEntries || card.instance.empty())
            std::abort();  // a card within the table reported as over it
    return 0;
}
