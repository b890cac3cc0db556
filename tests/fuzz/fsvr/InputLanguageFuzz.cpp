// Solver input texts through the input language into fresh records, and its checks of them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fsvr/stub/FSvrParsedInput.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvtest::ParsedInput parsed;
    parsed.ApplyQuietly(orvtest::TrimmedLines(std::string(reinterpret_cast<const char*>(data), size)));
    // Every text the parse filled is ended within its record.
    for (const FSvrConductor* c : parsed.conductors)
        if (!std::memchr(c->shape, 0, sizeof c->shape) || !std::memchr(c->layer, 0, sizeof c->layer))
            std::abort();
    if (!std::memchr(parsed.settings.modelName, 0, sizeof parsed.settings.modelName)) std::abort();
    return 0;
}
