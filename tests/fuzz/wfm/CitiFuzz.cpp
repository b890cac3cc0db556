// CITIfile S-parameter data.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/citi/TCTReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("s.cti", data, size);
    try {
        ORV::TCTReader reader(nullptr);
        reader.Read(path);
    } catch (const std::string&) {
        // a number that does not read
    }
    return 0;
}
