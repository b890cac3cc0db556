// The clock arrays a host gives the GetWave blocks of an instance after its AMI_Init: one entry
// per bit the block starts, plus one (foundation/BitGrid.h), the bits laid out at the AMI_Init's
// bit time over its sample interval from the first block on. What the call records read from a
// host's array and write into it stays within these entries.
#pragma once

#include <cstdint>

namespace ORV {

class THostClockArrays {
public:
    // An AMI_Init's sample interval and bit time; the next block is the first.
    void Start(double sampleInterval, double bitTime);
    // The entries of the next block's array, for a block of count samples (1 for a block of
    // none), at most count + 1; the block's samples are counted.
    int Next(int count);

private:
    double mSamplesPerBit = 0.0;
    int64_t mSamples = 0;
};

}  // namespace ORV
