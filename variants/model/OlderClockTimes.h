// The clock times that the older build's model writes after its chain has treated a block.
#pragma once

namespace ORV {

// The running clock of one model: the time t of the next block's first sample and the count of
// samples treated before it.
struct TOlderClock {
    double time = 0.0;
    long long samples = 0;
};

// One clock time per bit, at the rate a host sizes its clock array by: clockTimes[k] =
// (i - 0.5) dt + t for every sample i of the block that starts a bit (the bits start every
// spb = bitTime / dt, rounded, samples, counted from the first block's first sample: every
// i = 0, spb, 2 spb, ... when the blocks are whole bits), then -1 behind the last one: at most
// ceil(count / spb) + 1 entries. Then t grows by count dt. A block of no samples writes nothing.
void gOlderClockTimes(double* clockTimes, int count, double dt, double bitTime,
                      TOlderClock& clock);

}  // namespace ORV
