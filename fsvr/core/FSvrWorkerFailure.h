// Failures inside the field solver's parallel regions. An exception may not leave an OpenMP region
// (the run-time would end the host's process), so every work item runs through
// TFSvrWorkerFailure::Run, which catches what the item throws and keeps what the lowest item
// threw; after the region the caller throws it again or turns it into its result code.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <string>

namespace ORV {

// Called, when set, at the start of every work item of the parallel regions with the region's
// name and the item's number (tests make a worker fail through it); unset in ordinary use.
using FSvrWorkerHook = void (*)(const char* region, int32_t item);
void fsvrSetWorkerHook(FSvrWorkerHook hook);
extern std::atomic<FSvrWorkerHook> gFSvrWorkerHook;

class TFSvrWorkerFailure {
public:
    // Runs f() as work item `item` of the region; false when it threw (what it threw is kept
    // unless a lower item threw too).
    template <class F>
    bool Run(const char* region, int32_t item, F&& f) noexcept
    {
        try {
            if (const FSvrWorkerHook hook = gFSvrWorkerHook.load(std::memory_order_relaxed))
                hook(region, item);
            f();
            return true;
        } catch (...) {
            Keep(item, std::current_exception());
            return false;
        }
    }

    // True once a work item threw (later items may be passed over).
    bool Failed() const { return mFailed.load(std::memory_order_relaxed); }
    // The item whose exception is kept (only when Failed).
    int32_t Item() const { return mItem; }
    // After the region, one of these two, once (a TException* thrown goes with it):
    // throws what the lowest item threw again, in the calling thread (nothing when none threw);
    void Rethrow() const;
    // or the result code of what it threw: 0 when none threw, FSvrCode::MEMORY for exhausted
    // memory, FSvrCode::ERROR for anything else, with its text in *cause.
    int32_t Code(std::string* cause) const;

private:
    void Keep(int32_t item, std::exception_ptr error) noexcept;

    std::atomic<bool> mFailed{false};
    std::mutex mLock;
    int32_t mItem = std::numeric_limits<int32_t>::max();
    std::exception_ptr mError;
};

}  // namespace ORV
