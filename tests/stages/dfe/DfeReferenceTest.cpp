// The equaliser stage inside a built-in model against its direct form (ReferenceDfe.h), bit for
// bit: equalised wave, clock times, decided bits, taps, lock state and phase history, block by
// block, over long runs, several block sizes and settings that put the lock test on its edges
// and the loop on the ends of its ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "common/HostClockArray.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "stages/LongRunWaves.h"
#include "stages/cdr/TCDR.h"
#include "stages/dfe/ReferenceDfe.h"
#include "stages/dfe/TDFE.h"
#include "tools/orvhost/Prbs.h"

namespace ORV {
namespace {

const double kUI = 100e-12;
const double kDt = 3.125e-12;  // 32 samples per UI
const int kSpui = 32;

// The settings of examples/builtin.ami; a case replaces some of them.
struct TSettings {
    std::string gain = "1e-4", ntap = "5", level = "0.5", nave = "16", bopt = "F";
    std::string delta = "0.5", alpha = "1", lock = "64", loctol = "2", loclen = "8";
    std::string modulation = "MOD_TYPE_NRZ";
};

std::string paramText(const TSettings& s)
{
    return "(dfe_ref (MDL_SUB_MODS DFE) (MDL_MOD_TYPE " + s.modulation + ") (DFE_PARM_GAIN " +
           s.gain + ") (DFE_PARM_NTAP " + s.ntap + ") (DFE_PARM_LEVEL " + s.level +
           ") (DFE_PARM_NAVE " + s.nave + ") (DFE_PARM_BOPT " + s.bopt + ") (CDR_PARM_DELTA " +
           s.delta + ") (CDR_PARM_ALPHA " + s.alpha + ") (CDR_PARM_LOCK " + s.lock +
           ") (CDR_PARM_LOCTOL " + s.loctol + ") (CDR_PARM_LOCLEN " + s.loclen + "))";
}

int modulationIndex(const std::string& name)
{
    if (name == "MOD_TYPE_DUO_BINARY")
        return TDFEEngine::MOD_DUO_BINARY;
    if (name == "MOD_TYPE_PAM4")
        return TDFEEngine::MOD_PAM4;
    return TDFEEngine::MOD_NRZ;
}

bool sameBits(const double* a, const double* b, std::size_t n, std::size_t& at)
{
    for (at = 0; at < n; ++at)
        if (std::memcmp(a + at, b + at, sizeof(double)) != 0)
            return false;
    return true;
}

template <class TBuffer>
std::vector<double> values(const TBuffer& b)
{
    return std::vector<double>(b.begin(), b.end());
}

// Runs the wave through both in the given blocks and reports the first difference. With
// reinitAt, both start again (a second Init) at the first block from that sample on: the taps
// and the timing restart, the clock recovery keeps its histories.
void expectSameAsReference(const TSettings& s, const std::vector<double>& input,
                           std::size_t blockSize, const std::string& what,
                           std::size_t reinitAt = 0)
{
    TAMIParam tree;
    tree.Parse(paramText(s));
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "dfe_ref", kDt, kUI));
    ASSERT_TRUE(model && model->Chain().size() == 1) << what;
    TDFE* dfe = dynamic_cast<TDFE*>(model->Chain().at(0));
    ASSERT_NE(dfe, nullptr) << what;
    std::vector<double> ir = {1.0};
    std::string in = "x";
    char* out = nullptr;
    char* msg = nullptr;
    reference::TCdrLoop refCdr;
    reference::TDfeEngine ref(refCdr);
    const double level = strToDouble(s.level);
    auto init = [&] {
        model->Init(ir.data(), 1, 0, kDt, kUI, &in[0], &out, &msg);
        ref.Setup(strToInt(s.ntap), level, modulationIndex(s.modulation), kUI);
        refCdr.Setup(strToInt(s.lock), strToInt(s.loclen), kUI);
    };
    init();
    TDFEEngine::TBlockSettings block;
    block.level = level;
    block.nave = strToInt(s.nave);
    block.sampleInterval = kDt;
    block.samplesPerUI = kSpui;
    block.bitPatternOut = s.bopt[0] == 'y' || s.bopt[0] == 'Y' || s.bopt[0] == 't';
    TCDRLoop::TUpdateSettings update;
    update.delta = strToDouble(s.delta);
    update.alpha = strToDouble(s.alpha);
    update.loctol = strToDouble(s.loctol);
    update.loclen = strToInt(s.loclen);
    const double gain = strToDouble(s.gain);

