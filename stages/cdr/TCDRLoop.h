// Bang-bang phase detector with a lock detector: the numeric core of the clock-and-data
// recovery, free of any settings text.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace ORV {

class TCDRLoop {
public:
    // Settings read once per block (before its first update).
    struct TUpdateSettings {
        double delta = 0.0;   // correction step, picoseconds
        double alpha = 0.0;   // phase scalar for the correction step
        double loctol = 0.0;  // lock tolerance, relative to the step
        int loclen = 0;       // lock sustain length used for the hysteresis thresholds
    };
    struct TResult {
        double period;  // seconds to the next data instant
        bool locked;
    };

    TCDRLoop() = default;

    // The bounds of a bang-bang clock recovery, in bit times: the phase step (DELTA) at most
    // MAX_STEP_UI, the frequency term (the mean of the phase history) within MAX_FREQUENCY_UI,
    // so the period to the next data instant stays within MAX_STEP_UI + MAX_FREQUENCY_UI of the
    // unit interval; the frequency path's gain per update (ALPHA / LOCK of the step) at most
    // MAX_ALPHA_PER_LOCK, above which the loop is unstable.
    static constexpr double MAX_STEP_UI = 0.125;
    static constexpr double MAX_FREQUENCY_UI = 0.125;
    static constexpr double MAX_ALPHA_PER_LOCK = 0.125;

    // Sizes the histories (entries already there stay; new ones are 0 / false), shifts one 0
    // into the phase history, and sets period and unit interval to the bit time. The lock
    // state is kept. False (histories emptied) when lock < 1 or loclen < 0.
    bool Setup(int lock, int loclen, double bitTime);
    void SetUpdateSettings(const TUpdateSettings& settings) { mSettings = settings; }
    const TUpdateSettings& UpdateSettings() const { return mSettings; }

    // One data instant: s0 the previous decision sample, s1 the boundary sample between them,
    // s2 the current decision sample. The new phase builds on the oldest phase entry; the
    // period is the unit interval plus the correction plus the mean of the phase history. A
    // correction that would take that mean beyond MAX_FREQUENCY_UI unit intervals is not
    // integrated (the new entry repeats the oldest), and the mean the period takes is held
    // within that bound.
    TResult Update(double s0, double s1, double s2);
    // Update, inline where stages/cdr/TCDRLoopUpdate.h is included.
    inline TResult InlineUpdate(double s0, double s1, double s2);

    // The phase history's sum, entry by entry from the oldest, over its entry count (0 when it
    // is empty).
    double MeanPhase() const;
    bool Locked() const { return mLocked; }
    double Period() const { return mPeriod; }
    double UnitInterval() const { return mUnitInterval; }
    const boost::circular_buffer<double>& PhaseHistory() const { return mPhase; }
    const boost::circular_buffer<double>& CorrectionHistory() const { return mCorrection; }
    const boost::circular_buffer<bool>& LockHistory() const { return mLockHist; }

    // Keeps the histories, lock state, period and settings; RestoreState puts them back (the
    // running state restarts from them).
    void SaveState();
    void RestoreState();

private:
    // The running state below restarts from the histories. Those declared inline are steps of
    // Update, inlined into it.
    void Restart();
    // sum / the phase history's entry count.
    inline double PerEntry(double sum) const;
    inline double RunningMean() const;  // MeanPhase
    // True when the phase is still to be added to the windows' sums (AddToWindows), which
    // Update does once the period is found.
    inline bool PushPhase(double phase);
    inline void AddToWindows(double phase);
    inline void PushCorrection(double h, double step);
    inline void PushLockResult(bool pass);
    // Entry by entry from the oldest, starting from 0.
    static double Summed(const boost::circular_buffer<double>& history);
    static double SummedSquares(const boost::circular_buffer<double>& history);
    // 1, -1 or 0 (also for a NaN), without a branch.
    static inline int SignOf(double x);
    static inline bool SameBits(double a, double b);

    // The running lock test is used within these bounds; outside them the histories are summed.
    static constexpr std::size_t MAX_COUNTED = std::size_t(1) << 24;  // history length
    static constexpr double MIN_STEP = 1e-250;  // |step|, seconds: no subnormal quotient
    static constexpr double MAX_STEP = 1e250;   // |step| times the history length: no overflow
    // Above every error of a subnormal intermediate of the variance, divided by a step >=
    // MIN_STEP.
    static constexpr double TINY_VARIANCE_RATIO = 1e-60;
    // The variance bound is decided by a product when LOCTOL is above MIN_PRETEST_TOL and the
    // product below PRETEST_SHRINK of its limit (1 - 2^-20, far beyond the roundings of either
    // form).
    static constexpr double MIN_PRETEST_TOL = 1e-50;
    static constexpr double PRETEST_SHRINK = 1.0 - 1.0 / 1048576.0;
    void CountCorrections(double step);
    // Whether integrating a correction into a history whose mean is mean would take the mean
    // beyond limit, outward.
    inline bool FrequencyHeld(double mean, double integrated, double limit) const;

    // The lock test: LOCTOL above |mean correction / step| and above phase variance / step.
    // Each half is decided from the running state when that is certain, else by summing the
    // history as the test is written.
    inline bool LockTest(double step, double meanPhase) const;
    inline bool CorrectionTest(double step) const;
    inline bool VarianceTest(double step, double meanPhase) const;
    bool SummedCorrectionTest(double step) const;
    bool SummedVarianceTest(double step, double meanPhase) const;

    TUpdateSettings mSettings;
    bool mLocked = false;
    double mPeriod = 0.0;
    double mUnitInterval = 0.0;
    boost::circular_buffer<double> mPhase;
    boost::circular_buffer<double> mCorrection;
    boost::circular_buffer<bool> mLockHist;

    // Sums of the phase windows still filling, each from 0 in history order: the entry at
    // mWindowDone completes with the next phase. They hold whole windows once mWindowsFilled
    // reaches the history length; until then the history is summed.
    std::vector<double> mWindowSums;
    std::size_t mWindowDone = 0;
    std::size_t mWindowsFilled = 0;
    double mPhaseSum = 0.0;  // sum of the phase history, as MeanPhase adds it
    // 1 / the phase history's entry count when that is a power of two, else 0.
    double mInverseCount = 0.0;
    // Not below the sum of the squared phases held (summed afresh every history length).
    double mSquareBound = 0.0;
    std::size_t mSquareAge = 0;
    // Corrections held, by kind, for the step they were counted with.
    bool mCounted = false;
    double mCountedStep = 0.0;
    long long mLateLessEarly = 0;  // +step less -step
    long long mOther = 0;  // neither 0 nor +-step
    long long mLockPasses = 0;

    struct TSaved {
        std::vector<double> phase, correction;
        std::vector<bool> lock;
        TUpdateSettings settings;
        bool locked = false;
        double period = 0.0;
    };
    TSaved mSaved;
};

}  // namespace ORV
