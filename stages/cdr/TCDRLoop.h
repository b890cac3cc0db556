// Bang-bang phase detector with a lock detector: the numeric core of the clock-and-data
// recovery, free of any settings text.
#pragma once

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

    // Sizes the histories (entries already there stay; new ones are 0 / false), shifts one 0
    // into the phase history, and sets period and unit interval to the bit time. The lock
    // state is kept. False (histories emptied) when lock < 1 or loclen < 0.
    bool Setup(int lock, int loclen, double bitTime);
    void SetUpdateSettings(const TUpdateSettings& settings) { mSettings = settings; }
    const TUpdateSettings& UpdateSettings() const { return mSettings; }

    // One data instant: s0 the previous decision sample, s1 the boundary sample between them,
    // s2 the current decision sample. The new phase builds on the oldest phase entry; the
    // period is the unit interval plus the correction plus the mean of the phase history.
    TResult Update(double s0, double s1, double s2);

    bool Locked() const { return mLocked; }
    double Period() const { return mPeriod; }
    double UnitInterval() const { return mUnitInterval; }
    const boost::circular_buffer<double>& PhaseHistory() const { return mPhase; }
    const boost::circular_buffer<double>& CorrectionHistory() const { return mCorrection; }
    const boost::circular_buffer<bool>& LockHistory() const { return mLockHist; }

private:
    double MeanPhase() const;
    bool LockTest(double step, double meanPhase) const;

    TUpdateSettings mSettings;
    bool mLocked = false;
    double mPeriod = 0.0;
    double mUnitInterval = 0.0;
    boost::circular_buffer<double> mPhase;
    boost::circular_buffer<double> mCorrection;
    boost::circular_buffer<bool> mLockHist;
};

}  // namespace ORV
