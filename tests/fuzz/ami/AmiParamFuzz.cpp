// The AMI parameter string through the exports: AMI_Init on a small channel, two GetWave
// blocks, AMI_Init again on the handle (the same string, then another), Resolve, Close, and then
// the calls a careless host makes on the closed handle.
// Inputs that would reach outside the scratch folder or start programs are passed over: paths
// (a slash or backslash), the proxy (which runs user commands) and the SPICE stage.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "common/HostClockArray.h"
#include "fuzz/FuzzSupport.h"

namespace {

const long kRows = 256;
const double kDt = 3.125e-12;
const double kBitTime = 100e-12;

bool Refused(const std::string& text)
{
    if (text.find_first_of("/\\") != std::string::npos)
        return true;
    for (const char* word : {"PROXY", "SPICE", "SPC_"})
        if (orvfuzz::HoldsWord(text, word))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvfuzz::EnterScratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (Refused(text))
        return -1;
    orvfuzz::EnterScratchDir();

    // Channel and one aggressor: a smooth pulse of unit area and a weaker copy.
    std::vector<double> impulse(2 * kRows, 0.0);
    for (long i = 0; i < kRows; ++i) {
        const double x = (i - 40.0) / 12.0;
        impulse[i] = std::exp(-x * x) / (12.0 * std::sqrt(M_PI) * kDt);
        impulse[kRows + i] = 0.1 * impulse[i];
    }
    std::vector<char> params(text.begin(), text.end());
    params.push_back('\0');
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    AMI_Init(impulse.data(), kRows, 1, kDt, kBitTime, params.data(), &out, &handle, &msg);
    if (msg)
        (void)std::strlen(msg);
    if (!handle)
        return 0;

    // NRZ bits of a 7-bit PRBS, 32 samples per bit, in blocks of 1 and 1000 samples.
    std::vector<double> wave(1001);
    unsigned lfsr = 0x5Bu;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (i % 32 == 0)
            lfsr = ((lfsr << 1) | (((lfsr >> 6) ^ (lfsr >> 5)) & 1u)) & 0x7Fu;
        wave[i] = (lfsr & 1u) ? 0.5 : -0.5;
    }
    // Each block gets the clock array a host gives it (the bits it starts + 1, at the 32 samples
    // per bit of AMI_Init's arguments), with canaries behind that must stay.
    const long first = 1, rest = long(wave.size()) - 1;
    orvtest::THostClockArray firstClocks(0, first, {32, 1}), restClocks(first, rest, {32, 1});
    AMI_GetWave(wave.data(), first, firstClocks.Data(), &out, handle);
    AMI_GetWave(wave.data() + first, rest, restClocks.Data(), &out, handle);
    if (!firstClocks.CanaryKept() || !restClocks.CanaryKept())
        std::abort();
    // AMI_Init again on the handle: with the same string (the instance's Init again), then with
    // the string less its last character (the instance made anew from it, or refused), a block
    // after each (the first of its Init).
    std::vector<char> other(params.begin(), params.end() - 1);
    other.back() = '\0';
    for (char* again : {params.data(), other.data()}) {
        AMI_Init(impulse.data(), kRows, 1, kDt, kBitTime, again, &out, &handle, &msg);
        if (msg)
            (void)std::strlen(msg);
        orvtest::THostClockArray againClocks(0, 100, {32, 1});
        AMI_GetWave(wave.data(), 100, againClocks.Data(), &out, handle);
        if (!againClocks.CanaryKept())
            std::abort();
    }
    AMI_Resolve(kBitTime, params.data(), &out);
    AMI_Resolve_Close(out);
    AMI_Close(handle);

    // A closed handle is no instance any more.
    orvtest::THostClockArray closedClocks(0, long(wave.size()), {32, 1});
    AMI_GetWave(wave.data(), long(wave.size()), closedClocks.Data(), &out, handle);
    AMI_Close(handle);
    if (!closedClocks.CanaryKept())
        std::abort();
    return 0;
}
