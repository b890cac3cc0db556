/*
 * Counts the guards alive under one process-wide lock, so that only the step from zero to one
 * saves the host's GSL handler and only the step back to zero restores it.
 */
#include "foundation/GslErrorGuard.h"

#include <gsl/gsl_errno.h>

#include <mutex>

#include "foundation/process/TFoundationRecord.h"

namespace ORV {

TGslErrorGuard::TGslErrorGuard()
{
    TFoundationRecord& r = gFoundationRecord();
    std::lock_guard<std::mutex> lock(r.gslLock);
    if (r.gslGuards++ == 0)
        r.gslHostHandler = gsl_set_error_handler_off();
}

TGslErrorGuard::~TGslErrorGuard()
{
    TFoundationRecord& r = gFoundationRecord();
    std::lock_guard<std::mutex> lock(r.gslLock);
    if (--r.gslGuards == 0) {
        gsl_set_error_handler(r.gslHostHandler);
        r.gslHostHandler = nullptr;
    }
}

}  // namespace ORV
