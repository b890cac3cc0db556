// The clock recovery over 262,144 bits, inside the equaliser stage of a built-in model: one
// clock per bit, no wrong decision and a mean period at the data's bit time, for a grid of loop
// settings, on the shipped channel and on a clean NRZ wave, at the nominal bit time and with
// the data 1000 ppm off it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "common/HostClockArray.h"
#include "stages/cdr/TCDR.h"
#include "stages/LongRunWaves.h"
#include "stages/dfe/TDFE.h"
#include "tools/orvhost/Prbs.h"

namespace ORV {
namespace {

const double kUI = 100e-12;
const double kDt = 3.125e-12;  // 32 samples per nominal UI, as the shipped channel
const std::size_t kBits = 262144;
const std::size_t kBlock = 8192;
const std::size_t kTail = 16384;  // clocks over which the mean period is taken

struct TLoop {
    double delta, alpha;
    int lock;
};

struct TRun {
    std::vector<double> clock;  // as the host's arrays received them
    std::vector<double> next;   // the clock after each block: a running sum of periods
    std::vector<std::size_t> decided;  // decisions up to the end of each block
    std::vector<int> bits;
    int64_t dropped = 0;  // clock times without room in the host's arrays
    std::size_t lockedBlocks = 0;   // blocks that ended locked
    std::size_t firstLockedBlock = 0;
    bool unlockedAfterLock = false;
};

TRun runDfe(const TLoop& loop, const std::vector<double>& input)
{
    const std::string text =
        "(cdr_long (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_NRZ) (DFE_PARM_GAIN 1e-4)"
        " (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (DFE_PARM_NAVE 16) (CDR_PARM_DELTA " +
        std::to_string(loop.delta) + ") (CDR_PARM_ALPHA " + std::to_string(loop.alpha) +
        ") (CDR_PARM_LOCK " + std::to_string(loop.lock) +
        ") (CDR_PARM_LOCTOL 2) (CDR_PARM_LOCLEN 8))";
    TAMIParam tree;
    tree.Parse(text);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "cdr_long", kDt, kUI));
    TDFE* dfe = dynamic_cast<TDFE*>(model->Chain().at(0));
    std::vector<double> ir = {1.0};
    std::string in = "x";
    char* out = nullptr;
    char* msg = nullptr;
    EXPECT_EQ(model->Init(ir.data(), 1, 0, kDt, kUI, &in[0], &out, &msg), 1);
    TRun run;
    std::vector<double> wave = input;
    for (std::size_t off = 0, block = 0; off < wave.size(); off += kBlock, ++block) {
        const std::size_t n = std::min(kBlock, wave.size() - off);
        orvtest::THostClockArray clock(int64_t(off), int64_t(n), {32, 1});
        EXPECT_EQ(model->GetWave(wave.data() + off, int(n), clock.Data(), nullptr), 1);
        EXPECT_TRUE(clock.CanaryKept() && clock.Terminated());
        const std::vector<double> times = clock.Times();
        run.clock.insert(run.clock.end(), times.begin(), times.end());
        run.bits.insert(run.bits.end(), dfe->Engine()->Bits().begin(),
                        dfe->Engine()->Bits().end());
        run.next.push_back(dfe->Engine()->NextClockTime());
        run.decided.push_back(run.bits.size());
        const bool locked = dfe->ClockRecovery()->Loop().Locked();
        if (locked && !run.lockedBlocks)
            run.firstLockedBlock = block;
        if (!locked && run.lockedBlocks)
            run.unlockedAfterLock = true;
        run.lockedBlocks += locked ? 1 : 0;
    }
    run.dropped = dfe->Engine()->ClocksDropped();
    return run;
}

// Decisions lag the bits by the channel's delay: the lag at which the first decisions agree.
int lagOf(const std::vector<int>& decided, const std::vector<int>& bits)
{
    for (int lag = 0; lag < 4; ++lag) {
        int agree = 0;
        for (std::size_t i = 100; i < 1100 && i < decided.size(); ++i)
            agree += decided[i] == bits[i - std::size_t(lag)] ? 1 : 0;
        if (agree == 1000)
            return lag;
    }
    return -1;
}

// The clock recovery's mean period over the last kTail decisions or more (whole blocks).
double tailPeriod(const TRun& r)
{
    for (std::size_t b = r.decided.size(); b-- > 0;)
        if (r.decided.back() - r.decided[b] >= kTail)
            return (r.next.back() - r.next[b]) / double(r.decided.back() - r.decided[b]);
    return 0.0;
}

