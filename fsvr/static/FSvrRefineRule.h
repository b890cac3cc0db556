// The rule by which an excitation's filaments refine: the conductor records that refine and how
// much of their leaves each step splits. fsvrRefine takes it with each step.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

struct InductRefineRule {
    // From the first solve on, a conductor refines too when its net current is at least this share
    // of the excited conductor's.
    static constexpr double kJoinShare = 0.1;
    // Steps 1 to kShareSteps split at least kLeastShare of the refining records' leaves.
    static constexpr double kLeastShare = 0.2;
    static constexpr int32_t kShareSteps = 4;
    // The steps an excitation of several conductors takes at least: the real parts, hence R and
    // above all its off-diagonal entries, converge slowly and not monotonically. A single line,
    // without mutual entries, takes kShareSteps.
    static constexpr int32_t kLeastSteps = 6;

    // 1 for each record whose leaves may split. Empty: every record's, each step splitting the
    // regrid fraction of all leaves.
    std::vector<uint8_t> refining;
    // With refining records: the least share of their leaves the step splits.
    double leastShare = 0.0;

    // The rule of excitation i's first system among the model's records: the excited record, the
    // return (the last record, in loop mode) and, with all, every record refine.
    static InductRefineRule Excitation(int32_t records, int32_t i, bool loop, bool all);
    // The steps the excitation of k conductors takes at least, within its most steps.
    static int32_t LeastSteps(int32_t k, int32_t mostSteps);
    // After the first solve, with the conductor currents of the excitation of conductor i: the
    // conductors carrying at least kJoinShare of its current refine too (every record does where
    // none is named).
    void Join(const std::vector<cxNumber>& current, int32_t i);
    // The rule of refinement step `step` (from 1): its least share.
    const InductRefineRule& AtStep(int32_t step);
    // Whether the leaves of record r may split.
    bool Refines(int32_t r) const { return refining.empty() || refining[r] != 0; }
};

}  // namespace ORV
