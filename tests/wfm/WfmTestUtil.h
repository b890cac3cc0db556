// Helpers of the waveform-file tests: the shared temporary directory, test data and raw bodies.
#pragma once

#include <initializer_list>
#include <string>

#include "common/TempDir.h"

namespace wfmtest {

using orvtest::ReadFile;
using orvtest::TempDir;

inline std::string DataDir()
{
    return std::string(ORV_SOURCE_DIR) + "/tests/wfm/data/";
}

// Little-endian bytes of doubles, for raw bodies.
inline std::string Doubles(std::initializer_list<double> values)
{
    std::string s;
    for (double v : values)
        s.append(reinterpret_cast<const char*>(&v), 8);
    return s;
}

}  // namespace wfmtest
