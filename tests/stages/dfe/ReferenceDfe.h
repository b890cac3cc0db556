// The equaliser and its clock recovery in their first, direct form: every decision sums the
// histories again, every sample is tested for a boundary and a data instant, and the settings
// come as numbers. The faster library code must give the same bits; tests and benchmarks run
// this beside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "stages/cdr/TCDRLoop.h"
#include "stages/dfe/TDFEEngine.h"

namespace ORV {
namespace reference {

// Recovers a clock and cancels post-cursors sample by sample, as plain code to compare the library
// against. A block enters the engine's Process, which subtracts the current feedback, latches a
// boundary sample and, at each data instant, hands the last data, boundary and new data samples to
// the clock loop. The loop answers with a period and a lock flag; the period places the next two
// instants and the flag lets the tap weights adapt. State carries over between blocks, and both
// classes need their own Setup first, since the engine's does not set up the loop.
inline int signOf(double x)
{
    return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0);
}

class TCdrLoop {
public:
    bool Setup(int lock, int loclen, double bitTime)
    {
        mPeriod = mUnitInterval = bitTime;
        if (lock < 1 || loclen < 0) {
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
        // The buffer is full here, so this push drops the oldest phase. After a first Setup that
        // changes nothing, but a repeated Setup of the same size keeps its old phases and moves
        // them on by one.
        mPhase.push_back(0.0);
        return true;
    }
    void SetUpdateSettings(const TCDRLoop::TUpdateSettings& s) { mSettings = s; }

    TCDRLoop::TResult Update(double s0, double s1, double s2)
    {
        // The front is the oldest phase: the new entry builds on the one from a whole history ago,
        // not on the latest.
        const double p = mPhase.empty() ? 0.0 : mPhase.front();
        const int a = signOf(s0), b = signOf(s1), c = signOf(s2);
        const double step = mSettings.delta * 1e-12;
        double h = 0.0;
        // A boundary sample that still has the old sign was taken before the crossing, so the
        // period grows: 1, 0.2, -1 gives +step and 1, -0.2, -1 gives -step. Equal outer signs
        // carry no timing and give 0.
        if (a != c)
            h = (a == b) ? step : -step;
        // The frequency term (the phase mean) stays within its bound: a correction that would
        // take it further out is not integrated.
        const double limit = TCDRLoop::MAX_FREQUENCY_UI * mUnitInterval;
        const double integrated = h * mSettings.alpha;
        // The push below replaces p by p + integrated, so the mean moves by exactly integrated /
        // size; this is the mean as it would be after the push.
        const double moved =
            mPhase.empty() ? 0.0 : MeanPhase() + integrated / static_cast<double>(mPhase.size());
        const bool held = integrated != 0.0 && std::fabs(moved) > limit &&
                          (moved > 0.0) == (integrated > 0.0);
        mPhase.push_back(held ? p : p + integrated);
        mCorrection.push_back(h);
        const double meanPhase = MeanPhase();
        // Only the mean is clamped. The direct correction h is added after it and acts on this one
        // period.
        mPeriod = std::min(std::max(meanPhase, -limit), limit) + mUnitInterval + h;
        // A buffer of capacity 0 also reports itself full, so emptiness is tested separately; then
        // the lock state stays as it was.
        if (!mCorrection.empty() && mCorrection.full() && !mPhase.empty()) {
            mLockHist.push_back(LockTest(step, meanPhase));
            int count = 0;
            for (bool ok : mLockHist)
                count += ok ? 1 : 0;
            const double len = static_cast<double>(mSettings.loclen);
            // The two thresholds give hysteresis. With loclen 10, lock needs 9 passes in the
            // history and then holds until fewer than 2 are left.
            if (mLocked)
                mLocked = count >= 0.2 * len;
            else
                mLocked = count > 0.8 * len;
        }
        return {mPeriod, mLocked};
    }

    bool Locked() const { return mLocked; }
    const boost::circular_buffer<double>& PhaseHistory() const { return mPhase; }

private:
    double MeanPhase() const
    {
        if (mPhase.empty())
            return 0.0;
        double sum = 0.0;
        for (double p : mPhase)
            sum += p;
        return sum / static_cast<double>(mPhase.size());
    }
    // Passes when the mean correction, as a fraction of one step, and the phase variance over the
    // step are both below loctol. Three corrections of +step and one of -step give a fraction of
    // 0.5. A zero step returns early because both tests divide by it.
    bool LockTest(double step, double meanPhase) const
    {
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

    TCDRLoop::TUpdateSettings mSettings;
    bool mLocked = false;
    double mPeriod = 0.0;
    double mUnitInterval = 0.0;
    boost::circular_buffer<double> mPhase;
    boost::circular_buffer<double> mCorrection;
    boost::circular_buffer<bool> mLockHist;
};

class TDfeEngine {
public:
    using TSlice = TDFEEngine::TSlice;
    using TBlockSettings = TDFEEngine::TBlockSettings;
    using TDecisionSettings = TDFEEngine::TDecisionSettings;
    using TDecisionReader = std::function<void(TDecisionSettings&)>;

    explicit TDfeEngine(TCdrLoop& cdr) : mCdr(cdr) {}

    // A negative ntap sets the engine up with no taps and returns false. Weights are cleared here
    // and not in Reset.
    bool Setup(int ntap, double level, int modulation, double bitTime)
    {
        const bool ok = ntap >= 0;
        const auto n = static_cast<std::size_t>(ok ? ntap : 0);
        zeroBuffer(mWeights, n);
        zeroBuffer(mDecisions, n);
        zeroBuffer(mAccum, n);
        mModulation = modulation;
        mSlicer.Setup(0, level, modulation, bitTime);
        mThresholds = mSlicer.Thresholds();
        mClockPeriod = bitTime;
        Reset();
        return ok;
    }
    // Restarts the timing with a boundary at 0 and data half a period later. Weights, decision
    // history, accumulators and the next clock time are kept.
    void Reset()
    {
        mSample = 0;
        mDecision = 0;
        mFeedback = mPending = mLastData = mBoundary = 0.0;
        mNextBoundary = 0.0;
        mNextData = mClockPeriod / 2.0;
    }

    // The slicer is the library's: only the loops differ.
    TSlice Slice(double x) const { return mSlicer.Slice(x); }

    // The gradient pairs the error with the decisions before v, which made the feedback for this
    // sample, so v is pushed only after the update. Index 0 is the oldest decision: the last
    // weight belongs to the first post-cursor. The result is the feedback for the next symbol.
    double Adapt(double v, double error, bool adapt, double gain, int nave)
    {
        const std::size_t taps = std::min({mWeights.size(), mDecisions.size(), mAccum.size()});
        if (std::fabs(error) > 1e-14) {
            for (std::size_t i = 0; i < taps; ++i)
                mAccum[i] += gain * error * mDecisions[i];
        }
        if (adapt && nave >= 1) {
            for (std::size_t i = 0; i < taps; ++i)
                mWeights[i] += mAccum[i] / nave;
            for (std::size_t i = 0; i < taps; ++i)
                mAccum[i] = 0.0;
        }
        mDecisions.push_back(v);
        double fb = 0.0;
        for (std::size_t i = 0; i < taps; ++i)
            fb += mDecisions[i] * mWeights[i];
        return fb;
    }

    // Filters x in place and returns the number of data instants met. clockTimes may be null, and
    // entries from index n on are dropped.
    int Process(double* x, int n, double* clockTimes, const TBlockSettings& block,
                const TDecisionReader& readDecision)
    {
        mBits.clear();
        if (n < 0)
            n = 0;
        const double dt = block.sampleInterval;
        const double level = block.level;
        const bool duo = mModulation == TDFEEngine::MOD_DUO_BINARY && mThresholds.size() == 2;
        TDecisionSettings decision;
        bool haveDecision = false;
        auto writeClock = [&](int i, double v) {
            if (clockTimes && i < n)
                clockTimes[i] = v;
        };
        double clock = mNextClockTime;
        writeClock(0, clock);
        int k = 0;
        for (int j = 0; j < n; ++j) {
            // Time comes from the running sample count rather than a sum of dt, so cutting the
            // wave into other blocks does not change it.
            const double t = static_cast<double>(mSample + j) * dt;
            const double y = x[j] - mFeedback;
            if (!block.bitPatternOut)
                x[j] = y;
            if (t >= mNextBoundary) {
                mBoundary = y;
                // The feedback computed at the last data instant takes effect only here, from the
                // sample after the boundary, because y is already formed.
                mFeedback = mPending;
                mNextBoundary += mClockPeriod;
            }
            if (t >= mNextData) {
                ++mDecision;
                ++k;
                double s0 = mLastData, s1 = mBoundary, s2 = y;
                if (duo) {
                    // Moves the three samples so that the chosen threshold lies at zero, since the
                    // loop looks only at signs.
                    const double shift = (s0 + s1 + s2 < 0.0) ? mThresholds[0] : mThresholds[1];
                    s0 -= shift, s1 -= shift, s2 -= shift;
                }
                // The settings are read at most once in a block, at its first data instant; a
                // block without one never calls the reader.
                if (!haveDecision) {
                    if (readDecision)
                        readDecision(decision);
                    haveDecision = true;
                }
                const TCDRLoop::TResult r = mCdr.Update(s0, s1, s2);
                mClockPeriod = r.period;
                const TSlice s = Slice(y);
                for (int b = 0; b < s.bitCount; ++b)
                    mBits.push_back(s.bits[b]);
                const double v = s.decision * level;
                if (r.locked) {
                    // The test of nave comes first to keep the remainder from dividing by zero.
                    // With nave 4, weights change at decisions 4, 8 and so on, and decisions made
                    // without lock are counted too.
                    const bool adapt = block.nave >= 1 && mDecision % block.nave == 0;
                    mPending = Adapt(v, y - v, adapt, decision.gain, block.nave);
                } else {
                    // Without lock, the zero error freezes accumulators and weights while the
                    // decision history still moves on.
                    mPending = Adapt(v, 0.0, false, decision.gain, block.nave);
                }
                clock += mClockPeriod;
                writeClock(k, clock);
                // Replaces the provisional boundary using the new period, and must run before
                // mNextData advances: data at 50 ps with a period of 100 ps gives a boundary at
                // 100 ps and data at 150 ps.
                mNextBoundary = mNextData + mClockPeriod / 2.0;
                mNextData += mClockPeriod;
                mLastData = y;
            }
        }
        mSample += n;
        mNextClockTime = clock;
        // The end mark overwrites the last time written, which is not lost: it opens the next
        // block through mNextClockTime.
        writeClock(k, -1.0);
        if (block.bitPatternOut)
            BitPatternOut(x, n, block.samplesPerUI);
        return k;
    }

    // Samples past the last bit keep their input: 3 bits of 4 samples in a block of 16 leave the
    // last 4 as they were.
    void BitPatternOut(double* x, int n, int samplesPerUI) const
    {
        int pos = 0;
        for (int bit : mBits) {
            for (int s = 0; s < samplesPerUI && pos < n; ++s)
                x[pos++] = bit ? 1.0 : -1.0;
            if (pos >= n)
                break;
        }
    }

    const boost::circular_buffer<double>& Weights() const { return mWeights; }
    const std::vector<int>& Bits() const { return mBits; }
    double NextClockTime() const { return mNextClockTime; }

private:
    static void zeroBuffer(boost::circular_buffer<double>& buf, std::size_t n)
    {
        buf.clear();
        buf.set_capacity(n);
        for (std::size_t i = 0; i < n; ++i)
            buf.push_back(0.0);
    }

    TCdrLoop& mCdr;
    // Declared before mSlicer, whose constructor takes it; members are built in order of
    // declaration.
    TCDRLoop mSlicerLoop;
    TDFEEngine mSlicer{mSlicerLoop};
    boost::circular_buffer<double> mWeights;
    boost::circular_buffer<double> mDecisions;
    boost::circular_buffer<double> mAccum;
    std::vector<double> mThresholds;
    std::vector<int> mBits;
    int mModulation = TDFEEngine::MOD_NRZ;
    double mClockPeriod = 0.0;
    double mNextClockTime = 0.0;
    int64_t mSample = 0;
    int64_t mDecision = 0;
    double mFeedback = 0.0;
    double mPending = 0.0;
    double mLastData = 0.0;
    double mBoundary = 0.0;
    double mNextBoundary = 0.0;
    double mNextData = 0.0;
};

}  // namespace reference
}  // namespace ORV
