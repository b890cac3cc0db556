// Pattern texts, pattern files and PRBS requests of the pattern voltage source, and the waveform
// built from what they give. Input: one byte selecting the kind (0 text, 1 file content, 2 what
// follows "PRBS", 3 the text as the pattern setting, a bit text or the name of a file in a scratch
// folder holding a pattern file "p", a folder "d" and a FIFO "f"), four bytes of waveform
// settings, then the text.

#include "fuzz/FuzzSupport.h"
#include "cmlib/devices/vptn/vpsPattern.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A scratch file for pattern file contents (in the scratch folder, removed at exit).
const std::string& scratchFile()
{
    static const std::string path = orvfuzz::ScratchDir() + "/pattern";
    return path;
}

// A folder of its own with a pattern file, a folder and a FIFO in it (removed at exit).
const std::string& scratchFolder()
{
    static const std::string path = [] {
        const std::string dir = orvfuzz::ScratchDir() + "/dir";
        if (mkdir(dir.c_str(), 0700) != 0)
            return std::string();
        if (std::FILE* f = std::fopen((dir + "/p").c_str(), "wb")) {
            std::fputs("1100\n", f);
            std::fclose(f);
        }
        mkdir((dir + "/d").c_str(), 0700);
        mkfifo((dir + "/f").c_str(), 0600);
        return dir;
    }();
    return path;
}

// The pattern setting text read with the scratch folder as the current folder (restored after).
ORV::vpsStatus bitTextInScratch(const std::string& text, std::string& bits, std::string& cause)
{
    char here[4096];
    if (scratchFolder().empty() || !getcwd(here, sizeof here) || chdir(scratchFolder().c_str()) != 0)
        return ORV::VPS_EMPTY;
    const ORV::vpsStatus status = ORV::vpsBitText(text, 7, bits, &cause);
    if (chdir(here) != 0)
        std::abort();
    return status;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int kind = data[0] % 4;
    const double bitTime = 1e-12 * (1 + data[1]);
    const double rise = bitTime * (data[2] % 17) / 16.0;
    const double fall = bitTime * (data[3] % 17) / 16.0;
    const long long repeats = data[4] % 5;
    const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5);

    std::string bits;
    ORV::vpsStatus status = ORV::VPS_OK;
    if (kind == 0) {
        status = ORV::vpsExpandText(text, false, bits);
    } else if (kind == 1) {
        std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        status = ORV::vpsBitText(scratchFile(), 7, bits);
    } else if (kind == 3) {
        // Names stay inside the scratch folder; a PRBS request is kind 2's.
        if (text.empty() || text[0] == '/' || text.find("..") != std::string::npos ||
            text.find('\0') != std::string::npos || ORV::vpsIsPrbs(text))
            return 0;
        std::string cause;
        status = bitTextInScratch(text, bits, cause);
        check(status != ORV::VPS_UNREADABLE || !cause.empty());
    } else {
        int order = 0;
        long long length = 0;
        if (!ORV::vpsParsePrbs(text, order, length) || length > (1 << 20))
            return 0;
        status = ORV::vpsBitText("PRBS" + text, 7, bits);
        check(status == ORV::VPS_OK && bits.size() == size_t(length));
    }
    if (status != ORV::VPS_OK)
        return 0;
    check(!bits.empty() && bits.find_first_not_of("01") == std::string::npos);

    ORV::vpsWave wave(bits, repeats, 1.5, bitTime, rise, fall, (data[4] & 0x80) ? 3 * bitTime : 0.0);
    const double end = wave.Time(wave.PointCount() - 2);
    check(wave.PointCount() == 2 + 2 * int64_t(bits.size()) * (repeats + 1) + ((data[4] & 0x80) ? 1 : 0));
    for (size_t i = 0; i < 64 && i < size; ++i) {
        const double t = end * double(data[i]) / 200.0;
        double next = 0.0;
        const double v = wave.Evaluate(t, next);
        check(v >= 0.0 && v <= 1.5 && std::isfinite(v));
        check(next < 0.0 || next > t);
    }
    return 0;
}
