// SPICE raw files: every plot through the reader, then the C functions' column access.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/wfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("w.raw", data, size);
    ORV::TRawReader reader(nullptr);
    try {
        bool more = reader.Read(path);
        // a refusal always tells why
        if (!more && reader.Refusal().empty())
            __builtin_trap();
        for (int plots = 0; more && !reader.IsLastPlot() && plots < 64; ++plots) {
            more = reader.ReadNext();
            if (!more && reader.Refusal().empty())
                __builtin_trap();
        }
    } catch (const std::string& text) {
        // a count that does not read, named with its file and line
        if (text.empty() || text != reader.Refusal())
            __builtin_trap();
    }
    if (wfmRawOpen(path.c_str())) {
        char v1[] = "v(1)", v2[] = "v(out)", t[] = "time";
        char* names[] = {v1, v2, t};
        std::vector<double*> arrays(1 + 2 * 3, nullptr);
        int points = 0;
        for (int readNext = 0; readNext < 3; ++readNext)
            if (wfmRawGetColumns(arrays.data(), &points, 1, 3, names, readNext ? 1 : 0) < 0)
                break;
        wfmRawClose();
    }
    return 0;
}
