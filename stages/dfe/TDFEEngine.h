// The numeric core of the adaptive decision-feedback equaliser: feedback, slicing, LMS
// adaptation and the clock of its decisions, free of any settings text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace ORV {

class TCDRLoop;

class TDFEEngine {
public:
    // Modulation index as the model gives it.
    enum { MOD_NRZ = 0, MOD_DUO_BINARY = 1, MOD_PAM4 = 2, MOD_OTHER = 3 };

    struct TSlice {
        double decision = 0.0;
        int bitCount = 0;
        int bits[2] = {0, 0};
    };
    // Settings read at the start of a block.
    struct TBlockSettings {
        double level = 1.0;         // L
        int nave = 1;               // adaptation period in decisions; < 1: no weight update
        double sampleInterval = 0;  // seconds
        int samplesPerUI = 0;
        // The host's bit time over its sample interval: its clock arrays hold one entry per bit
        // the block starts, plus one (foundation/BitGrid.h).
        double hostSamplesPerBit = 0.0;
        bool bitPatternOut = false;
    };
    // Settings read before the first decision of a block.
    struct TDecisionSettings {
        double gain = 0.0;  // mu
    };
    using TDecisionReader = std::function<void(TDecisionSettings&)>;

    explicit TDFEEngine(TCDRLoop& cdr) : mCdr(cdr) {}

    // Zeroes weights, decisions and accumulators (ntap of each; the older build resizes them,
    // keeping what they hold), sets the slicer thresholds for the modulation and level, the
    // clock period to the bit time, zeroes the count of clock times dropped, and restarts the
    // timing. False (no taps) when ntap < 0. The next clock time is kept.
    bool Setup(int ntap, double level, int modulation, double bitTime);
    // Restarts the timing (sample clock, feedback, boundary and data instants, decision count);
    // of the clock times not reported only the newest is kept.
    void Reset();

    // Equalises a block in place. Each decision adds a clock time (a running sum of the clock
    // recovery's periods from the next clock time) to those not reported yet; then clockTimes
    // gets them, oldest first, one per bit the block starts on the host's grid
    // (block.hostSamplesPerBit from the sample the timing restarted at) and -1 behind them: never
    // more than those bits + 1 entries. The newest is held back unless it lies nearer a sample
    // of the block than one of the next. A time without room waits for the next block; beyond
    // MAX_PENDING_CLOCKS waiting the oldest are dropped (ClocksDropped). With clockTimes null
    // only the newest is kept. readDecision is called once, before the block's first decision.
    // Returns the number of decisions of the block.
    // With checkInput, the block's samples are checked in the pass that writes them: at the
    // first that is not a finite number (InputNonFiniteAt) the engine and its clock recovery go
    // back to their state before the call, that sample still as given, and no clock time is
    // written; Bits() is then empty. An exception from readDecision in such a block yields to
    // that.
    int Process(double* x, int n, double* clockTimes, const TBlockSettings& block,
                const TDecisionReader& readDecision, bool checkInput = false);
    // After a Process with checkInput: the first sample that is not a finite number, else -1.
    int InputNonFiniteAt() const { return mInputNonFiniteAt; }
    // Clock times waiting for room at most: a clock recovery at the host's bit rate holds one or
    // two, a few while it pulls in; one that decides faster drops the oldest beyond, so that
    // the times reported lag its decisions by no more than these.
    static constexpr std::size_t MAX_PENDING_CLOCKS = 16;
    // Clock times dropped since Setup.
    int64_t ClocksDropped() const { return mClocksDropped; }
    // Whether every sample the last Process wrote was a finite number.
    bool WroteFinite() const { return mWroteFinite; }

