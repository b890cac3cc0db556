// The equaliser core on a PRBS7 channel with two post-cursors (0.3 and 0.1), 5 samples per UI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/HostClockArray.h"
#include "stages/cdr/TCDRLoop.h"
#include "stages/dfe/TDFEEngine.h"
#include "stages/dfe/PrbsChannel.h"

namespace ORV {
namespace {

const double kUI = 1e-10;
const double kDt = 2e-11;
const int kSpui = 5;

struct ChannelRun {
    std::vector<double> out;    // equalised waveform
    std::vector<double> clock;  // clock times of all blocks, without terminators
    std::vector<int> bits;      // decided bits of all blocks
    int decisions = 0;
    int lockedAtDecision = 0;   // first decision after which the recovery reported lock
    double w0 = 0, w1 = 0;
    bool terminated = true;     // every block's list ended with -1 within its bits + 1 entries
    bool canaryKept = true;     // nothing written behind them
};

struct Params {
    double gain = 0.01;
    int nave = 1;
    int ntap = 2;
    double delta = 1e-6;
    int modulation = TDFEEngine::MOD_NRZ;
};

ChannelRun runChannel(const std::vector<double>& wave, int blockSize, const Params& p = Params())
{
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    cdr.Setup(8, 10, kUI);
    dfe.Setup(p.ntap, 1.0, p.modulation, kUI);
    TDFEEngine::TBlockSettings block;
    block.level = 1.0;
    block.nave = p.nave;
    block.sampleInterval = kDt;
    block.samplesPerUI = kSpui;
    block.hostSamplesPerBit = kSpui;
    ChannelRun run;
    run.out = wave;
    for (std::size_t off = 0; off < wave.size(); off += blockSize) {
        const int n = static_cast<int>(std::min<std::size_t>(blockSize, wave.size() - off));
        orvtest::THostClockArray clock(int64_t(off), n, {kSpui, 1});
        const int k = dfe.Process(run.out.data() + off, n, clock.Data(), block,
                                  [&](TDFEEngine::TDecisionSettings& d) {
                                      d.gain = p.gain;
                                      TCDRLoop::TUpdateSettings s;
                                      s.delta = p.delta;
                                      s.alpha = 0.0;
                                      s.loctol = 1.0;
                                      s.loclen = 10;
                                      cdr.SetUpdateSettings(s);
                                  });
        const std::vector<double> times = clock.Times();
        run.clock.insert(run.clock.end(), times.begin(), times.end());
        run.terminated = run.terminated && clock.Terminated();
        run.canaryKept = run.canaryKept && clock.CanaryKept();
        run.bits.insert(run.bits.end(), dfe.Bits().begin(), dfe.Bits().end());
        if (!run.lockedAtDecision && cdr.Locked())
            run.lockedAtDecision = run.decisions + k;
        run.decisions += k;
    }
    if (dfe.Weights().size() == 2) {
        run.w0 = dfe.Weights()[0];
        run.w1 = dfe.Weights()[1];
    }
    return run;
}

class DfeEngineChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        bits = test::prbs7Bits(2000);
        wave = test::isiChannel(bits, kSpui);
    }
    std::vector<int> bits;
    std::vector<double> wave;
};

TEST_F(DfeEngineChannel, OneBlockLocksConvergesAndDecidesEveryBit)
{
    // Blocks of one UI show the decision at which lock came; the one-block run must agree.
    const ChannelRun perUI = runChannel(wave, kSpui);
    EXPECT_EQ(perUI.lockedAtDecision, 9);

    const ChannelRun r = runChannel(wave, 10000);
    EXPECT_EQ(r.decisions, 2000);
    EXPECT_TRUE(r.terminated);  // 2,000 times, then -1: 2,001 entries
    EXPECT_TRUE(r.canaryKept);
    EXPECT_EQ(r.bits, bits);
    // The feedback taps equal the channel's post-cursors: entry 0 is two UIs back.
    EXPECT_NEAR(r.w0, 0.1, 1e-6);
    EXPECT_NEAR(r.w1, 0.3, 1e-6);
    // Clock times: a running sum of periods from 0, each within a step of the UI.
    ASSERT_EQ(r.clock.size(), 2000u);
    EXPECT_EQ(r.clock[0], 0.0);
    for (std::size_t i = 1; i < r.clock.size(); ++i)
        ASSERT_NEAR(r.clock[i] - r.clock[i - 1], kUI, 1.5e-18) << i;
    // Once converged, the equalised samples are the clean symbols, except the first sample of
    // each UI, which still carries the feedback of the previous one.
    for (std::size_t j = wave.size() - 50; j < wave.size(); ++j)
        if (j % kSpui != 0) {
            EXPECT_NEAR(std::fabs(r.out[j]), 1.0, 1e-6) << j;
        }
}

