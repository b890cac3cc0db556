// orv_expand: rewrites the short instance cards (ATX/AWX/ASX/ABX/APX) of a SPICE deck into the
// full connection lists of the library's devices, so that a stand-alone simulator that loads
// the library with "codemodel" can read the deck. Cards too long for that simulator's parser
// are written as they are, with a warning on standard error.
//
//   orv_expand <deck> [<output>]     (output "-" or none: standard output)

#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/expand/cmCardTable.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: orv_expand <deck> [<output>]\n"
                 "Expands ATX/AWX/ASX/ABX/APX short cards (includes are read into the deck).\n";
    return 2;
}

std::string dirOf(const std::string& path)
{
    size_t i = path.find_last_of('/');
    return i == std::string::npos ? std::string("./") : path.substr(0, i + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return usage();
    std::string input = argv[1];
    if (input == "-h" || input == "--help")
        return usage();
    std::vector<std::string> lines;
    if (!ORV::cmReadDeckLines(input, lines)) {
        std::cerr << "orv_expand: cannot read " << input << "\n";
        return 1;
    }
    ORV::cmDeckExpandResult r = ORV::cmExpandDeck(lines, dirOf(input));
    if (!r.ok) {
        std::cerr << "orv_expand: " << r.error << "\n";
        return 1;
    }
    for (const ORV::cmLongCard& card : ORV::cmLongCards(lines))
        std::cerr << "orv_expand: warning: " << ORV::cmLongCardText(card)
                  << " (ngspice 39.3 writes past it into its own data)\n";
    std::ofstream file;
    std::ostream* out = &std::cout;
    if (argc == 3 && std::string(argv[2]) != "-") {
        file.open(argv[2], std::ios::binary | std::ios::trunc);
        if (!file) {
            std::cerr << "orv_expand: cannot write " << argv[2] << "\n";
            return 1;
        }
        out = &file;
    }
    for (const std::string& l : lines)
        *out << l << '\n';
    out->flush();
    if (!*out) {
        std::cerr << "orv_expand: write failed\n";
        return 1;
    }
    return 0;
}
