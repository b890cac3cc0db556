/*
 * Chooses which records may split in an excitation and how much each step splits at least:
 * Excitation sets the flags, Join adds to them after the first solve, and AtStep adjusts the share
 * per step.
 */
#include "fsvr/static/FSvrRefineRule.h"

#include <algorithm>
#include <cmath>

namespace ORV {

InductRefineRule InductRefineRule::Excitation(int32_t records, int32_t i, bool loop, bool all)
{
    InductRefineRule rule;
    rule.refining.assign(static_cast<std::size_t>(records), all ? 1 : 0);
    rule.refining[i] = 1;
    if (loop) rule.refining[records - 1] = 1;
    return rule;
}

int32_t InductRefineRule::LeastSteps(int32_t k, int32_t mostSteps)
{
    // The cap wins over the minimum: two conductors with mostSteps 3 take min(3, 6) = 3 steps.
    return std::min(mostSteps, k > 1 ? kLeastSteps : kShareSteps);
}

void InductRefineRule::Join(const std::vector<cxNumber>& current, int32_t i)
{
    // An empty list already lets every record split, and refining[c] below would write past its
    // end.
    if (refining.empty()) return;
    const int32_t k = static_cast<int32_t>(current.size());
    for (int32_t c = 0; c < k; ++c)
        if (std::abs(current[c]) >= kJoinShare * std::abs(current[i])) refining[c] = 1;
}

const InductRefineRule& InductRefineRule::AtStep(int32_t step)
{
    leastShare = step <= kShareSteps ? kLeastShare : 0.0;
    return *this;
}

}  // namespace ORV