TEST_F(DfeEngineChannel, BlockSizeDoesNotChangeDecisionsOrClock)
{
    const ChannelRun whole = runChannel(wave, 10000);
    for (int blockSize : {1024, 333, 7, 5, 3, 1}) {
        const ChannelRun cut = runChannel(wave, blockSize);
        EXPECT_EQ(cut.decisions, 2000) << blockSize;
        EXPECT_TRUE(cut.terminated) << blockSize;
        EXPECT_TRUE(cut.canaryKept) << blockSize;
        EXPECT_EQ(cut.bits, whole.bits) << blockSize;
        ASSERT_EQ(cut.clock.size(), whole.clock.size()) << blockSize;
        for (std::size_t i = 0; i < cut.clock.size(); ++i)
            ASSERT_NEAR(cut.clock[i], whole.clock[i], 1e-20) << blockSize << " " << i;
        EXPECT_EQ(cut.out, whole.out) << blockSize;
        EXPECT_EQ(cut.w0, whole.w0) << blockSize;
        EXPECT_EQ(cut.w1, whole.w1) << blockSize;
    }
}

TEST_F(DfeEngineChannel, AveragingSlowsAdaptationByItsFactor)
{
    // The mean tap error of this LMS loop shrinks by (1 - mu) per weight update; with NAVE
    // averaged corrections per update there are about (2000 - 8) / NAVE updates after lock.
    struct Case {
        int nave;
    };
    for (const Case c : std::vector<Case>{{2}, {4}}) {
        Params p;
        p.nave = c.nave;
        const ChannelRun r = runChannel(wave, 10000, p);
        const double updates = (2000.0 - 8.0) / c.nave;
        const double predicted = std::pow(1.0 - p.gain, updates);
        EXPECT_GT((0.3 - r.w1) / 0.3, predicted / 2) << c.nave;
        EXPECT_LT((0.3 - r.w1) / 0.3, predicted * 2) << c.nave;
        EXPECT_GT((0.1 - r.w0) / 0.1, predicted / 2) << c.nave;
        EXPECT_LT((0.1 - r.w0) / 0.1, predicted * 2) << c.nave;
        EXPECT_EQ(r.bits, bits) << c.nave;
    }
}

TEST_F(DfeEngineChannel, WithoutAdaptationTheWaveformPassesUnchanged)
{
    struct Case {
        const char* what;
        Params p;
    };
    std::vector<Case> cases(4);
    cases[0].what = "gain 0";
    cases[0].p.gain = 0.0;
    cases[1].what = "zero step never locks";
    cases[1].p.delta = 0.0;
    cases[2].what = "nave 0";
    cases[2].p.nave = 0;
    cases[3].what = "no taps";
    cases[3].p.ntap = 0;
    for (const Case& c : cases) {
        const ChannelRun r = runChannel(wave, 1024, c.p);
        EXPECT_EQ(r.out, wave) << c.what;
        EXPECT_EQ(r.w0, 0.0) << c.what;
        EXPECT_EQ(r.w1, 0.0) << c.what;
        EXPECT_EQ(r.decisions, 2000) << c.what;
    }
}

