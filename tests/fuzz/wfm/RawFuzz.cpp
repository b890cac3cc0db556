// SPICE raw files: every plot through the reader, then the C functions' column access as a host
// calls it: the first byte gives the host's names (0 to 4 column name prefixes, the empty prefix
// among them, which takes any column) and whether it asks for imaginary parts; the arrays it hands
// over hold exactly 1 + 2 * names entries with a canary behind, and every column handed back is
// read to its point count. The rest is the file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/wfm.h"

namespace {

// Reads every value of the columns filled; traps when the canary is gone or a count is wrong.
void readColumns(orvfuzz::TCanaryArray<double*>& arrays, int filled, int points)
{
    if (!arrays.Intact() || filled > int(arrays.Size()) || points < 0)
        __builtin_trap();
    double sum = 0.0;
    for (int c = 0; c < filled; ++c)
        if (const double* column = arrays.Data()[c])
            for (int k = 0; k < points; ++k)
                sum += column[k];
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int nnames = data[0] % 5;
    const int withImag = (data[0] >> 3) & 1;
    const std::string path = orvfuzz::InputFile("w.raw", data + 1, size - 1);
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
        char v1[] = "v(1)", empty[] = "", time[] = "time", i1[] = "i(";
        char* all[] = {v1, empty, time, i1};
        std::vector<char*> names(all, all + nnames);
        for (int readNext = 0; readNext < 3; ++readNext) {
            orvfuzz::TCanaryArray<double*> arrays(std::size_t(1 + 2 * nnames), reinterpret_cast<double*>(0x5A5A5A5A));
            int points = -1;
            const int filled = wfmRawGetColumns(arrays.Data(), &points, withImag, nnames, names.data(), readNext);
            if (filled < 0)
                break;
            readColumns(arrays, filled, points);
        }
        wfmRawClose();
    }
    return 0;
}
