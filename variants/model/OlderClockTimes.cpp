/*
 * Writes one block's clock times by walking the bit grid from the block's first sample, then
 * advances the running clock so that the next block carries on from there.
 */
#include "variants/model/OlderClockTimes.h"

#include <climits>
#include <cstdint>

#include "foundation/BitGrid.h"

namespace ORV {

void gOlderClockTimes(double* clockTimes, int count, double dt, double bitTime,
                      TOlderClock& clock)
{
    if (!clockTimes || count <= 0)
        return;
    const TBitGrid grid(dt > 0.0 ? bitTime / dt : 0.0);
    const int64_t first = clock.samples;
    // Held at INT64_MAX, because a signed sum must not overflow.
    const int64_t end = first > INT64_MAX - count ? INT64_MAX : first + count;
    int k = 0;
    for (int64_t b = grid.BitsBefore(first);; ++b) {
        const int64_t start = grid.BitStart(b);
        if (start >= end)
            break;
        // At 32 samples per bit, a block from sample 100 first meets the bit at sample 128: 27.5
        // dt + clock.time.
        clockTimes[k++] = (double(start - first) - 0.5) * dt + clock.time;
    }
    clockTimes[k] = -1.0;
    clock.time += double(count) * dt;
    clock.samples = clock.samples > LLONG_MAX - count ? 0 : clock.samples + count;
}

}  // namespace ORV
