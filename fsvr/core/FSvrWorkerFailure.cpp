/*
 * Keeps one exception from a parallel region, that of the lowest-numbered item that threw, and
 * delivers it afterwards as a rethrow or a result code. Keep runs under the lock, but Rethrow and
 * Code read the exception without it, so they must wait until the workers are done.
 */
#include "fsvr/core/FSvrWorkerFailure.h"

#include "foundation/Guard.h"
#include "fsvr/core/FSvrCodes.h"

namespace ORV {

std::atomic<FSvrWorkerHook> gFSvrWorkerHook{nullptr};

void fsvrSetWorkerHook(FSvrWorkerHook hook) { gFSvrWorkerHook.store(hook); }

void TFSvrWorkerFailure::Keep(int32_t item, std::exception_ptr error) noexcept
{
    const std::lock_guard<std::mutex> lock(mLock);
    // Items failing in the order 5, 2, 7 leave 2 kept.
    if (mFailed.load(std::memory_order_relaxed) && item >= mItem) return;
    mItem = item;
    mError = error;
    mFailed.store(true, std::memory_order_relaxed);
}

void TFSvrWorkerFailure::Rethrow() const
{
    if (Failed()) std::rethrow_exception(mError);
}

int32_t TFSvrWorkerFailure::Code(std::string* cause) const
{
    if (!Failed()) return 0;
    int32_t code = FSvrCode::ERROR;
    gGuarded([this] { std::rethrow_exception(mError); }, nullptr, [&](const TCaught& caught) {
        code = caught.kind == TCaught::NO_MEMORY ? FSvrCode::MEMORY : FSvrCode::ERROR;
        if (cause) {
            // Exhausted memory is told by the code alone, so the text is emptied.
            if (code == FSvrCode::MEMORY)
                cause->clear();
            else
                *cause = caught.text.empty() ? "unknown exception" : caught.text;
        }
    });
    return code;
}

}  // namespace ORV
