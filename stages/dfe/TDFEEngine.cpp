#include "stages/dfe/TDFEEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/BitGrid.h"
#include "foundation/FiniteSamples.h"
#include "foundation/Prefetch.h"
#include "foundation/RingRefill.h"
#include "stages/cdr/TCDRLoop.h"
#include "stages/cdr/TCDRLoopUpdate.h"
#include "variants/stages/dfe/OlderDfeHistory.h"

namespace ORV {

namespace {

// 1, -1 or 0 (also for a NaN), without a branch: the sign of a decision sample is data.
double signOf(double x)
{
    return double(x > 0.0) - double(x < 0.0);
}

// n entries of zeros; for OLDER_DFE_KEEPS_HISTORY the first ones a history holds (new places 0).
void setHistory(boost::circular_buffer<double>& buf, std::size_t n)
{
    if constexpr (!OLDER_DFE_KEEPS_HISTORY)
        buf.clear();
    buf.set_capacity(n);
    buf.resize(n, 0.0);
}

// A checked block of fewer samples is checked whole before the engine starts, a longer one in
// the pass that writes it; the samples PREFETCHED_AHEAD of an instant are fetched.
const int SAVED_FROM = 256;
const int PREFETCHED_AHEAD = 1024;
// Pieces of the block (a bit each) written in one pass.
const std::size_t PIECES = 32;

// The first j in [from, n) whose time reaches limit (TDFEEngine::FirstReaching), inline in the
// loop of Process.
inline int firstReaching(int64_t before, double dt, double perDt, double limit, int from, int n)
{
    auto t = [&](int j) { return static_cast<double>(before + j) * dt; };
    if (!(dt > 0.0 && dt <= DBL_MAX)) {
        if (t(from) >= limit)
            return from;
        if (!(t(n - 1) >= limit))
            return n;
        int j = from + 1;
        while (!(t(j) >= limit))
            ++j;
        return j;
    }
    // t rises with j: start next to limit / dt and step to the first sample that reaches it,
    // within [from, n).
    double guess = limit * perDt - static_cast<double>(before);
    if (!(guess >= static_cast<double>(from)))
        guess = static_cast<double>(from);
    if (guess > static_cast<double>(n - 1))
        guess = static_cast<double>(n - 1);
    int j = static_cast<int>(guess);
    if (t(j) >= limit) {
        while (j > from && t(j - 1) >= limit)
            --j;
    } else {
        do
            ++j;
        while (j < n && !(t(j) >= limit));
    }
    return j;
}

}  // namespace

bool TDFEEngine::Setup(int ntap, double level, int modulation, double bitTime)
{
    const bool ok = ntap >= 0;
    const auto n = static_cast<std::size_t>(ok ? ntap : 0);
    setHistory(mWeights, n);
    setHistory(mDecisions, n);
    setHistory(mAccum, n);
    mModulation = modulation;
    mThresholds.clear();
    if (modulation == MOD_DUO_BINARY) {
        mThresholds = {-level / 2.0, level / 2.0};
    } else if (modulation == MOD_PAM4) {
        mThresholds = {(-2.0 * level) / 3.0, 0.0, (2.0 * level) / 3.0};
    }
    mClockPeriod = bitTime;
    mClocksDropped = 0;
    Reset();
    return ok;
}

void TDFEEngine::Reset()
{
    mSample = 0;
    mDecision = 0;
    mFeedback = mPending = mLastData = mBoundary = 0.0;
    mNextBoundary = 0.0;
    mNextData = mClockPeriod / 2.0;
    // The clock goes on from its newest time; older ones not reported belong to the run before.
    if (mPendingClocks.size() > 1)
        mPendingClocks.erase(mPendingClocks.begin(), mPendingClocks.end() - 1);
}

TDFEEngine::TSlice TDFEEngine::Slice(double x) const
{
    return SliceAt(x);
}

// Inline in the loop of Process.
__attribute__((always_inline)) inline TDFEEngine::TSlice TDFEEngine::SliceAt(double x) const
{
    TSlice s;
    switch (mModulation) {
    case MOD_NRZ:
        s.decision = signOf(x);
        s.bitCount = 1;
        s.bits[0] = int(x > 0.0);
        break;
    case MOD_DUO_BINARY:
        if (mThresholds.size() == 2 && mThresholds[0] < x && x < mThresholds[1]) {
            s.decision = 0.0;
            s.bitCount = 1;
            s.bits[0] = 0;
        } else {
            s.decision = signOf(x);
        }
        break;
    case MOD_PAM4: {
        const double top = mThresholds.size() == 3 ? mThresholds[2] : 0.0;
        const double bottom = mThresholds.size() == 3 ? mThresholds[0] : 0.0;
        s.bitCount = 2;
        if (x > top) {
            s.decision = 1.0;
            s.bits[0] = 1, s.bits[1] = 1;
        } else if (x > 0.0) {
            s.decision = 1.0 / 3.0;
            s.bits[0] = 1, s.bits[1] = 0;
        } else if (x > bottom) {
            s.decision = -1.0 / 3.0;
            s.bits[0] = 0, s.bits[1] = 1;
        } else {
            s.decision = -1.0;
            s.bits[0] = 0, s.bits[1] = 0;
        }
        break;
    }
    default:
        break;
    }
    return s;
}

// Inline in the loop of Process.
__attribute__((always_inline)) inline double TDFEEngine::AdaptTaps(double v, double error,
                                                                   bool adapt, double gain,
                                                                   int nave, const TTaps& in)
{
    const std::size_t taps = in.count;
    if (taps == 0) {
        mDecisions.push_back(v);
        return 0.0;
    }
    double* weights = in.weights;
    double* accum = in.accum;
    if (std::fabs(error) > 1e-14) {
        const double step = gain * error;
        const auto one = mDecisions.array_one();
        const auto two = mDecisions.array_two();
        const std::size_t first = std::min(one.second, taps);
        for (std::size_t i = 0; i < first; ++i)
            accum[i] += step * one.first[i];
        for (std::size_t i = first; i < taps; ++i)
            accum[i] += step * two.first[i - first];
    }
    if (adapt && nave >= 1) {
        for (std::size_t i = 0; i < taps; ++i)
            weights[i] += accum[i] / nave;
        for (std::size_t i = 0; i < taps; ++i)
            accum[i] = 0.0;
    }
    mDecisions.push_back(v);
    const auto one = mDecisions.array_one();
    const auto two = mDecisions.array_two();
    const std::size_t first = std::min(one.second, taps);
    double fb = 0.0;
    for (std::size_t i = 0; i < first; ++i)
        fb += one.first[i] * weights[i];
    for (std::size_t i = first; i < taps; ++i)
        fb += two.first[i - first] * weights[i];
    return fb;
}

TDFEEngine::TTaps TDFEEngine::Taps()
{
    // Weights and accumulators are only ever indexed, so they stay in one piece; the decisions
    // turn round in their buffer: its two pieces in order.
    TTaps in;
    in.count = std::min({mWeights.size(), mDecisions.size(), mAccum.size()});
    if (in.count > 0) {
        in.weights = mWeights.linearize();
        in.accum = mAccum.linearize();
    }
    return in;
}

double TDFEEngine::Adapt(double v, double error, bool adapt, double gain, int nave)
{
    return AdaptTaps(v, error, adapt, gain, nave, Taps());
}

int TDFEEngine::FirstReaching(int64_t before, double dt, double perDt, double limit, int from,
                              int n)
{
    return firstReaching(before, dt, perDt, limit, from, n);
}

int TDFEEngine::Process(double* x, int n, double* clockTimes, const TBlockSettings& block,
                        const TDecisionReader& readDecision, bool checkInput)
{
    mBits.clear();
    mInputNonFiniteAt = -1;
    if (n < 0)
        n = 0;
    if (checkInput && (n < SAVED_FROM || block.bitPatternOut)) {
        // Checked whole: a block this short costs less so than a state kept, and the engine
        // does not write one the bit pattern replaces.
        const long at = gFirstNonFinite(x, std::size_t(n));
        if (at >= 0) {
            mInputNonFiniteAt = int(at);
            return 0;
        }
        checkInput = false;
    }
    if (checkInput)
        SaveState();
    // A sample given that is not a finite number: back to the state kept.
    auto stop = [&](int at) {
        RestoreState();
        mBits.clear();
        mInputNonFiniteAt = at;
    };
    const double dt = block.sampleInterval;
    const double perDt = 1.0 / dt;
    const double level = block.level;
    const bool duo = mModulation == MOD_DUO_BINARY && mThresholds.size() == 2;
    TDecisionSettings decision;
    bool haveDecision = false;

    const int64_t before = mSample;
    double clock = mNextClockTime;
    // The timing runs in locals through the block and goes back to the members at its end (and
    // before the decision settings are read); a stop restores the members and drops them.
    double clockPeriod = mClockPeriod;
    int64_t decisions = mDecision;
    double feedback = mFeedback;
    double pending = mPending;
    double lastData = mLastData;
    double boundary = mBoundary;
    double nextBoundary = mNextBoundary;
    double nextData = mNextData;
    auto keep = [&]() {
        mClockPeriod = clockPeriod;
        mDecision = decisions;
        mFeedback = feedback;
        mPending = pending;
        mLastData = lastData;
        mBoundary = boundary;
        mNextBoundary = nextBoundary;
        mNextData = nextData;
    };
    // The taps keep their storage through the block.
    const TTaps taps = Taps();
    // The decision count modulo the adaptation period, kept without a division.
    const int nave = block.nave;
    int64_t sinceUpdate = nave >= 1 ? decisions % nave : 0;
    // Each sample takes the feedback in force off, which changes only after a boundary
    // instant's sample: the samples from `owed` on are kept as pieces, each with its feedback,
    // and written PIECES at a time (and at the end) in one pass, which with checkInput stops at
    // a sample given that is not a finite number (flush is then false). The bit pattern replaces
    // the block afterwards; samples it does not reach keep their input values.
    bool wroteFinite = true;
    std::size_t owed = 0;
    std::size_t ends[PIECES];
    double feedbacks[PIECES];
    std::size_t pieces = 0;
    auto flush = [&]() {
        if (pieces == 0)
            return true;
        bool finite = true;
        const long at =
            gSubtractPieces(x, owed, ends, feedbacks, pieces, checkInput, finite);
        if (at >= 0) {
            stop(int(at));
            return false;
        }
        wroteFinite = wroteFinite && finite;
        owed = ends[pieces - 1];
        pieces = 0;
        return true;
    };
    // The samples before end take the feedback in force off.
    auto write = [&](int end) {
        const std::size_t to = std::size_t(end);
        if (block.bitPatternOut || to <= (pieces ? ends[pieces - 1] : owed))
            return true;
        ends[pieces] = to;
        feedbacks[pieces] = feedback;
        return ++pieces < PIECES || flush();
    };
    int k = 0;
    int j = 0;
    while (j < n) {
        // A sample is an event when it reaches either instant (one that is not a number never).
        const double limit =
            (nextBoundary < nextData || nextData != nextData) ? nextBoundary : nextData;
        j = firstReaching(before, dt, perDt, limit, j, n);
        if (j == n)
            break;
        // The block, which may be far from the cache (a host's, or one too long for it), is
        // fetched a little ahead of the engine.
        if (j + PREFETCHED_AHEAD < n)
            gPrefetch(x + j + PREFETCHED_AHEAD, 16);
        const double t = static_cast<double>(before + j) * dt;
        const double y = x[j] - feedback;
        if (t >= nextBoundary) {
            if (!write(j + 1))
                return 0;
            boundary = y;
            feedback = pending;
            nextBoundary += clockPeriod;
        }
        if (t >= nextData) {
            ++decisions;
            if (nave >= 1 && ++sinceUpdate == nave)
                sinceUpdate = 0;
            ++k;
            double s0 = lastData, s1 = boundary, s2 = y;
            if (duo) {
                const double shift = (s0 + s1 + s2 < 0.0) ? mThresholds[0] : mThresholds[1];
                s0 -= shift, s1 -= shift, s2 -= shift;
            }
            if (!haveDecision) {
                // The members as an exception leaves them (the handler touches no local of the
                // timing, which so stays in registers).
                keep();
                try {
                    if (readDecision)
                        readDecision(decision);
                } catch (...) {
                    // As when the block was checked before the stage: its input first (the
                    // samples from owed on are as given); else the samples before are written.
                    const long at =
                        checkInput ? gFirstNonFinite(x + owed, std::size_t(n) - owed) : -1;
                    if (at >= 0) {
                        stop(int(owed) + int(at));
                        return 0;
                    }
                    flush();
                    throw;
                }
                haveDecision = true;
            }
            const TCDRLoop::TResult r = mCdr.InlineUpdate(s0, s1, s2);
            clockPeriod = r.period;
            const TSlice s = SliceAt(y);
            for (int b = 0; b < s.bitCount; ++b)
                mBits.push_back(s.bits[b]);
            const double v = s.decision * level;
            if (r.locked) {
                const bool adapt = nave >= 1 && sinceUpdate == 0;
                pending = AdaptTaps(v, y - v, adapt, decision.gain, nave, taps);
            } else {
                pending = AdaptTaps(v, 0.0, false, decision.gain, nave, taps);
            }
            clock += clockPeriod;
            mPendingClocks.push_back(clock);
            nextBoundary = nextData + clockPeriod / 2.0;
            nextData += clockPeriod;
            lastData = y;
        }
        ++j;
    }
    if (!write(n) || !flush())
        return 0;
    keep();
    mSample += n;
    mNextClockTime = clock;
    // A time belongs to the block of its nearest sample.
    ReportClocks(clockTimes, TBitGrid(block.hostSamplesPerBit).BitsStarted(before, n),
                 (double(mSample) - 0.5) * dt);

    // The bit pattern writes only +-1; what it does not reach keeps the input.
    mWroteFinite = wroteFinite;
    if (block.bitPatternOut)
        BitPatternOut(x, n, block.samplesPerUI);
    return k;
}

void TDFEEngine::SaveState()
{
    mSaved.weights.assign(mWeights.begin(), mWeights.end());
    mSaved.decisions.assign(mDecisions.begin(), mDecisions.end());
    mSaved.accum.assign(mAccum.begin(), mAccum.end());
    mSaved.pendingClocks = mPendingClocks;
    mSaved.clockPeriod = mClockPeriod;
    mSaved.nextClockTime = mNextClockTime;
    mSaved.sample = mSample;
    mSaved.decision = mDecision;
    mSaved.feedback = mFeedback;
    mSaved.pending = mPending;
    mSaved.lastData = mLastData;
    mSaved.boundary = mBoundary;
    mSaved.nextBoundary = mNextBoundary;
    mSaved.nextData = mNextData;
    mCdr.SaveState();
}

void TDFEEngine::RestoreState()
{
    gRefill(mWeights, mSaved.weights);
    gRefill(mDecisions, mSaved.decisions);
    gRefill(mAccum, mSaved.accum);
    mPendingClocks = mSaved.pendingClocks;
    mClockPeriod = mSaved.clockPeriod;
    mNextClockTime = mSaved.nextClockTime;
    mSample = mSaved.sample;
    mDecision = mSaved.decision;
    mFeedback = mSaved.feedback;
    mPending = mSaved.pending;
    mLastData = mSaved.lastData;
    mBoundary = mSaved.boundary;
    mNextBoundary = mSaved.nextBoundary;
    mNextData = mSaved.nextData;
    mCdr.RestoreState();
}

void TDFEEngine::ReportClocks(double* clockTimes, int64_t room, double end)
{
    if (!clockTimes) {
        // The host takes no clock times: only the newest is kept, to go on from.
        if (mPendingClocks.size() > 1)
            mPendingClocks.erase(mPendingClocks.begin(), mPendingClocks.end() - 1);
        return;
    }
    // Oldest first, one per bit the block starts, and the -1 behind them; the newest only when
    // it lies before end (it is usually the start of the next bit).
    std::size_t ready = mPendingClocks.size();
    if (ready > 0 && !(mPendingClocks.back() < end))
        --ready;
    const std::size_t k = room > 0 ? std::min(ready, std::size_t(room)) : 0;
    for (std::size_t i = 0; i < k; ++i)
        clockTimes[i] = mPendingClocks[i];
    clockTimes[k] = -1.0;
    mPendingClocks.erase(mPendingClocks.begin(), mPendingClocks.begin() + std::ptrdiff_t(k));
    if (mPendingClocks.size() > MAX_PENDING_CLOCKS) {
        const std::size_t extra = mPendingClocks.size() - MAX_PENDING_CLOCKS;
        mPendingClocks.erase(mPendingClocks.begin(),
                             mPendingClocks.begin() + std::ptrdiff_t(extra));
        mClocksDropped += int64_t(extra);
    }
}

void TDFEEngine::BitPatternOut(double* x, int n, int samplesPerUI) const
{
    int pos = 0;
    for (int bit : mBits) {
        for (int s = 0; s < samplesPerUI && pos < n; ++s)
            x[pos++] = bit ? 1.0 : -1.0;
        if (pos >= n)
            break;
    }
}

std::vector<double> TDFEEngine::ImpulseResponse(int samplesPerUI) const
{
    std::vector<double> ir;
    ImpulseResponse(samplesPerUI, ir);
    return ir;
}

bool TDFEEngine::ImpulseFits(int ntap, int samplesPerUI)
{
    if (ntap < 0 || samplesPerUI < 1)
        return true;
    return (std::size_t(ntap) + 1) * std::size_t(samplesPerUI) <= MAX_IMPULSE_TAPS;
}

int TDFEEngine::MaxTaps(int samplesPerUI)
{
    if (samplesPerUI < 1)
        return MAX_TAPS;
    const std::size_t fit = MAX_IMPULSE_TAPS / std::size_t(samplesPerUI);
    return fit < 1 ? 0 : int(std::min<std::size_t>(fit - 1, std::size_t(MAX_TAPS)));
}

void TDFEEngine::ImpulseResponse(int samplesPerUI, std::vector<double>& ir) const
{
    // A response too long to hold (Setup refused it) is left as the single 1.
    if (samplesPerUI < 1 || !ImpulseFits(int(mWeights.size()), samplesPerUI)) {
        ir.assign(1, 1.0);
        return;
    }
    const std::size_t taps = mWeights.size();
    ir.assign((taps + 1) * static_cast<std::size_t>(samplesPerUI), 0.0);
    ir[0] = 1.0;
    for (std::size_t i = 0; i < taps; ++i)
        ir[(i + 1) * static_cast<std::size_t>(samplesPerUI)] -= mWeights[i];
}

}  // namespace ORV