// A clock recovery whose bit time is far below the host's decides at every sample: the host's
// array still gets one time per bit the block starts and the -1 behind them, the others wait
// (MAX_PENDING_CLOCKS at most) and the oldest beyond are counted as dropped.
TEST(DfeEngine, ClockTimesStayWithinTheHostsBitsPlusOne)
{
    struct Case {
        std::vector<int> blocks;
        bool withArray;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 1, 1, 1, 1}, true}, {{4, 4, 4}, true}, {{4, 4}, false}, {{0, 3}, true},
        {{100, 1000, 7}, true},
    };
    for (const Case& c : cases) {
        TCDRLoop cdr;
        TDFEEngine dfe(cdr);
        cdr.Setup(8, 10, 1e-13);
        dfe.Setup(2, 1.0, TDFEEngine::MOD_NRZ, 1e-13);
        TDFEEngine::TBlockSettings block;
        block.sampleInterval = 1e-11;
        block.hostSamplesPerBit = 4.0;
        int64_t before = 0, decided = 0;
        std::vector<double> reported;
        for (int n : c.blocks) {
            SCOPED_TRACE(std::to_string(n) + " samples at " + std::to_string(before));
            std::vector<double> x(std::size_t(n), 0.5);
            orvtest::THostClockArray clock(before, n, {4, 1});
            const int k =
                dfe.Process(x.data(), n, c.withArray ? clock.Data() : nullptr, block, nullptr);
            EXPECT_EQ(k, before == 0 ? std::max(n - 1, 0) : n);  // every sample but t = 0
            decided += k;
            EXPECT_TRUE(clock.CanaryKept());
            if (c.withArray) {
                EXPECT_TRUE(clock.Terminated());
                const std::vector<double> times = clock.Times();
                EXPECT_EQ(int64_t(times.size()), orvtest::HostBitsStarted(before, n, {4, 1}));
                reported.insert(reported.end(), times.begin(), times.end());
            }
            before += n;
        }
        // The times come in order, clock periods (1e-13 s) from 0; those skipped are the ones
        // dropped, the oldest beyond MAX_PENDING_CLOCKS waiting.
        int64_t last = -1;
        for (double t : reported) {
            const int64_t index = std::llround(t / 1e-13);
            EXPECT_NEAR(t, double(index) * 1e-13, 1e-20);
            EXPECT_GT(index, last);
            last = index;
        }
        if (!c.withArray) {
            EXPECT_EQ(dfe.ClocksDropped(), 0);
            continue;
        }
        EXPECT_LE(last + 1 - int64_t(reported.size()), dfe.ClocksDropped());
        const int64_t waiting = decided + 1 - int64_t(reported.size()) - dfe.ClocksDropped();
        EXPECT_GE(waiting, 0);
        EXPECT_LE(waiting, int64_t(TDFEEngine::MAX_PENDING_CLOCKS));
    }
}

TEST(DfeEngine, ClockTimesGoToTheBlockThatHoldsThem)
{
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    cdr.Setup(8, 10, kUI);
    dfe.Setup(2, 1.0, TDFEEngine::MOD_NRZ, kUI);
    TDFEEngine::TBlockSettings block;
    block.sampleInterval = kDt;
    block.hostSamplesPerBit = kSpui;
    std::vector<double> x(5, 1.0), clock(6, 7.0);
    // t = 0, 2e-11: bit 0 starts, no decision yet; the clock's first time, 0, lies in the block.
    ASSERT_EQ(dfe.Process(x.data(), 2, clock.data(), block, nullptr), 0);
    EXPECT_EQ(clock[0], 0.0);
    EXPECT_EQ(clock[1], -1.0);
    EXPECT_EQ(dfe.NextClockTime(), 0.0);
    // t = 4e-11 .. 8e-11: the decision at 6e-11 gives the next time, kUI, the start of bit 1
    // in the next block.
    ASSERT_EQ(dfe.Process(x.data(), 3, clock.data(), block, nullptr), 1);
    EXPECT_EQ(clock[0], -1.0);
    EXPECT_DOUBLE_EQ(dfe.NextClockTime(), kUI);
    ASSERT_EQ(dfe.Process(x.data(), 1, clock.data(), block, nullptr), 0);
    EXPECT_DOUBLE_EQ(clock[0], kUI);
    EXPECT_EQ(clock[1], -1.0);
}

