#include "stages/cdr/TCDRLoop.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/AddToEach.h"
#include "foundation/RingRefill.h"

// A step of Update, inline in it.
#define ORV_STEP inline __attribute__((always_inline))

namespace ORV {

namespace {

// The running lock test is used within these bounds; outside them the histories are summed.
const std::size_t MAX_COUNTED = std::size_t(1) << 24;  // history length
const double MIN_STEP = 1e-250;  // |step|, seconds: no subnormal quotient on the way
const double MAX_STEP = 1e250;   // |step| times the history length: no overflow
// Above every error of a subnormal intermediate of the variance, divided by a step >= MIN_STEP.
const double TINY_VARIANCE_RATIO = 1e-60;

// 1, -1 or 0 (also for a NaN), without a branch.
int signOf(double x)
{
    return int(x > 0.0) - int(x < 0.0);
}

bool sameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Entry by entry from the oldest, starting from 0.
double summed(const boost::circular_buffer<double>& history)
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

double summedSquares(const boost::circular_buffer<double>& history)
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

}  // namespace

ORV_STEP double TCDRLoop::PerEntry(double sum) const
{
    // Over a power of two the product by its inverse is the quotient, bit for bit, and takes
    // the division off the loop's path from one period to the next.
    return mInverseCount > 0.0 ? sum * mInverseCount : sum / static_cast<double>(mPhase.size());
}

ORV_STEP bool TCDRLoop::FrequencyHeld(double mean, double integrated, double limit) const
{
    if (mPhase.empty())
        return false;
    // Whether integrated is 0 is data: the terms are combined without a branch.
    const double moved = mean + PerEntry(integrated);
    return bool(int(integrated != 0.0) & int(std::fabs(moved) > limit) &
                int((moved > 0.0) == (integrated > 0.0)));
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
    mPhase.push_back(0.0);
    Restart();
    return true;
}

void TCDRLoop::Restart()
{
    const std::size_t n = mPhase.size();
    mInverseCount = n > 0 && (n & (n - 1)) == 0 ? 1.0 / static_cast<double>(n) : 0.0;
    mWindowSums.assign(mPhase.size(), 0.0);
    mWindowDone = 0;
    mWindowsFilled = 0;
    mPhaseSum = summed(mPhase);
    mSquareBound = summedSquares(mPhase);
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
    Restart();
}

double TCDRLoop::MeanPhase() const
{
    if (mPhase.empty())
        return 0.0;
    return PerEntry(mPhaseSum);
}

ORV_STEP void TCDRLoop::PushPhase(double phase)
{
    if (mPhase.capacity() == 0)
        return;
    mPhase.push_back(phase);
    const std::size_t n = mPhase.size();
    if (mWindowSums.size() != n) {
        Restart();
        return;
    }
    // Each window's sum takes its entries in the order the history holds them, so a whole one
    // is, bit for bit, the sum of the history.
    // The window that completes is summed in a register (the addition the pass makes), so the
    // period that waits on it does not wait on the pass's stores.
    const double whole = mWindowSums[mWindowDone] + phase;
    gAddToEach(mWindowSums.data(), n, phase);
    mWindowSums[mWindowDone] = 0.0;
    if (++mWindowDone == n)
        mWindowDone = 0;
    if (mWindowsFilled < n)
        ++mWindowsFilled;
    mPhaseSum = mWindowsFilled >= n ? whole : summed(mPhase);
    if (++mSquareAge >= n) {
        mSquareBound = summedSquares(mPhase);
        mSquareAge = 0;
    } else {
        mSquareBound += phase * phase;
    }
}

void TCDRLoop::CountCorrections(double step)
{
    mLateLessEarly = mOther = 0;
    for (double c : mCorrection) {
        if (c == 0.0)
            continue;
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

ORV_STEP void TCDRLoop::PushCorrection(double h, double step)
{
    if (mCorrection.capacity() == 0)
        return;
    if (!mCounted || !sameBits(step, mCountedStep))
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

void TCDRLoop::PushLockResult(bool pass)
{
    if (mLockHist.capacity() == 0)
        return;
    if (mLockHist.full() && mLockHist.front())
        --mLockPasses;
    mLockHist.push_back(pass);
    if (pass)
        ++mLockPasses;
}

bool TCDRLoop::SummedCorrectionTest(double step) const
{
    const double meanCorr = summed(mCorrection) / static_cast<double>(mCorrection.size());
    return mSettings.loctol > std::fabs(meanCorr / step);
}

bool TCDRLoop::SummedVarianceTest(double step, double meanPhase) const
{
    const double count = static_cast<double>(mPhase.size());
    double var = 0.0;
    for (double p : mPhase)
        var += (p - meanPhase) * (p - meanPhase);
    var /= count;
    return mSettings.loctol > var / step;
}

ORV_STEP bool TCDRLoop::CorrectionTest(double step) const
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

ORV_STEP bool TCDRLoop::VarianceTest(double step, double meanPhase) const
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
            const double bound =
                PerEntry(2.0 * (mSquareBound + count * meanPhase * meanPhase)) / step * slack +
                TINY_VARIANCE_RATIO;
            if (tol > bound)
                return true;
        } else if (tol > 0.0) {
            return true;
        }
    }
    return SummedVarianceTest(step, meanPhase);
}

ORV_STEP bool TCDRLoop::LockTest(double step, double meanPhase) const
{
    // A zero step makes both ratios 0/0: such a loop never passes the test.
    if (step == 0.0)
        return false;
    return CorrectionTest(step) && VarianceTest(step, meanPhase);
}

TCDRLoop::TResult TCDRLoop::Update(double s0, double s1, double s2)
{
    const double p = mPhase.empty() ? 0.0 : mPhase.front();
    const int a = signOf(s0), b = signOf(s1), c = signOf(s2);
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
    PushPhase(FrequencyHeld(MeanPhase(), integrated, limit) ? p : p + integrated);
    PushCorrection(h, step);
    // The history holds LOCK interleaved running sums; their mean is one integrator with gain
    // ALPHA / LOCK. A period built on a single entry couples LOCK loops that each correct the
    // others' errors, and diverges for any LOCK >= 2.
    const double meanPhase = MeanPhase();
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
    return {mPeriod, mLocked};
}

}  // namespace ORV
