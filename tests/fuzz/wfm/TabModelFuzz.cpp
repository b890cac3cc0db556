// W-element table models (RLGC per frequency), parsed from text and through the C functions.
#include <cstdint>
#include <string>

#include "wfm/tab/TTabReader.h"
#include "wfm/wfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ORV::TTabReader reader(nullptr);
        reader.Parse(text, false);
    } catch (const std::string&) {
        // a value that does not read
    }
    char* model = nullptr;
    int lines = 0, nfreq = 0;
    double* freqs = nullptr;
    double**** sets = nullptr;
    if (wfmTabOpen(text.c_str(), &model, &lines, &nfreq, &freqs, &sets, 0))
        wfmTabClose();
    return 0;
}
