/*
 * Runs a stage's default processing: a block passes through the stage's own TBlockConvolver with
 * mImpulse as taps, and what the convolver found out about non-finite input and output is handed
 * on through the Note methods. Convolve is a separate direct sum that keeps no history.
 */
#include "ami/stage/TLnkStage.h"

#include <algorithm>

#include "ami/stage/TBlockConvolver.h"
#include "foundation/FiniteSamples.h"

namespace ORV {

bool Convolve(const double* x, double* y, int n, const double* h, int m)
{
    if (!x || !y || !h || n <= 0 || m <= 0)
        return false;
    // y must not overlap x, since later outputs still read earlier inputs.
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        const int top = std::min(k, m - 1);
        for (int i = 0; i <= top; ++i)
            sum += h[i] * x[k - i];
        y[k] = sum;
    }
    return true;
}

TLnkStage::TLnkStage() : TCfgObject(), mConvolver(std::make_unique<TBlockConvolver>()) {}

TLnkStage::TLnkStage(int entryCount, int listCount, const int* listIdx)
    : TCfgObject(entryCount, listCount, listIdx), mConvolver(std::make_unique<TBlockConvolver>())
{
}

// Defined here because deleting through the unique_ptr needs the complete TBlockConvolver, which
// the header only declares.
TLnkStage::~TLnkStage() = default;

bool TLnkStage::Process(double* samples, int count, double* /*clockTimes*/)
{
    // Taken before the early returns, so a request cannot linger into a later call.
    const bool check = TakeInputCheck();
    if (!samples || count <= 0)
        return false;
    if (mImpulse.empty()) {
        const long at = check ? gFirstNonFinite(samples, std::size_t(count)) : -1;
        if (at >= 0) {
            NoteInputNonFiniteAt(int(at));
            return false;
        }
        std::fill(samples, samples + count, 0.0);
        return false;
    }
    const bool ok =
        mConvolver->Process(samples, count, mImpulse.data(), int(mImpulse.size()), check);
    if (mConvolver->InputNonFiniteAt() >= 0) {
        NoteInputNonFiniteAt(mConvolver->InputNonFiniteAt());
        return false;
    }
    NoteOutputFinite(ok && mConvolver->OutputFinite());
    return ok;
}

void TLnkStage::ClearHistory()
{
    mConvolver->Clear();
}

}  // namespace ORV
