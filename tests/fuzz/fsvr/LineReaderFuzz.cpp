// Fuzz target of the text-line readers: arbitrary bytes (0xFF, NUL, CR, "#" anywhere, lines of
// any length) read through buffers of 1 to 256 bytes, each exactly as large as the caller says,
// with a canary behind it.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fsvr/mesh/PlanarGeom.h"
#include "fuzz/FuzzSupport.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) return 0;
    // the first byte adds a size of its own to the usual ones
    const std::size_t sizes[] = {1, 2, 16, 256, std::size_t(1 + data[0])};
    for (int i = 0; i < 4096; ++i) {
        const std::size_t n = sizes[i % 5];
        orvfuzz::TCanaryArray<char> buf(n, '\xA5');
        const int got = (i % 3 == 0) ? readLine(f, buf.Data(), n) : readDataLine(f, buf.Data(), n);
        if (!buf.Intact()) __builtin_trap();
        if (got < 0) break;
        if (static_cast<std::size_t>(got) >= n || buf.Data()[got] != '\0') __builtin_trap();
    }
    std::fclose(f);
    return 0;
}
