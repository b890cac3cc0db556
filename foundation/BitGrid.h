// The bits of a waveform in samples, as a host lays them out and sizes its clock arrays: bit b
// starts at the first sample at or after b bit times (sample 0 starts bit 0), so a ratio of
// samples per bit that is no whole number gives bits of two lengths, a bit time long on
// average. A host gives each GetWave block one clock-array entry per bit the block starts, plus
// one.
#pragma once

#include <cstdint>

namespace ORV {

class TBitGrid {
public:
    // samplesPerBit: the bit time over the sample interval. A ratio that is not a positive
    // finite number gives a grid on which no bit starts.
    explicit TBitGrid(double samplesPerBit);

    bool Valid() const { return mValid; }
    // The first sample of bit b (b >= 0): b x samplesPerBit rounded up, a product within 8
    // rounding units of a whole number taking that number (a bit that starts on a sample, as
    // every fifth bit does at 33.4 samples per bit; at 1e12 samples a start within 2e-3 samples
    // of one lies on it). INT64_MAX where that lies beyond the counter's range or the grid is
    // not valid.
    int64_t BitStart(int64_t bit) const;
    // The bits that start before sample m (0 for m <= 0): the index of the first bit that
    // starts at or after it.
    int64_t BitsBefore(int64_t sample) const;
    // The bits that start in the samples [before, before + count).
    int64_t BitsStarted(int64_t before, int64_t count) const;

private:
    double mRatio = 0.0;
    bool mValid = false;
};

}  // namespace ORV
