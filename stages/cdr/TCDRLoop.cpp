/*
 * Sizes, saves and restores the histories of the clock loop, and sums them entry by entry where
 * the inline update cannot decide from its running values. Setup and RestoreState change the
 * histories directly, so both end in Restart, which rebuilds what is derived from them; Update
 * then carries those values on, one data instant at a time.
 */
#include "stages/cdr/TCDRLoop.h"

#include <cmath>

#include "foundation/RingRefill.h"
#include "stages/cdr/TCDRLoopUpdate.h"

namespace ORV {

// Adds array_one, the older part of the ring, before array_two. Rounding depends on the order, and
// PushPhase relies on a whole window's sum matching this one bit for bit.
double TCDRLoop::Summed(const boost::circular_buffer<double>& history)
{
    double sum = 0.0;
    const auto one = history.array_one();
    const auto two = history.array_two();
    for (std::size_t i = 0; i < one.second; ++i)
        sum += one.first[i];
    for (std::size_t i = 0; i < two.second; ++i)
        sum += two.first[i];
    return sum;
}

double TCDRLoop::SummedSquares(const boost::circular_buffer<double>& history)
{
    double sum = 0.0;
    const auto one = history.array_one();
    const auto two = history.array_two();
    for (std::size_t i = 0; i < one.second; ++i)
        sum += one.first[i] * one.first[i];
    for (std::size_t i = 0; i < two.second; ++i)
        sum += two.first[i] * two.first[i];
    return sum;
}



bool TCDRLoop::Setup(int lock, int loclen, double bitTime)
{
    mPeriod = mUnitInterval = bitTime;
    if (lock < 1 || loclen < 0) {
        // No history to build phases on: updates then only step the period.
        mPhase.set_capacity(0);
        mCorrection.set_capacity(0);
        mLockHist.set_capacity(0);
        Restart();
        return false;
    }
    const auto n = static_cast<std::size_t>(lock);
    // When the capacity shrinks, set_capacity drops the newest entries and keeps the oldest.
    mPhase.set_capacity(n);
    mCorrection.set_capacity(n);
    while (mPhase.size() < n)
        mPhase.push_back(0.0);
    while (mCorrection.size() < n)
        mCorrection.push_back(0.0);
    const auto len = static_cast<std::size_t>(loclen);
    mLockHist.set_capacity(len);
    while (mLockHist.size() < len)
        mLockHist.push_back(false);
    // The history is full here, so this pushes out its oldest entry.
    mPhase.push_back(0.0);
    Restart();
    return true;
}

void TCDRLoop::Restart()
{
    const std::size_t n = mPhase.size();
    // A power of two has an exact inverse: 64 entries give 0.015625, while 48 give 0 and PerEntry
    // divides.
    mInverseCount = n > 0 && (n & (n - 1)) == 0 ? 1.0 / static_cast<double>(n) : 0.0;
    mWindowSums.assign(mPhase.size(), 0.0);
    mWindowDone = 0;
    // The windows restart empty: a history of 4 is summed directly for three updates, and the
    // fourth phase completes the first whole window.
    mWindowsFilled = 0;
    mPhaseSum = Summed(mPhase);
    mSquareBound = SummedSquares(mPhase);
    mSquareAge = 0;
    mCounted = false;
    mLockPasses = 0;
    for (bool ok : mLockHist)
        mLockPasses += ok ? 1 : 0;
}

void TCDRLoop::SaveState()
{
    mSaved.phase.assign(mPhase.begin(), mPhase.end());
    mSaved.correction.assign(mCorrection.begin(), mCorrection.end());
    mSaved.lock.assign(mLockHist.begin(), mLockHist.end());
    mSaved.settings = mSettings;
    mSaved.locked = mLocked;
    mSaved.period = mPeriod;
}

void TCDRLoop::RestoreState()
{
    gRefill(mPhase, mSaved.phase);
    gRefill(mCorrection, mSaved.correction);
    gRefill(mLockHist, mSaved.lock);
    mSettings = mSaved.settings;
    mLocked = mSaved.locked;
    mPeriod = mSaved.period;
    // Must follow the refills, whose entries it sums.
    Restart();
}

double TCDRLoop::MeanPhase() const
{
    return RunningMean();
}


void TCDRLoop::CountCorrections(double step)
{
    mLateLessEarly = mOther = 0;
    for (double c : mCorrection) {
        if (c == 0.0)
            continue;
        // With step 2e-12, corrections of 2e-12, 0, -2e-12 and -2e-12 give mLateLessEarly -1 and
        // mOther 0. Nonzero entries left from a step of another size count as mOther, and
        // CorrectionTest sums the history until they have gone.
        if (c == step)
            ++mLateLessEarly;
        else if (c == -step)
            --mLateLessEarly;
        else
            ++mOther;
    }
    mCountedStep = step;
    mCounted = true;
}



bool TCDRLoop::SummedCorrectionTest(double step) const
{
    // Needs a nonempty history and a nonzero step; InlineUpdate and LockTest check these first.
    const double meanCorr = Summed(mCorrection) / static_cast<double>(mCorrection.size());
    return mSettings.loctol > std::fabs(meanCorr / step);
}

// meanPhase is the mean before InlineUpdate holds it to the frequency limit, so the deviations are
// taken from the history's own mean.
bool TCDRLoop::SummedVarianceTest(double step, double meanPhase) const
{
    const double count = static_cast<double>(mPhase.size());
    double var = 0.0;
    for (double p : mPhase)
        var += (p - meanPhase) * (p - meanPhase);
    var /= count;
    return mSettings.loctol > var / step;
}





TCDRLoop::TResult TCDRLoop::Update(double s0, double s1, double s2)
{
    return InlineUpdate(s0, s1, s2);
}

}  // namespace ORV
