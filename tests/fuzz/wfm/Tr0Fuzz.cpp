// Binary transient and AC result files, read as the SPICE stage reads them: the axis and every
// column to the point count; a refusal always tells why.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/tr0/TTr0Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("w.tr0", data, size);
    ORV::TTr0Reader reader(nullptr);
    if (!reader.Read(path)) {
        if (reader.Refusal().empty())
            __builtin_trap();
        return 0;
    }
    const int points = reader.PointCount();
    if (points < 1 || reader.ItemCount() < 1)
        __builtin_trap();
    for (int c = -1; c < reader.ItemCount(); ++c) {
        const double* column = c < 0 ? reader.XData() : reader.Data(c);
        for (int k = 0; column && k < points; ++k)
            if (!std::isfinite(column[k]))
                __builtin_trap();  // only finite values are read
    }
    return 0;
}
