#include "stages/cdr/TCDRLoop.h"

#include <cmath>

namespace ORV {

namespace {

int signOf(double x)
{
    return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0);
}

}  // namespace

bool TCDRLoop::Setup(int lock, int loclen, double bitTime)
{
    mPeriod = mUnitInterval = bitTime;
    if (lock < 1 || loclen < 0) {
        // No history to build phases on: updates then only step the period.
        mPhase.set_capacity(0);
        mCorrection.set_capacity(0);
        mLockHist.set_capacity(0);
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
    return true;
}

double TCDRLoop::MeanPhase() const
{
    if (mPhase.empty())
        return 0.0;
    double sum = 0.0;
    for (double p : mPhase)
        sum += p;
    return sum / static_cast<double>(mPhase.size());
}

bool TCDRLoop::LockTest(double step, double meanPhase) const
{
    // A zero step makes both ratios 0/0: such a loop never passes the test.
    if (step == 0.0)
        return false;
    const double count = static_cast<double>(mPhase.size());
    double var = 0.0;
    for (double p : mPhase)
        var += (p - meanPhase) * (p - meanPhase);
    var /= count;
    double csum = 0.0;
    for (double c : mCorrection)
        csum += c;
    const double meanCorr = csum / static_cast<double>(mCorrection.size());
    return mSettings.loctol > std::fabs(meanCorr / step) && mSettings.loctol > var / step;
}

TCDRLoop::TResult TCDRLoop::Update(double s0, double s1, double s2)
{
    const double p = mPhase.empty() ? 0.0 : mPhase.front();
    const int a = signOf(s0), b = signOf(s1), c = signOf(s2);
    const double step = mSettings.delta * 1e-12;
    double h = 0.0;
    if (a != c)
        h = (a == b) ? step : -step;
    mPhase.push_back(p + h * mSettings.alpha);
    mCorrection.push_back(h);
    // The history holds LOCK interleaved running sums; their mean is one integrator with gain
    // ALPHA / LOCK. A period built on a single entry couples LOCK loops that each correct the
    // others' errors, and diverges for any LOCK >= 2.
    const double meanPhase = MeanPhase();
    mPeriod = meanPhase + mUnitInterval + h;
    if (!mCorrection.empty() && mCorrection.full() && !mPhase.empty()) {
        mLockHist.push_back(LockTest(step, meanPhase));
        int count = 0;
        for (bool ok : mLockHist)
            count += ok ? 1 : 0;
        const double len = static_cast<double>(mSettings.loclen);
        if (mLocked)
            mLocked = count >= 0.2 * len;
        else
            mLocked = count > 0.8 * len;
    }
    return {mPeriod, mLocked};
}

}  // namespace ORV
