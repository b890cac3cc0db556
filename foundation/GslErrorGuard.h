// GSL's default error handler aborts the process, and the handler is process-wide state that the
// host may have set for itself. Every entry of the library that reaches GSL holds this guard: the
// handler is off (GSL functions return their error codes, which the callers check) while the
// guard lives, and the host's handler is back in place afterwards. Guards of several threads
// (and nested ones), in every copy of the library in the process, share one count (kept in
// foundation/process/TFoundationRecord.h): the first to come switches the handler off and keeps
// the host's, the last to leave puts it back, so no call of any copy ever runs with the host's
// handler, whatever the other threads and copies do meanwhile.
#pragma once

namespace ORV {

class TGslErrorGuard {
public:
    TGslErrorGuard();
    ~TGslErrorGuard();
    TGslErrorGuard(const TGslErrorGuard&) = delete;
    TGslErrorGuard& operator=(const TGslErrorGuard&) = delete;
};

}  // namespace ORV
