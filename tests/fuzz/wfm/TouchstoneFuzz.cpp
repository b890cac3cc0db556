// Touchstone files, read by the reader and through the C functions. The first byte picks the
// port count of the file name (.s1p to .s4p, or no count in the name); the rest is the file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/wfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    const int ports = data[0] % 5;
    const std::string name = ports ? "n.s" + std::to_string(ports) + "p" : "n.ts";
    const std::string path = orvfuzz::InputFile(name, data + 1, size - 1);
    ORV::TTSReader reader(nullptr);
    try {
        if (reader.Read(path))
            for (int k = 0; k < reader.PointCount(); ++k)
                reader.MatrixAt(reader.XData()[k], true);
        else if (reader.Refusal().empty())
            __builtin_trap();  // a refusal always tells why
    } catch (const std::string& text) {
        // a number that does not read, named with its file and line
        if (text.empty() || text != reader.Refusal())
            __builtin_trap();
    }
    // As a host reads the C function's outputs: every frequency, impedance and pair of the copy.
    char* model = nullptr;
    int nport = -1, nfreq = -1;
    double* refZ = nullptr;
    double* freqs = nullptr;
    double**** mats = nullptr;
    if (wfmTsOpen(path.c_str(), &model, &nport, &refZ, &nfreq, &freqs, &mats)) {
        if (nport < 1 || nfreq < 1 || !refZ || !freqs || !mats)
            __builtin_trap();
        double sum = model ? double(std::strlen(model)) : 0.0;
        for (int i = 0; i < nport; ++i)
            sum += refZ[i];
        for (int k = 0; k < nfreq; ++k) {
            if (!std::isfinite(freqs[k]) || (k > 0 && freqs[k] < freqs[k - 1]))
                __builtin_trap();  // frequencies in Hz, finite and not going down
            for (int i = 0; i < nport; ++i)
                for (int j = 0; j < nport; ++j)
                    if (!std::isfinite(mats[k][i][j][0]) || !std::isfinite(mats[k][i][j][1]))
                        __builtin_trap();
        }
        (void)sum;
        wfmTsClose(&mats);
        if (mats)
            __builtin_trap();
    } else if (nport != 0 || nfreq != 0 || model || refZ || freqs || mats) {
        __builtin_trap();  // a refusal clears every output
    }
    return 0;
}
