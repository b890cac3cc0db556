#include "foundation/GslErrorGuard.h"

#include <gsl/gsl_errno.h>

#include <mutex>

namespace ORV {

namespace {

std::mutex gGuardLock;
// Guards alive in the process, and the host's handler while there are any.
long gGuards = 0;
gsl_error_handler_t* gHostHandler = nullptr;

}  // namespace

TGslErrorGuard::TGslErrorGuard()
{
    std::lock_guard<std::mutex> lock(gGuardLock);
    if (gGuards++ == 0)
        gHostHandler = gsl_set_error_handler_off();
}

TGslErrorGuard::~TGslErrorGuard()
{
    std::lock_guard<std::mutex> lock(gGuardLock);
    if (--gGuards == 0) {
        gsl_set_error_handler(gHostHandler);
        gHostHandler = nullptr;
    }
}

}  // namespace ORV
