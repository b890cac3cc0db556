#include "foundation/BitGrid.h"

#include <cfloat>
#include <cmath>

namespace ORV {

namespace {

// Samples the counters hold: products at or beyond it are out of range.
const double COUNTER_RANGE = 9.0e18;

}  // namespace

TBitGrid::TBitGrid(double samplesPerBit)
    : mRatio(samplesPerBit), mValid(std::isfinite(samplesPerBit) && samplesPerBit > 0.0)
{
}

int64_t TBitGrid::BitStart(int64_t bit) const
{
    if (!mValid)
        return INT64_MAX;
    if (bit <= 0)
        return 0;
    const double x = double(bit) * mRatio;
    if (!(x < COUNTER_RANGE))
        return INT64_MAX;
    // The ratio (a host's bit time over its sample interval) and the product carry up to 1.5
    // rounding units of x: a start within 8 of a whole sample lies on it.
    const double nearest = std::nearbyint(x);
    if (std::fabs(x - nearest) <= 8.0 * DBL_EPSILON * std::fmax(1.0, x))
        return int64_t(nearest);
    return int64_t(std::ceil(x));
}

int64_t TBitGrid::BitsBefore(int64_t sample) const
{
    if (!mValid || sample <= 0)
        return 0;
    // The last bit b with BitStart(b) <= sample - 1, from an estimate that is off by a
    // rounding at most.
    const int64_t last = sample - 1;
    // Beyond cap the starts lie beyond the counter's range.
    const double cap = std::fmin(COUNTER_RANGE, std::floor(COUNTER_RANGE / mRatio));
    int64_t b = int64_t(std::fmin(std::floor(double(last) / mRatio), cap));
    while (b > 0 && BitStart(b) > last)
        --b;
    while (b < int64_t(COUNTER_RANGE) && BitStart(b + 1) <= last)
        ++b;
    return b + 1;
}

int64_t TBitGrid::BitsStarted(int64_t before, int64_t count) const
{
    if (count <= 0)
        return 0;
    const int64_t end = before > INT64_MAX - count ? INT64_MAX : before + count;
    return BitsBefore(end) - BitsBefore(before);
}

}  // namespace ORV
