// The exported AMI functions. No exception leaves them: each catches everything raised below
// and returns its failure result. A handle that is not a live instance of this library (never
// made here, or closed) gives 0 and an error line that says so, and is never dereferenced.
// AMI_Init on a live handle applies the arguments it is given (gRenewInstance). A GetWave after
// a failed Init of its instance returns 0 and logs the reason the Init failed. GSL's error handler
// is off while they run.
// The calls on one instance come one at a time: a call of another thread on it (AMI_Resolve on
// the current instance among them) waits for the one in progress; calls on other instances go
// on meanwhile, and no lock of the process is held across a call on an instance.
#include "ami/exports/AMIExports.h"

#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "ami/model/TAMIInterface.h"
#include "ami/model/TInitLog.h"
#include "ami/model/TInstanceFactory.h"
#include "foundation/GslErrorGuard.h"
#include "foundation/Guard.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/exports/OlderNullArguments.h"
#include "variants/msg/OlderLogCapture.h"

#define ORV_EXPORT extern "C" __attribute__((visibility("default")))

static_assert(std::is_same<decltype(&AMI_Init), TAmiInitFn>::value, "AMI_Init");
static_assert(std::is_same<decltype(&AMI_GetWave), TAmiGetWaveFn>::value, "AMI_GetWave");
static_assert(std::is_same<decltype(&AMI_Close), TAmiCloseFn>::value, "AMI_Close");
static_assert(std::is_same<decltype(&AMI_Resolve), TAmiResolveFn>::value, "AMI_Resolve");
static_assert(std::is_same<decltype(&AMI_Resolve_Close), TAmiResolveCloseFn>::value,
              "AMI_Resolve_Close");

namespace {

using ORV::TAMIInterface;

// Logs the text of a caught exception unless the capture already holds it (FATAL lines are
// written before they are raised). Never throws.
void LogCaught(const char* where, const char* text) noexcept
{
    try {
        const std::string captured = ORV::gCapturedText();
        if (text && *text && captured.find(text) != std::string::npos)
            return;
        // An empty text is what a number setting that is absent or empty throws.
        ORV::TLogger::Instance().Log(ORV::LOG_ERROR, "%s failed: %s", where,
                                     text && *text ? text : "an empty setting");
    } catch (ORV::TException* e) {
        delete e;
    } catch (...) {
    }
}

// Runs body; on any exception logs it and returns false (what was caught in *caught, when given).
template <class Body>
bool Guarded(const char* where, Body body, ORV::TCaught* caught = nullptr) noexcept
{
    return ORV::gGuarded(body, caught, [where](const ORV::TCaught& c) {
        const bool nullException = c.kind == ORV::TCaught::ORV_EXCEPTION && c.text.empty();
        LogCaught(where, nullException ? nullptr : c.text.c_str());
    });
}

// Logs the error line of a refused AMI_Init and hands its text back in msg (the calling thread's
// slot of failed creations); without a log capture (OLDER_NO_LOG_CAPTURE) an empty text.
// Never throws.
void RefuseInit(const std::string& why, char** msg) noexcept
{
    Guarded("AMI_Init", [&] {
        ORV::gAttachCapture(true);
        ORV::TLogger::Instance().Log(ORV::LOG_ERROR, "AMI_Init failed: %s", why.c_str());
        const std::string text = ORV::OLDER_NO_LOG_CAPTURE ? std::string() : ORV::gCapturedText();
        ORV::gDetachCapture();
        if (msg)
            *msg = ORV::gHoldFailureText(text);
    });
}

// The error line of a GetWave or Close on a handle that names no live instance. Never throws.
void RefuseHandle(const char* where, const void* handle) noexcept
{
    Guarded(where, [&] {
        ORV::TLogger::Instance().Log(ORV::LOG_ERROR, "%s failed: AMI_memory %s.", where,
                                     ORV::gNoInstanceText(handle).c_str());
    });
}

bool FitsInt(long value)
{
    return value >= long(INT_MIN) && value <= long(INT_MAX);
}

// Keeps why an Init failed (empty after one that succeeded): the GetWave calls that follow are
// refused with that reason.
void NoteInitResult(TAMIInterface& instance, bool returned, long result,
                    const ORV::TCaught& caught) noexcept
{
    try {
        if (returned)
            instance.SetInitFailure(result == 0 ? instance.FailedInitReason() : std::string());
        else
            instance.SetInitFailure(caught.text.empty() ? "an empty setting" : caught.text);
    } catch (...) {
    }
}

}  // namespace

