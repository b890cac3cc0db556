/*
 * Keeps a sliding window of input samples for priming a new run.
 */
#include "cmlib/spice/TSpiceHistory.h"

namespace ORV {

void TSpiceHistory::Keep(const double* x, int n, std::size_t keep)
{
    if (keep == 0) {
        mSamples.clear();
        return;
    }
    mSamples.insert(mSamples.end(), x, x + n);
    // With keep 4, a history of 3 and a block of 2 drop the oldest sample.
    if (mSamples.size() > keep)
        mSamples.erase(mSamples.begin(), mSamples.end() - std::ptrdiff_t(keep));
}

std::vector<double> TSpiceHistory::FollowedBy(const double* x, int n) const
{
    std::vector<double> input(mSamples);
    input.insert(input.end(), x, x + n);
    return input;
}

} // namespace ORV
