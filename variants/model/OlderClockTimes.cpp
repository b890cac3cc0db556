#include "variants/model/OlderClockTimes.h"

#include <climits>
#include <cmath>

namespace ORV {

namespace {

// Samples per bit, at least 1; times that are no positive numbers, or a ratio beyond the
// counter's range, give one bit longer than any block.
long long SamplesPerBit(double dt, double bitTime)
{
    if (!(dt > 0.0) || !(bitTime > 0.0))
        return LLONG_MAX;
    const double ratio = bitTime / dt;
    if (ratio < 0.5)
        return 1;
    if (!(ratio < 9.0e18))
        return LLONG_MAX;
    return std::llround(ratio);
}

}  // namespace

void gOlderClockTimes(double* clockTimes, int count, double dt, double bitTime,
                      TOlderClock& clock)
{
    if (!clockTimes || count <= 0)
        return;
    const long long spb = SamplesPerBit(dt, bitTime);
    const long long into = clock.samples % spb;
    long long i = into == 0 ? 0 : spb - into;
    int k = 0;
    for (; i < count; i += spb) {
        clockTimes[k++] = (double(i) - 0.5) * dt + clock.time;
        if (spb > LLONG_MAX - i)
            break;
    }
    clockTimes[k] = -1.0;
    clock.time += double(count) * dt;
    clock.samples = clock.samples > LLONG_MAX - count ? 0 : clock.samples + count;
}

}  // namespace ORV