    TSlice Slice(double x) const;
    // Accumulates the correction, adapts when asked, appends v to the decisions and returns the
    // feedback value.
    double Adapt(double v, double error, bool adapt, double gain, int nave);
    // The bit list of the last block as a +1/-1 square wave, samplesPerUI samples per bit.
    void BitPatternOut(double* x, int n, int samplesPerUI) const;
    // The first j in [from, n) with (before + j) x dt >= limit, as a block times its samples,
    // else n; from < n. perDt (1 / dt) only guides the search: any value gives the same j.
    static int FirstReaching(int64_t before, double dt, double perDt, double limit, int from,
                             int n);
    // 1 at sample 0, minus weight i at (i + 1) * samplesPerUI.
    std::vector<double> ImpulseResponse(int samplesPerUI) const;
    // The same into ir, reusing its storage.
    void ImpulseResponse(int samplesPerUI, std::vector<double>& ir) const;
    // Whether the impulse response of ntap taps at samplesPerUI fits in MAX_IMPULSE_TAPS samples.
    static bool ImpulseFits(int ntap, int samplesPerUI);
    // Most taps a DFE takes (far above any real one), and the most at samplesPerUI: no more than
    // MAX_TAPS, and an impulse response that fits.
    static constexpr int MAX_TAPS = 65536;
    static int MaxTaps(int samplesPerUI);

    const boost::circular_buffer<double>& Weights() const { return mWeights; }
    const boost::circular_buffer<double>& Decisions() const { return mDecisions; }
    const std::vector<int>& Bits() const { return mBits; }
    const std::vector<double>& Thresholds() const { return mThresholds; }
    double ClockPeriod() const { return mClockPeriod; }
    double NextClockTime() const { return mNextClockTime; }

private:
    // The taps Adapt works on: their count and the storage of weights and accumulators.
    struct TTaps {
        std::size_t count = 0;
        double* weights = nullptr;
        double* accum = nullptr;
    };
    TTaps Taps();
    // Slice and Adapt, inline in the loop of Process.
    inline TSlice SliceAt(double x) const;
    inline double AdaptTaps(double v, double error, bool adapt, double gain, int nave,
                            const TTaps& in);
    // Hands the clock times waiting to the host's array of room + 1 entries; the newest goes
    // only when it lies before end (half a sample before the block's end: the next block holds
    // the times nearest its samples).
    void ReportClocks(double* clockTimes, int64_t room, double end);
    // The state a Process with checkInput goes back to (the clock recovery's with it).
    void SaveState();
    void RestoreState();

    TCDRLoop& mCdr;
    boost::circular_buffer<double> mWeights;
    boost::circular_buffer<double> mDecisions;
    boost::circular_buffer<double> mAccum;
    std::vector<double> mThresholds;
    std::vector<int> mBits;
    int mModulation = MOD_NRZ;
    double mClockPeriod = 0.0;
    double mNextClockTime = 0.0;
    // Clock times not reported yet, oldest first; the newest is mNextClockTime. Its storage
    // stays with the engine: a block's decisions are appended without an allocation once a
    // block as long has been seen.
    std::vector<double> mPendingClocks{0.0};
    int64_t mClocksDropped = 0;
    bool mWroteFinite = false;
    int mInputNonFiniteAt = -1;

    // Timing that runs on from block to block.
    int64_t mSample = 0;      // samples seen since the timing restarted
    int64_t mDecision = 0;    // decisions made since the timing restarted
    double mFeedback = 0.0;   // feedback in force
    double mPending = 0.0;    // feedback taking effect at the next boundary
    double mLastData = 0.0;   // previous decision sample
    double mBoundary = 0.0;   // boundary sample
    double mNextBoundary = 0.0;
    double mNextData = 0.0;

    // What SaveState keeps.
    struct TSaved {
        std::vector<double> weights, decisions, accum, pendingClocks;
        double clockPeriod = 0.0, nextClockTime = 0.0;
        int64_t sample = 0, decision = 0;
        double feedback = 0.0, pending = 0.0, lastData = 0.0, boundary = 0.0;
        double nextBoundary = 0.0, nextData = 0.0;
    };
    TSaved mSaved;
};

}  // namespace ORV
