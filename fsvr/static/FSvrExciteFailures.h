// The failures of a sweep's excitations: the result code of each and what the lowest failing one
// threw, for the job's cause.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrInductJob.h"

namespace ORV {

class TFSvrExciteFailures {
public:
    explicit TFSvrExciteFailures(int32_t excitations)
        : mCodes(static_cast<std::size_t>(excitations), 0), mLowest(excitations)
    {
    }

    // Runs excitation i, f() giving its result code; a code other than 0 or an exception fails it.
    // Safe to call from several threads for different excitations.
    template <class F>
    void Run(int32_t i, F&& f)
    {
        if (!mFailure.Run("excitation", i, [&] { mCodes[i] = f(); }) || mCodes[i] != 0) FailedAt(i);
    }
    // True once an excitation failed.
    bool Any() const { return mLowest.load() < static_cast<int32_t>(mCodes.size()); }
    // True when an excitation below i failed: i need not run (its result would not be reported).
    bool After(int32_t i) const { return i > mLowest.load(); }
    // After the excitations, once: the code of the lowest failing one (0 when none failed), with
    // the job's cause naming it when it threw.
    int32_t Report(InductJob* job) const;

private:
    void FailedAt(int32_t i);

    TFSvrWorkerFailure mFailure;
    std::vector<int32_t> mCodes;
    std::atomic<int32_t> mLowest;
};

}  // namespace ORV