    std::vector<double> wave = input, refWave = input;
    std::vector<double> refClock(blockSize + 1, 7.0);
    // The clock times of every block so far: the model's as the host's arrays got them, the
    // direct form's as it writes them (all but the newest).
    std::vector<double> clocks, refClocks;
    std::size_t decisions = 0, start = 0;
    for (std::size_t off = 0; off < input.size(); off += blockSize) {
        const std::size_t n = std::min(blockSize, input.size() - off);
        if (reinitAt && off >= reinitAt) {
            init();
            reinitAt = 0;
            start = off;
        }
        orvtest::THostClockArray clock(int64_t(off - start), int64_t(n), {kSpui, 1});
        ASSERT_EQ(model->GetWave(wave.data() + off, int(n), clock.Data(), nullptr), 1) << what;
        ASSERT_TRUE(clock.CanaryKept() && clock.Terminated()) << what;
        const int k = ref.Process(refWave.data() + off, int(n), refClock.data(), block,
                                  [&](TDFEEngine::TDecisionSettings& d) {
                                      d.gain = gain;
                                      refCdr.SetUpdateSettings(update);
                                  });
        decisions += std::size_t(k);
        const std::string where = what + ", block at sample " + std::to_string(off);
        std::size_t at = 0;
        ASSERT_TRUE(sameBits(wave.data() + off, refWave.data() + off, n, at))
            << where << ": sample " << at << " " << wave[off + at] << " / " << refWave[off + at];
        const std::vector<double> times = clock.Times();
        clocks.insert(clocks.end(), times.begin(), times.end());
        for (std::size_t i = 0; i < n && refClock[i] != -1.0; ++i)
            refClocks.push_back(refClock[i]);
        // The same times; a time waits for a block with room (a loop faster than the bits
        // while it pulls in leaves a few waiting) or is reported in the block that holds it,
        // so the two lists differ at their ends by a few times.
        const std::size_t common = std::min(clocks.size(), refClocks.size());
        ASSERT_LE(std::max(clocks.size(), refClocks.size()) - common, 8u) << where;
        ASSERT_TRUE(sameBits(clocks.data(), refClocks.data(), common, at))
            << where << ": clock time " << at << " " << clocks[at] << " / " << refClocks[at];
        ASSERT_EQ(dfe->Engine()->Bits(), ref.Bits()) << where;
        ASSERT_EQ(dfe->ClockRecovery()->Loop().Locked(), refCdr.Locked()) << where;
        const std::vector<double> w = values(dfe->Engine()->Weights());
        const std::vector<double> rw = values(ref.Weights());
        ASSERT_EQ(w.size(), rw.size()) << where;
        ASSERT_TRUE(sameBits(w.data(), rw.data(), w.size(), at)) << where << ": weight " << at;
    }
    const std::vector<double> ph = values(dfe->ClockRecovery()->Loop().PhaseHistory());
    const std::vector<double> rph = values(refCdr.PhaseHistory());
    ASSERT_EQ(ph.size(), rph.size()) << what;
    std::size_t at = 0;
    EXPECT_TRUE(sameBits(ph.data(), rph.data(), ph.size(), at)) << what << ": phase " << at;
    const double next = dfe->Engine()->NextClockTime(), refNext = ref.NextClockTime();
    EXPECT_TRUE(sameBits(&next, &refNext, 1, at)) << what;
    // A run that decided nothing would not show much.
    EXPECT_GT(decisions, input.size() / kSpui / 2) << what;
}

std::vector<double> shippedWave(int prbs, std::size_t bits, double ppm)
{
    return longrun::channelWave(orvhost::GeneratePrbs(prbs, bits), kUI * (1.0 + ppm * 1e-6), kDt,
                                longrun::pulseResponse(true));
}

