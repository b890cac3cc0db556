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
    // The ratio and the product each carry a rounding: a start within 16 units of a whole
    // sample lies on it.
    const double nearest = std::nearbyint(x);
    if (std::fabs(x - nearest) <= 16.0 * DBL_EPSILON * std::fmax(1.0, x))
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
    const double estimate = std::floor(double(last) / mRatio);
    int64_t b = estimate < COUNTER_RANGE ? int64_t(estimate) : int64_t(COUNTER_RANGE);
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
