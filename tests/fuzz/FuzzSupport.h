// Shared helpers of the fuzz targets: a private scratch folder (the current directory if wanted), the
// input written to a file for readers that take a path, and the input read as numbers.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/TempDir.h"

namespace orvfuzz {

// A private scratch folder under TMPDIR, made once per process and removed with its content when
// the process exits.
inline const std::string& ScratchDir()
{
    static orvtest::TempDir dir;
    return dir.Path();
}

// Makes the scratch folder the current directory, once per process; returns it.
inline const std::string& EnterScratchDir()
{
    static const bool entered = ::chdir(ScratchDir().c_str()) == 0;
    (void)entered;
    return ScratchDir();
}

// Writes the input to name in the scratch folder and returns its path.
inline std::string InputFile(const std::string& name, const uint8_t* data, std::size_t size)
{
    const std::string path = EnterScratchDir() + "/" + name;
    orvtest::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    return path;
}

// Whether text holds word, ignoring case.
inline bool HoldsWord(const std::string& text, const std::string& word)
{
    if (word.empty() || text.size() < word.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() &&
               std::toupper(static_cast<unsigned char>(text[i + k])) ==
                   std::toupper(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// The input read as doubles: 8 raw bytes each (NaN, infinities and subnormals included); once
// fewer than 8 are left, one byte each as a small integer over tailDivisor; 0 at the end.
struct TByteReader {
    const uint8_t* p;
    std::size_t n;
    double tailDivisor = 16.0;
    double next()
    {
        double v = 0.0;
        if (n >= 8) {
            std::memcpy(&v, p, 8);
            p += 8;
            n -= 8;
        } else if (n > 0) {
            v = double(int8_t(*p)) / tailDivisor;
            ++p;
            --n;
        }
        return v;
    }
};

}  // namespace orvfuzz
