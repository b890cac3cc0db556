// Binary transient and AC result files.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/tr0/TTr0Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("w.tr0", data, size);
    try {
        ORV::TTr0Reader reader(nullptr);
        reader.Read(path);
    } catch (const std::string&) {
        // a field that does not read
    }
    return 0;
}