// One correct decision per bit, lock from the first blocks on and never lost, and the mean
// period of the last decisions at the data's bit time. The host's arrays, sized by its bit time,
// get one clock time per data bit (and the end of the last bit when it lies within the wave)
// when the data is not faster; data faster than the host's bit time decides more often than
// the host's blocks start bits, and the clock times beyond are not reported.
void expectHeldLock(const TLoop& loop, const std::vector<double>& wave,
                    const std::vector<int>& bits, double tData, const std::string& where)
{
    const TRun r = runDfe(loop, wave);
    const std::string what = where + " DELTA " + std::to_string(loop.delta) + " ALPHA " +
                             std::to_string(loop.alpha) + " LOCK " + std::to_string(loop.lock);
    const std::size_t hostBits = (wave.size() + 31) / 32;
    if (hostBits >= bits.size()) {
        EXPECT_GE(r.clock.size(), bits.size()) << what;
        EXPECT_LE(r.clock.size(), bits.size() + 1) << what;
        EXPECT_EQ(r.dropped, 0) << what;
    } else {
        // Every time reported, dropped or still waiting for room.
        const std::size_t made = bits.size() + 1;
        const std::size_t accounted = r.clock.size() + std::size_t(r.dropped);
        EXPECT_LE(r.clock.size(), hostBits) << what;
        EXPECT_GT(r.dropped, 0) << what;
        EXPECT_LE(accounted, made) << what;
        EXPECT_GE(accounted + TDFEEngine::MAX_PENDING_CLOCKS, made) << what;
    }
    ASSERT_EQ(r.bits.size(), bits.size()) << what;
    const int lag = lagOf(r.bits, bits);
    ASSERT_GE(lag, 0) << what;
    std::size_t wrong = 0;
    for (std::size_t i = std::size_t(lag); i < r.bits.size(); ++i)
        wrong += r.bits[i] != bits[i - std::size_t(lag)] ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << what;
    EXPECT_LT(r.firstLockedBlock, 4u) << what;
    EXPECT_FALSE(r.unlockedAfterLock) << what;
    EXPECT_NEAR(tailPeriod(r), tData, 1e-15) << what;
}

struct TWave {
    int prbs;
    bool shipped;
    double ppm;  // offset of the data's bit time from the nominal one
};

std::string waveName(const TWave& w)
{
    std::string name = "Prbs" + std::to_string(w.prbs) +
                       (w.shipped ? "ShippedChannel" : "CleanNrz");
    if (w.ppm != 0.0)
        name += (w.ppm > 0 ? "Slower" : "Faster") + std::to_string(int(std::fabs(w.ppm))) + "ppm";
    return name;
}

std::string paramName(const ::testing::TestParamInfo<TWave>& info)
{
    return waveName(info.param);
}

void PrintTo(const TWave& w, std::ostream* os)
{
    *os << waveName(w);
}

class CdrLongRun : public ::testing::TestWithParam<TWave> {
protected:
    void SetUp() override
    {
        const TWave& w = GetParam();
        bits = orvhost::GeneratePrbs(w.prbs, kBits);
        const std::vector<double> pulse = longrun::pulseResponse(w.shipped);
        ASSERT_FALSE(pulse.empty());
        tData = kUI * (1.0 + w.ppm * 1e-6);
        wave = longrun::channelWave(bits, tData, kDt, pulse);
    }
    std::vector<int> bits;
    std::vector<double> wave;
    double tData = kUI;
};

// At the nominal bit time: every setting of the grid whose ALPHA / LOCK is at most 0.25.
class CdrLongRunNominal : public CdrLongRun {};

TEST_P(CdrLongRunNominal, EveryLoopSettingHoldsLock)
{
    for (double delta : {0.1, 0.5, 2.0})
        for (double alpha : {0.1, 1.0})
            for (int lock : {8, 64, 128})
                expectHeldLock({delta, alpha, lock}, wave, bits, tData, waveName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Waves, CdrLongRunNominal,
                         ::testing::Values(TWave{7, true, 0}, TWave{15, true, 0},
                                           TWave{7, false, 0}, TWave{15, false, 0}),
                         paramName);

// 1000 ppm off: the data drifts 0.1 ps per UI, about 0.2 ps per transition, which a correction
// step of 0.5 ps or more covers while the phase history builds up the frequency offset.
class CdrLongRunOffset : public CdrLongRun {};

TEST_P(CdrLongRunOffset, LoopTracksTheDataRate)
{
    for (double delta : {0.5, 2.0})
        for (double alpha : {0.1, 1.0})
            for (int lock : {8, 64, 128})
                expectHeldLock({delta, alpha, lock}, wave, bits, tData, waveName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Waves, CdrLongRunOffset,
                         ::testing::Values(TWave{7, true, 1000}, TWave{7, true, -1000},
                                           TWave{7, false, 1000}, TWave{7, false, -1000}),
                         paramName);

}  // namespace
}  // namespace ORV
