// The input history of a SPICE stage: the last samples it was given, simulated again ahead of a
// block when a run cannot go on from the last one.
#pragma once

#include <cstddef>
#include <vector>

namespace ORV {

class TSpiceHistory {
public:
    // Keeps the last keep samples of the history followed by the block; none when keep is 0.
    void Keep(const double* x, int n, std::size_t keep);
    void Clear() { mSamples.clear(); }
    std::size_t Size() const { return mSamples.size(); }
    // The history followed by the block.
    std::vector<double> FollowedBy(const double* x, int n) const;

private:
    std::vector<double> mSamples;
};

} // namespace ORV
