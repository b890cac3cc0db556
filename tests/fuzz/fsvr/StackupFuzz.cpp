// Stack-up files (".fsv") through loading, placement, the checks of their values and the solver
// input they stand for, which is parsed back and checked by the input language.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fsvr/stackup/TStackup.h"
#include "fsvr/stub/FSvrParsedInput.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("input.fsv", data, size);
    std::vector<std::string> lines;
    try {
        TStackup stackup(path);
        if (!stackup.WriteSolverInput(lines)) return 0;
    } catch (const std::string&) {
        return 0;  // a value that does not read, thrown by a step the checks do not precede
    }
    orvtest::ParsedInput parsed;
    parsed.ApplyQuietly(lines);
    return 0;
}
