// The steps of TCDRLoop::Update, inline: included where a loop calls InlineUpdate.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/AddToEach.h"
#include "stages/cdr/TCDRLoop.h"

// A step of Update, inline in it.
#define ORV_CDR_STEP inline __attribute__((always_inline))

namespace ORV {

ORV_CDR_STEP int TCDRLoop::SignOf(double x)
{
    return int(x > 0.0) - int(x < 0.0);
}

ORV_CDR_STEP bool TCDRLoop::SameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

ORV_CDR_STEP double TCDRLoop::PerEntry(double sum) const
{
    // Over a power of two the product by its inverse is the quotient, bit for bit, and takes
    // the division off the loop's path from one period to the next.
    return mInverseCount > 0.0 ? sum * mInverseCount : sum / static_cast<double>(mPhase.size());
}

ORV_CDR_STEP bool TCDRLoop::FrequencyHeld(double mean, double integrated, double limit) const
{
    if (mPhase.empty())
        return false;
    // Whether integrated is 0 is data: the terms are combined without a branch.
    const double moved = mean + PerEntry(integrated);
    return bool(int(integrated != 0.0) & int(std::fabs(moved) > limit) &
                int((moved > 0.0) == (integrated > 0.0)));
}

ORV_CDR_STEP bool TCDRLoop::PushPhase(double phase)
{
    if (mPhase.capacity() == 0)
        return false;
    mPhase.push_back(phase);
    const std::size_t n = mPhase.size();
    if (mWindowSums.size() != n) {
        Restart();
        return false;
    }
    // Each window's sum takes its entries in the order the history holds them, so a whole one
    // is, bit for bit, the sum of the history.
    // The window that completes is summed in a register (the addition the pass makes), so the
    // period that waits on it does not wait on the pass, which follows it.
    const double whole = mWindowSums[mWindowDone] + phase;
    if (mWindowsFilled < n)
        ++mWindowsFilled;
    mPhaseSum = mWindowsFilled >= n ? whole : Summed(mPhase);
    if (++mSquareAge >= n) {
        mSquareBound = SummedSquares(mPhase);
        mSquareAge = 0;
    } else {
        mSquareBound += phase * phase;
    }
    return true;
}

ORV_CDR_STEP void TCDRLoop::AddToWindows(double phase)
{
    const std::size_t n = mWindowSums.size();
    gAddToEach(mWindowSums.data(), n, phase);
    mWindowSums[mWindowDone] = 0.0;
    if (++mWindowDone == n)
        mWindowDone = 0;
}

ORV_CDR_STEP double TCDRLoop::RunningMean() const
{
    return mPhase.empty() ? 0.0 : PerEntry(mPhaseSum);
}

ORV_CDR_STEP void TCDRLoop::PushCorrection(double h, double step)
{
    if (mCorrection.capacity() == 0)
        return;
    if (!mCounted || !SameBits(step, mCountedStep))
        CountCorrections(step);
    // The entry that leaves (none: 0) and h, as CountCorrections sorts them (0 apart, +step
    // before -step), without a branch.
    const double gone = mCorrection.full() ? mCorrection.front() : 0.0;
    long long lateLessEarly = 0;
    long long other = 0;
    auto tally = [&](double c, long long d) {
        const long long counted = c != 0.0;
        const long long late = counted & (c == step);
        const long long early = counted & (c == -step) & (late ^ 1);
        lateLessEarly += d * (late - early);
        other += d * (counted - late - early);
    };
    tally(gone, -1);
    tally(h, 1);
    mCorrection.push_back(h);
    mLateLessEarly += lateLessEarly;
    mOther += other;
}

ORV_CDR_STEP void TCDRLoop::PushLockResult(bool pass)
{
    if (mLockHist.capacity() == 0)
        return;
    if (mLockHist.full() && mLockHist.front())
        --mLockPasses;
    mLockHist.push_back(pass);
    if (pass)
        ++mLockPasses;
}

ORV_CDR_STEP bool TCDRLoop::CorrectionTest(double step) const
{
    // The corrections are +-step or 0: their exact sum is (late - early) x step, and the sum
    // taken entry by entry lies within (n - 1) rounding units of n |step| of it. The ratio is
    // decided from the counts unless LOCTOL lies within a few such units of it.
    const std::size_t n = mCorrection.size();
    const double size = static_cast<double>(n);
    const double a = std::fabs(step);
    if (mCounted && mOther == 0 && n > 0 && n <= MAX_COUNTED && a > MIN_STEP &&
        a * size < MAX_STEP) {
        const double late = std::fabs(static_cast<double>(mLateLessEarly));
        const double ratio = n == mPhase.size() ? PerEntry(late) : late / size;
        const double margin = 4.0 * (size + 4.0) * DBL_EPSILON;
        if (mSettings.loctol > ratio + margin)
            return true;
        if (mSettings.loctol <= ratio - margin)
            return false;
    }
    return SummedCorrectionTest(step);
}

ORV_CDR_STEP bool TCDRLoop::VarianceTest(double step, double meanPhase) const
{
    // Each squared deviation is at most 2 (p^2 + mean^2), so variance / step stays below
    // 2 (sum of p^2 + n mean^2) / (n step), with room for the roundings of the summed form.
    // With finite phases the summed variance is >= 0, so its sign follows the step's.
    const std::size_t n = mPhase.size();
    const double a = std::fabs(step);
    const double tol = mSettings.loctol;
    if (n > 0 && n <= MAX_COUNTED && a > MIN_STEP && a < MAX_STEP &&
        std::isfinite(mSquareBound) && std::isfinite(meanPhase)) {
        if (step > 0.0) {
            if (tol <= 0.0)
                return false;
            const double count = static_cast<double>(n);
            const double slack = 1.0 + 8.0 * (3.0 * count + 16.0) * DBL_EPSILON;
            const double q = PerEntry(2.0 * (mSquareBound + count * meanPhase * meanPhase));
            // The division's outcome known before it: with tol above MIN_PRETEST_TOL and a
            // finite tol x step, q x slack below PRETEST_SHRINK of that puts the bound below
            // tol, TINY_VARIANCE_RATIO and every rounding of either form included.
            const double scaled = tol * step;
            if (tol > MIN_PRETEST_TOL && scaled <= DBL_MAX && q * slack < scaled * PRETEST_SHRINK)
                return true;
            const double bound = q / step * slack + TINY_VARIANCE_RATIO;
            if (tol > bound)
                return true;
        } else if (tol > 0.0) {
            return true;
        }
    }
    return SummedVarianceTest(step, meanPhase);
}

ORV_CDR_STEP bool TCDRLoop::LockTest(double step, double meanPhase) const
{
    // A zero step makes both ratios 0/0: such a loop never passes the test.
    if (step == 0.0)
        return false;
    return CorrectionTest(step) && VarianceTest(step, meanPhase);
}

ORV_CDR_STEP TCDRLoop::TResult TCDRLoop::InlineUpdate(double s0, double s1, double s2)
{
    const double p = mPhase.empty() ? 0.0 : mPhase.front();
    const int a = SignOf(s0), b = SignOf(s1), c = SignOf(s2);
    const double step = mSettings.delta * 1e-12;
    // 0 when a == c, else step when a == b and -step otherwise (its sign bit flipped), chosen on
    // the bits: the signs of the samples are data, no branch predicts them.
    uint64_t stepBits;
    std::memcpy(&stepBits, &step, sizeof stepBits);
    const uint64_t hBits =
        (stepBits ^ (uint64_t(a != b) << 63)) & (uint64_t(0) - uint64_t(a != c));
    double h;
    std::memcpy(&h, &hBits, sizeof h);
    const double integrated = h * mSettings.alpha;
    const double limit = MAX_FREQUENCY_UI * mUnitInterval;
    const double phase = FrequencyHeld(RunningMean(), integrated, limit) ? p : p + integrated;
    const bool owed = PushPhase(phase);
    PushCorrection(h, step);
    // The history holds LOCK interleaved running sums; their mean is one integrator with gain
    // ALPHA / LOCK. A period built on a single entry couples LOCK loops that each correct the
    // others' errors, and diverges for any LOCK >= 2.
    const double meanPhase = RunningMean();
    // fmin(fmax(meanPhase, -limit), limit) for the positive limit, a NaN taking -limit.
    const double held = !(meanPhase >= -limit) ? -limit : (meanPhase > limit ? limit : meanPhase);
    mPeriod = held + mUnitInterval + h;
    if (!mCorrection.empty() && mCorrection.full() && !mPhase.empty()) {
        PushLockResult(LockTest(step, meanPhase));
        const double count = static_cast<double>(mLockPasses);
        const double len = static_cast<double>(mSettings.loclen);
        if (mLocked)
            mLocked = count >= 0.2 * len;
        else
            mLocked = count > 0.8 * len;
    }
    if (owed)
        AddToWindows(phase);
    return {mPeriod, mLocked};
}

}  // namespace ORV

#undef ORV_CDR_STEP