ORV_EXPORT long AMI_Init(double* impulse_matrix, long number_of_rows, long aggressors,
                         double sample_interval, double bit_time, char* AMI_parameters_in,
                         char** AMI_parameters_out, void** AMI_memory_handle, char** msg)
{
    const ORV::TGslErrorGuard gsl;
    // This call's log capture, on this thread.
    const ORV::TInitLog log;
    if (!AMI_memory_handle) {
        if constexpr (!ORV::OLDER_SILENT_NULL_ARGUMENTS)
            RefuseInit("AMI_memory_handle is null.", msg);
        return 0;
    }
    // The instance is this call's until it returns.
    ORV::TInstanceCall call;
    TAMIInterface* instance = call.Enter(*AMI_memory_handle) ? call.Get() : nullptr;
    if (!instance && *AMI_memory_handle) {
        RefuseInit("*AMI_memory_handle " + ORV::gNoInstanceText(*AMI_memory_handle) +
                       "; it is null for a new instance.",
                   msg);
        return 0;
    }
    if (instance) {
        // Other arguments than the instance was made from make it anew behind the same handle.
        ORV::TCaught caught;
        if (!Guarded("AMI_Init", [&] {
                instance = ORV::gRenewInstance(AMI_parameters_in, sample_interval, bit_time, call);
            }, &caught)) {
            // The instance stays as it was, refused until an Init succeeds on it.
            NoteInitResult(*instance, false, 0, caught);
            Guarded("AMI_Init", [&] {
                const std::string text = ORV::gCapturedText();
                ORV::gDetachCapture();
                if (msg)
                    *msg = instance->HoldText(TAMIInterface::SLOT_MSG, text);
            });
            return 0;
        }
    } else {
        if (ORV::OLDER_SILENT_NULL_ARGUMENTS && !AMI_parameters_in)
            return 0;
        const bool created = Guarded("AMI_Init", [&] {
            instance = ORV::gCreateInstance(AMI_parameters_in, sample_interval, bit_time, call);
        });
        if (!created) {
            Guarded("AMI_Init", [&] {
                const std::string text = ORV::gCapturedText();
                ORV::gDetachCapture();
                if (msg)
                    *msg = ORV::gHoldFailureText(text);
            });
            return 0;
        }
        *AMI_memory_handle = call.Handle();
    }

    int result = 0;
    ORV::TCaught caught;
    const bool ok = Guarded(
        "AMI_Init",
        [&] {
            if (!FitsInt(number_of_rows) || !FitsInt(aggressors))
                throw std::string("impulse matrix size out of range");
            result = ORV::gInitInstance(*instance, impulse_matrix, int(number_of_rows),
                                        int(aggressors), sample_interval, bit_time,
                                        AMI_parameters_in, AMI_parameters_out, msg);
        },
        &caught);
    NoteInitResult(*instance, ok, result, caught);
    if (ok)
        return result;
    Guarded("AMI_Init", [&] {
        if (ORV::gCaptureAttached())
            instance->SetCapturedText(ORV::gCapturedText());
        ORV::gDetachCapture();
        if (msg)
            *msg = instance->HoldText(TAMIInterface::SLOT_MSG, instance->CapturedText());
    });
    return 0;
}

ORV_EXPORT long AMI_GetWave(double* wave, long wave_size, double* clock_times,
                            char** AMI_parameters_out, void* AMI_memory)
{
    const ORV::TGslErrorGuard gsl;
    ORV::TInstanceCall call;
    TAMIInterface* instance = call.Enter(AMI_memory) ? call.Get() : nullptr;
    if (!instance) {
        RefuseHandle("AMI_GetWave", AMI_memory);
        return 0;
    }
    if (!instance->InitFailure().empty()) {
        // No stage runs after a failed Init; the block stays as it came.
        Guarded("AMI_GetWave", [&] {
            ORV::TLogger::Instance().Log(ORV::LOG_ERROR, "AMI_GetWave refused: AMI_Init failed: %s",
                                         instance->InitFailure().c_str());
            if (clock_times && wave_size > 0)
                clock_times[0] = -1.0;
        });
        return 0;
    }
    int result = 0;
    const bool ok = Guarded("AMI_GetWave", [&] {
        if (!FitsInt(wave_size))
            throw std::string("wave size out of range");
        result = instance->GetWave(wave, int(wave_size), clock_times, AMI_parameters_out);
    });
    return ok ? result : 0;
}

ORV_EXPORT long AMI_Close(void* AMI_memory)
{
    const ORV::TGslErrorGuard gsl;
    ORV::TInstanceCall call;
    if (!call.Enter(AMI_memory)) {
        RefuseHandle("AMI_Close", AMI_memory);
        return 0;
    }
    const bool ok = Guarded("AMI_Close", [&] { call.Close(); });
    return ok ? 1 : 0;
}

ORV_EXPORT void AMI_Resolve(double bit_time, char* AMI_parameters_in, char** AMI_parameters_out)
{
    const ORV::TGslErrorGuard gsl;
    Guarded("AMI_Resolve", [&] {
        // Waits for a call of another thread on the current instance to end.
        ORV::TInstanceCall current;
        if (current.EnterCurrent())
            current.Get()->Resolve(bit_time, AMI_parameters_in, AMI_parameters_out);
    });
}

ORV_EXPORT void AMI_Resolve_Close(void* pointer)
{
    const ORV::TGslErrorGuard gsl;
    Guarded("AMI_Resolve_Close", [&] {
        ORV::TInstanceCall current;
        if (current.EnterCurrent())
            current.Get()->Resolve_Close(pointer);
    });
}
