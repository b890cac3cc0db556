// W-element table models (RLGC per frequency), parsed from text and through the C function as the
// tabular line model calls it (from text, and from a file), whose outputs are then read whole:
// the frequencies and the four n x n matrices of each.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/wfm.h"

namespace {

void readTable(const char* text, int isFile)
{
    char* model = nullptr;
    int lines = -1, nfreq = -1;
    double* freqs = nullptr;
    double**** sets = nullptr;
    if (!wfmTabOpen(text, &model, &lines, &nfreq, &freqs, &sets, isFile)) {
        if (model || lines != 0 || nfreq != 0 || freqs || sets)
            __builtin_trap();  // a refusal clears every output
        return;
    }
    if (lines < 1 || nfreq < 1 || !freqs || !sets)
        __builtin_trap();
    double sum = model ? double(std::strlen(model)) : 0.0;
    for (int k = 0; k < nfreq; ++k) {
        sum += freqs[k];
        for (int m = 0; m < 4; ++m)
            for (int i = 0; i < lines; ++i)
                for (int j = 0; j < lines; ++j)
                    sum += sets[k][m][i][j];
    }
    (void)sum;
    wfmTabClose();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ORV::TTabReader reader(nullptr);
    try {
        if (!reader.Parse(text, false) && reader.Refusal().empty())
            __builtin_trap();  // a refusal always tells why
    } catch (const std::string&) {
        // a value that does not read, named by its line
        if (reader.Refusal().empty())
            __builtin_trap();
    }
    readTable(text.c_str(), 0);
    readTable(orvfuzz::InputFile("t.tab", data, size).c_str(), 1);
    return 0;
}
