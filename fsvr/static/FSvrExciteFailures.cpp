/*
 * Keeps the lowest failing excitation as an atomic minimum that starts at the excitation count,
 * and turns it into the sweep's result code and cause.
 */
#include "fsvr/static/FSvrExciteFailures.h"

#include <string>

namespace ORV {

void TFSvrExciteFailures::FailedAt(int32_t i)
{
    int32_t seen = mLowest.load();
    // A failed exchange reloads seen, so a lower index stored meanwhile stays.
    while (i < seen && !mLowest.compare_exchange_weak(seen, i)) {
    }
}

int32_t TFSvrExciteFailures::Report(InductJob* job) const
{
    const int32_t first = mLowest.load();
    if (first >= static_cast<int32_t>(mCodes.size())) return 0;
    std::string cause;
    const int32_t code = mFailure.Failed() && mFailure.Item() == first ? mFailure.Code(&cause) : mCodes[first];
    if (!cause.empty())
        job->cause = "Failure in INDUCT (excitation of conductor " + std::to_string(first + 1) + "): " + cause;
    return code;
}

}  // namespace ORV
