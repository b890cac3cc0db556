#include "ami/model/THostClockArrays.h"

#include <algorithm>
#include <climits>

#include "foundation/BitGrid.h"

namespace ORV {

void THostClockArrays::Start(double sampleInterval, double bitTime)
{
    // A ratio that is no positive finite number gives a grid on which no bit starts.
    mSamplesPerBit = bitTime / sampleInterval;
    mSamples = 0;
}

int THostClockArrays::Next(int count)
{
    const int64_t n = std::max(count, 0);
    const int64_t bits = TBitGrid(mSamplesPerBit).BitsStarted(mSamples, n);
    mSamples = mSamples > INT64_MAX - n ? INT64_MAX : mSamples + n;
    return int(std::min<int64_t>(std::min(bits, n) + 1, INT_MAX));
}

}  // namespace ORV
