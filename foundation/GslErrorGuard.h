// GSL's default error handler aborts the process, and the handler is process-wide state that the
// host may have set for itself. Every entry of the library that reaches GSL holds this guard: the
// handler is off (GSL functions return their error codes, which the callers check) while the
// guard lives, and the host's handler is back in place afterwards.
#pragma once

#include <gsl/gsl_errno.h>

namespace ORV {

class TGslErrorGuard {
public:
    TGslErrorGuard() : mHostHandler(gsl_set_error_handler_off()) {}
    ~TGslErrorGuard() { gsl_set_error_handler(mHostHandler); }
    TGslErrorGuard(const TGslErrorGuard&) = delete;
    TGslErrorGuard& operator=(const TGslErrorGuard&) = delete;

private:
    gsl_error_handler_t* mHostHandler;
};

}  // namespace ORV