TEST(DfeEngine, SlicerByModulation)
{
    struct Case {
        int modulation;
        double x;
        double decision;
        std::vector<int> bits;
    };
    const double L = 2.0;
    const std::vector<Case> cases = {
        {TDFEEngine::MOD_NRZ, 0.3, 1.0, {1}},
        {TDFEEngine::MOD_NRZ, -0.3, -1.0, {0}},
        {TDFEEngine::MOD_NRZ, 0.0, 0.0, {0}},
        {TDFEEngine::MOD_DUO_BINARY, 0.99, 0.0, {0}},   // inside (-L/2, L/2)
        {TDFEEngine::MOD_DUO_BINARY, -0.99, 0.0, {0}},
        {TDFEEngine::MOD_DUO_BINARY, 1.0, 1.0, {}},     // on a threshold: outside
        {TDFEEngine::MOD_DUO_BINARY, -1.5, -1.0, {}},
        {TDFEEngine::MOD_PAM4, 1.5, 1.0, {1, 1}},
        {TDFEEngine::MOD_PAM4, 4.0 / 3.0, 1.0 / 3.0, {1, 0}},  // at 2L/3: the inner level
        {TDFEEngine::MOD_PAM4, 0.1, 1.0 / 3.0, {1, 0}},
        {TDFEEngine::MOD_PAM4, 0.0, -1.0 / 3.0, {0, 1}},
        {TDFEEngine::MOD_PAM4, -1.0, -1.0 / 3.0, {0, 1}},
        {TDFEEngine::MOD_PAM4, -4.0 / 3.0, -1.0, {0, 0}},
        {TDFEEngine::MOD_OTHER, 0.7, 0.0, {}},
    };
    for (const Case& c : cases) {
        TCDRLoop cdr;
        TDFEEngine dfe(cdr);
        dfe.Setup(1, L, c.modulation, kUI);
        const TDFEEngine::TSlice s = dfe.Slice(c.x);
        EXPECT_EQ(s.decision, c.decision) << c.modulation << " " << c.x;
        EXPECT_EQ(std::vector<int>(s.bits, s.bits + s.bitCount), c.bits)
            << c.modulation << " " << c.x;
    }
}

TEST(DfeEngine, BitPatternOutWritesOneUIPerBit)
{
    // Levels held 4 samples each, decisions at samples 2, 6 and 10.
    struct Case {
        const char* what;
        int modulation;
        std::vector<double> x;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        // Two bits per decision: 1 -> (1,1), -1/3 -> (0,1), -1/3 -> (0,1); the block holds 3.
        {"pam4", TDFEEngine::MOD_PAM4,
         {1, 1, 1, 1, -0.2, -0.2, -0.2, -0.2, 0.0, 0.0, 0.0, 0.0},
         {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1}},
        // Three bits cover 12 samples; the 13th keeps its input value.
        {"nrz", TDFEEngine::MOD_NRZ,
         {0.5, 0.5, 0.5, 0.5, -0.7, -0.7, -0.7, -0.7, 0.2, 0.2, 0.2, 0.2, 0.3},
         {1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 0.3}},
    };
    for (const Case& c : cases) {
        TCDRLoop cdr;
        TDFEEngine dfe(cdr);
        cdr.Setup(8, 10, 4e-10);
        dfe.Setup(1, 1.0, c.modulation, 4e-10);
        TDFEEngine::TBlockSettings block;
        block.sampleInterval = 1e-10;
        block.samplesPerUI = 4;
        block.bitPatternOut = true;
        std::vector<double> x = c.x;
        ASSERT_EQ(dfe.Process(x.data(), static_cast<int>(x.size()), nullptr, block, nullptr), 3)
            << c.what;
        EXPECT_EQ(x, c.expected) << c.what;
    }
}

TEST(DfeEngine, NegativeTapCountFailsSetupAndRunsWithoutTaps)
{
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    EXPECT_FALSE(dfe.Setup(-2, 1.0, TDFEEngine::MOD_NRZ, kUI));
    EXPECT_TRUE(dfe.Weights().empty());
    EXPECT_EQ(dfe.ImpulseResponse(5), std::vector<double>({1, 0, 0, 0, 0}));
}

