// Fuzz target of the text-line readers: arbitrary bytes (0xFF, NUL, CR, "#" anywhere, lines of
// any length) read through small and large buffers.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fsvr/mesh/PlanarGeom.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) return 0;
    const std::size_t sizes[] = {1, 2, 16, 256};
    char buf[256];
    for (int i = 0; i < 4096; ++i) {
        const std::size_t n = sizes[i % 4];
        const int got = (i % 3 == 0) ? readLine(f, buf, n) : readDataLine(f, buf, n);
        if (got < 0) break;
        if (static_cast<std::size_t>(got) >= n) __builtin_trap();
    }
    std::fclose(f);
    return 0;
}