// 262,144 bits with the shipped settings, in one block and in blocks of several sizes.
TEST(DfeReference, ShippedSettingsOverLongRunsAtEveryBlockSize)
{
    const std::vector<double> nominal = shippedWave(7, 262144, 0.0);
    ASSERT_FALSE(nominal.empty());
    for (std::size_t block : {nominal.size(), std::size_t(1024), std::size_t(4099),
                              std::size_t(65536)})
        expectSameAsReference(TSettings(), nominal, block,
                              "PRBS7 nominal, blocks of " + std::to_string(block));
    expectSameAsReference(TSettings(), nominal, 4099, "PRBS7 nominal, Init again halfway",
                          nominal.size() / 2);
    const std::vector<double> offset = shippedWave(15, 262144, 1000.0);
    for (std::size_t block : {std::size_t(333), std::size_t(8192)})
        expectSameAsReference(TSettings(), offset, block,
                              "PRBS15 1000 ppm slow, blocks of " + std::to_string(block));
}

// Settings where the lock test sits on a tie, is decided by the phase variance, has a zero
// step, the loop sits on the ends of its ranges, or the histories are as short as they can be;
// and the other slicers.
TEST(DfeReference, LockTestEdgesAndOtherSettings)
{
    struct TCase {
        const char* what;
        void (*change)(TSettings&);
    };
    const std::vector<TCase> cases = {
        // With LOCLEN 1 the lock follows every single test, and with it the taps' adaptation.
        {"correction mean at LOCTOL 1/8 of LOCK 8",
         [](TSettings& s) { s.lock = "8"; s.loctol = "0.125"; s.loclen = "1"; }},
        {"correction mean at LOCTOL 1/4 of LOCK 64, ALPHA 0.1",
         [](TSettings& s) { s.loctol = "0.25"; s.alpha = "0.1"; s.loclen = "1"; }},
        {"correction mean at LOCTOL 1/16 of LOCK 128, DELTA 2",
         [](TSettings& s) { s.lock = "128"; s.loctol = "0.0625"; s.delta = "2"; s.loclen = "1"; }},
        {"correction mean at LOCTOL 1/2 of LOCK 8, hysteresis",
         [](TSettings& s) { s.lock = "8"; s.loctol = "0.5"; }},
        {"phase variance decides, LOCTOL 2e-11",
         [](TSettings& s) { s.loctol = "2e-11"; s.loclen = "1"; }},
        {"phase variance decides, LOCTOL 1e-12, LOCK 8",
         [](TSettings& s) { s.loctol = "1e-12"; s.lock = "8"; s.loclen = "1"; }},
        {"zero step", [](TSettings& s) { s.delta = "0"; }},
        {"the largest step, the frequency path at its bound",
         [](TSettings& s) { s.delta = "12.5"; s.alpha = "8"; }},
        {"the largest step and frequency gain, LOCK 1",
         [](TSettings& s) { s.delta = "12.5"; s.alpha = "0.125"; s.lock = "1"; }},
        {"LOCTOL 0", [](TSettings& s) { s.loctol = "0"; }},
        {"LOCK 1, ALPHA 0", [](TSettings& s) { s.lock = "1"; s.alpha = "0"; s.loctol = "1"; }},
        {"no lock history", [](TSettings& s) { s.loclen = "0"; }},
        {"fast adaptation, NAVE 1", [](TSettings& s) { s.gain = "0.02"; s.nave = "1"; }},
        {"no taps, no averaging", [](TSettings& s) { s.ntap = "0"; s.nave = "0"; }},
        {"bit pattern out", [](TSettings& s) { s.bopt = "yes"; }},
        {"duo-binary", [](TSettings& s) { s.modulation = "MOD_TYPE_DUO_BINARY"; }},
        {"PAM4", [](TSettings& s) { s.modulation = "MOD_TYPE_PAM4"; s.level = "0.3"; }},
    };
    const std::vector<double> wave = shippedWave(7, 65536, 0.0);
    const std::vector<double> clean =
        longrun::channelWave(orvhost::GeneratePrbs(15, 65536), kUI, kDt,
                             longrun::pulseResponse(false));
    for (const TCase& c : cases) {
        TSettings s;
        c.change(s);
        expectSameAsReference(s, wave, 4096, std::string(c.what) + ", shipped channel");
        expectSameAsReference(s, clean, 777, std::string(c.what) + ", clean NRZ, Init again",
                              clean.size() / 3);
    }
}

}  // namespace
}  // namespace ORV
