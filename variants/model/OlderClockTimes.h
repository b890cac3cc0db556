// The clock times that the older build's model writes after its chain has treated a block, in
// place of what the stages wrote (the full build writes -1 at entry 0 before the chain and leaves
// the clock times to its stages).
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_MODEL_CLOCK_TIMES = OLDER_BUILD;

// The running clock of one model: the time t of the next block's first sample and the count of
// samples treated before it, both from the last AMI_Init.
struct TOlderClock {
    double time = 0.0;
    long long samples = 0;
};

// One clock time per bit, on the grid a host lays its bits on (foundation/BitGrid.h, at
// bitTime / dt samples per bit, counted from the first block's first sample):
// clockTimes[k] = (i - 0.5) dt + t for every sample i of the block that starts a bit, then -1
// behind the last one: the bits the block starts + 1 entries. Then t grows by count dt. A block
// of no samples writes nothing.
void gOlderClockTimes(double* clockTimes, int count, double dt, double bitTime,
                      TOlderClock& clock);

}  // namespace ORV
