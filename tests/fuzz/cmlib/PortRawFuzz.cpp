// The extraction port's conversion of a raw file into a Touchstone file, on any file content.
// Input: one byte with the port count (1 to 3), then the raw file.

#include "cmlib/devices/port/portTouchstone.h"
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int n = 1 + data[0] % 3;
    const std::string raw = orvfuzz::ScratchDir() + "/run.raw";
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    std::vector<ORV::portProbe> ports;
    for (int i = 1; i <= n; ++i)
        ports.push_back({"P" + std::to_string(i), "v(s" + std::to_string(i) + ")",
                         "v(p" + std::to_string(i) + ")", 50.0});
    std::FILE* out = std::fopen("/dev/null", "w");
    const bool written = ORV::portConvert(raw, ports, out, 0);
    if (out)
        std::fclose(out);
    const std::string touchstone = ORV::portOutputPath(raw, n);
    if (written != (access(touchstone.c_str(), F_OK) == 0))
        std::abort();
    std::remove(touchstone.c_str());
    return 0;
}
