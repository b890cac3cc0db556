// The layout of the raw file a continuing embedded run writes (variables and first point), on
// any file content.

#include "cmlib/runner/cmSpiceStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    size_t body = 0;
    if (ORV::cmStreamRawLayout(text, names, body) && body > size)
        std::abort();
    return 0;
}