TEST(DfeEngine, ImpulseResponseSubtractsWeightsAtUISpacing)
{
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    cdr.Setup(8, 10, kUI);
    dfe.Setup(2, 1.0, TDFEEngine::MOD_NRZ, kUI);
    // Locked from the start is not possible; drive Adapt directly with the adapt flag.
    dfe.Adapt(1.0, 0.0, false, 1.0, 1);
    dfe.Adapt(-1.0, 0.0, false, 1.0, 1);          // decisions now 1, -1
    dfe.Adapt(1.0, 0.5, true, 1.0, 1);            // weights += 0.5 * (1, -1)
    EXPECT_EQ(dfe.ImpulseResponse(3), std::vector<double>({1, 0, 0, -0.5, 0, 0, 0.5, 0, 0}));
    // Averaging: accumulate twice, update by the mean.
    dfe.Adapt(1.0, 0.25, false, 1.0, 2);          // decisions -1, 1
    dfe.Adapt(1.0, 0.25, true, 1.0, 2);           // decisions 1, 1
    // acc = 0.25*(-1, 1) + 0.25*(1, 1) = (0, 0.5); weights += acc / 2
    EXPECT_EQ(dfe.Weights()[0], 0.5);
    EXPECT_EQ(dfe.Weights()[1], -0.25);
}


TEST(DfeEngine, DuoBinarySlicesUnshiftedAndShiftsOnlyThePhaseDetectorInput)
{
    // L = 2: thresholds -1 and +1. UIs alternate 1.5 (outside: +1, no bit) and 0.5 (inside: 0,
    // bit 0). Seen by the phase detector, each triple is shifted by +1 (its sum is positive), so
    // 1.5 / 0.5 become 0.5 / -0.5: transitions the unshifted values do not have.
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    cdr.Setup(8, 10, kUI);
    TCDRLoop::TUpdateSettings us;
    us.delta = 1.0;
    us.loctol = 1.0;
    us.loclen = 10;
    cdr.SetUpdateSettings(us);
    dfe.Setup(0, 2.0, TDFEEngine::MOD_DUO_BINARY, kUI);
    TDFEEngine::TBlockSettings block;
    block.level = 2.0;
    block.sampleInterval = kDt;
    block.samplesPerUI = kSpui;
    std::vector<double> x;
    for (int k = 0; k < 20; ++k)
        for (int s = 0; s < kSpui; ++s)
            x.push_back(k % 2 ? 0.5 : 1.5);
    const std::vector<double> input = x;
    const int n = static_cast<int>(x.size());
    ASSERT_EQ(dfe.Process(x.data(), n, nullptr, block, nullptr), 20);
    EXPECT_EQ(dfe.Bits(), std::vector<int>(10, 0));
    EXPECT_EQ(x, input);  // no taps: the waveform passes
    int corrections = 0;
    for (double h : cdr.CorrectionHistory())
        corrections += h != 0.0;
    EXPECT_GT(corrections, 0);
}

TEST(DfeEngine, StoredDecisionsCarryTheLevelLockedOrNot)
{
    struct Case {
        double delta;  // 0: never locks
        bool locked;
    };
    for (const Case c : std::vector<Case>{{0.0, false}, {1e-6, true}}) {
        TCDRLoop cdr;
        TDFEEngine dfe(cdr);
        cdr.Setup(8, 10, kUI);
        TCDRLoop::TUpdateSettings us;
        us.delta = c.delta;
        us.loctol = 1.0;
        us.loclen = 10;
        cdr.SetUpdateSettings(us);
        dfe.Setup(3, 2.0, TDFEEngine::MOD_NRZ, kUI);
        TDFEEngine::TBlockSettings block;
        block.level = 2.0;
        block.sampleInterval = kDt;
        block.samplesPerUI = kSpui;
        std::vector<double> x = test::isiChannel(test::prbs7Bits(40), kSpui, 0.0, 0.0);
        for (double& v : x)
            v *= 2.0;
        dfe.Process(x.data(), static_cast<int>(x.size()), nullptr, block, nullptr);
        EXPECT_EQ(cdr.Locked(), c.locked);
        for (double d : dfe.Decisions())
            EXPECT_EQ(std::fabs(d), 2.0) << c.delta;
    }
}

}  // namespace
}  // namespace ORV
