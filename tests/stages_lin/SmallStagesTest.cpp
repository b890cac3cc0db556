// Pass-through gain, automatic gain control and oscillator.
#include <gtest/gtest.h>

#include <cmath>

#include "LinTestUtil.h"
#include "stages/agc/TAGC.h"
#include "stages/pth/TPTH.h"
#include "stages/vco/TVCO.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

// Holds (x - offset) * gain on a block processed in place, for example (1 - 0.5) * 2 = 1. An
// offset without a gain leaves the samples as they are.
TEST(Pth, OffsetAndGain)
{
    struct Case {
        const char* items;
        std::vector<double> out;
    };
    const std::vector<Case> cases = {
        {"(PTH_PARM_OFST 0.5)", {1.0, -2.0}},  // no gain: unchanged
        {"(PTH_PARM_OFST 0.5)(PTH_PARM_GAIN 2)", {1.0, -5.0}},
        {"(PTH_PARM_GAIN \"3, -1\")", {-1.0, 2.0}},
    };
    for (const Case& c : cases) {
        TModelFixture f(std::string("(MDL_SUB_MODS PTH)") + c.items, 1e-12, 1e-10);
        ASSERT_NE(f.As<TPTH>(), nullptr);
        std::vector<double> x = {1.0, -2.0};
        ASSERT_TRUE(f.As<TPTH>()->Setup());
        ASSERT_TRUE(f.As<TPTH>()->Process(x.data(), 2, nullptr));
        EXPECT_EQ(x, c.out) << c.items;
    }
    // The gain is read no later than the first block, and text that isn't a number ends in a
    // thrown std::string.
    TModelFixture bad("(MDL_SUB_MODS PTH)(PTH_PARM_GAIN x)", 1e-12, 1e-10);
    std::vector<double> x = {1.0};
    EXPECT_THROW(bad.As<TPTH>()->Process(x.data(), 1, nullptr), std::string);
}

TEST(Agc, GainFollowsTheLevel)
{
    TModelFixture f("(MDL_SUB_MODS AGC)", 1e-12, 1e-10);
    TAGC* agc = f.As<TAGC>();
    ASSERT_NE(agc, nullptr);
    EXPECT_TRUE(f.model->KeepsStateFlag());
    ASSERT_TRUE(agc->Setup());
    // Step returns the input times the gain held before the call and only then updates the gain,
    // so the first output is exactly the input at the starting gain of 1.
    EXPECT_EQ(agc->Step(3.0), 3.0);
    // The error is the output less the reference level, 3 - 1 = 2, and the gain drops by rate
    // times error to 0.99998.
    EXPECT_DOUBLE_EQ(agc->Gain(), 1 - 1e-5 * 2);  // error 2 > gain 1: attack rate
    EXPECT_DOUBLE_EQ(agc->Step(1.5), 1.5 * 0.99998);
    // error 0.49997 < gain: decay rate
    EXPECT_DOUBLE_EQ(agc->Gain(), 0.99998 - 1e-4 * (1.5 * 0.99998 - 1.0));

    struct Case {
        const char* items;
        double x, gain;
    };
    // One step from gain 1 in each case. In the second, the output 1 lies below the reference 2,
    // so the gain would rise by 1 * 1 to 2 and is held at 1.2; a maximum of 0 lifts that limit.
    // Gains that would turn negative stop at 1e-4.
    const std::vector<Case> cases = {
        {"(AGC_PARM_DECR 10)(AGC_PARM_GAIN 1)", 1.5, 1e-4},       // 1 - 10 * 0.5 < 0
        {"(AGC_PARM_DECR 1)(AGC_PARM_REFV 2)", 1.0, 1.2},         // capped at the maximum
        {"(AGC_PARM_DECR 1)(AGC_PARM_REFV 2)(AGC_PARM_MAXG 0)", 1.0, 2.0},  // no cap
        {"(AGC_PARM_ATKR 1)(AGC_PARM_GAIN 1)", 5.0, 1e-4},        // 1 - 4 < 0
    };
    for (const Case& c : cases) {
        TModelFixture g(std::string("(MDL_SUB_MODS AGC)") + c.items, 1e-12, 1e-10);
        ASSERT_TRUE(g.As<TAGC>()->Setup());
        g.As<TAGC>()->Step(c.x);
        EXPECT_DOUBLE_EQ(g.As<TAGC>()->Gain(), c.gain) << c.items;
    }
}

TEST(Agc, GainCarriesAcrossBlocks)
{
    // Rates of 0.01 are far above the defaults seen in the test before, so the gain moves clearly
    // within 200 samples and a gain lost between blocks would show.
    TModelFixture f("(MDL_SUB_MODS AGC)(AGC_PARM_ATKR 0.01)(AGC_PARM_DECR 0.01)", 1e-12, 1e-10);
    TModelFixture g("(MDL_SUB_MODS AGC)(AGC_PARM_ATKR 0.01)(AGC_PARM_DECR 0.01)", 1e-12, 1e-10);
    std::vector<double> whole(200), a, b;
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = 2.0 * std::sin(0.1 * i);
    // The two parts must be copied before f runs, because Process overwrites whole with its
    // output.
    a.assign(whole.begin(), whole.begin() + 70);
    b.assign(whole.begin() + 70, whole.end());
    ASSERT_TRUE(f.As<TAGC>()->Setup());
    ASSERT_TRUE(g.As<TAGC>()->Setup());
    f.As<TAGC>()->Process(whole.data(), 200, nullptr);
    g.As<TAGC>()->Process(a.data(), 70, nullptr);
    g.As<TAGC>()->Process(b.data(), 130, nullptr);
    // Equality is exact: the split run has to do the same arithmetic in the same order as the
    // single run, with the gain carried from sample 69 to sample 70.
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(whole[i], i < 70 ? a[i] : b[i - 70]) << i;
}

TEST(Vco, WaveShapes)
{
    struct Case {
        const char* wave;
        std::vector<double> out;  // k = 0, f = fs / 4, phase 0.1: 0.1 + (0, pi/2, pi, 3pi/2)
    };
    // The initial phase as a fraction of pi. The saw is phase / pi - 1, so it starts at d - 1 and
    // gains 0.5 per quarter cycle; the triangle climbs at twice that slope from -1 and turns at
    // pi.
    const double d = 0.1 / 3.14159265358979;
    const std::vector<Case> cases = {
        {"VCO_WAVE_SIN", {std::sin(0.1), std::cos(0.1), -std::sin(0.1), -std::cos(0.1)}},
        {"vco_wave_sqr", {-1, -1, 1, 1}},
        {"VCO_WAVE_TRI", {2 * d - 1, 2 * d, 1 - 2 * d, -2 * d}},
        {"VCO_WAVE_SAW", {d - 1, d - 0.5, d, d + 0.5}},
        {"VCO_WAVE_XXX", {std::sin(0.1), std::cos(0.1), -std::sin(0.1), -std::cos(0.1)}},
    };
    for (const Case& c : cases) {
        TModelFixture f(std::string("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)(VCO_PARM_FREQ 2.5e11)"
                                    "(VCO_PARM_INIP 0.1)(VCO_PARM_WAVE ") + c.wave + ")",
                        1e-12, 1e-10);
        TVCO* vco = f.As<TVCO>();
        ASSERT_NE(vco, nullptr);
        ASSERT_TRUE(vco->Setup());
        // The input level doesn't matter while VCO_PARM_KVAL is 0; the output overwrites it.
        std::vector<double> x(8, 0.3);
        ASSERT_TRUE(vco->Process(x.data(), 8, nullptr));
        // 2.5e11 Hz at 1e-12 s per sample is a quarter cycle per sample, so the pattern repeats
        // every four samples and the second round checks that the phase runs on.
        for (size_t k = 0; k < 8; ++k)
            EXPECT_NEAR(x[k], c.out[k % 4], 1e-9) << c.wave << " at " << k;
    }
}

TEST(Vco, InputMovesThePhaseAndTheCounterRunsOn)
{
    // k = 1e11 Hz/V, input 0.25 V, dt 1 ps: the accumulator adds pi/20 per sample.
    TModelFixture f("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 1e11)(VCO_PARM_FREQ 0)(VCO_PARM_INIP 0.5)",
                    1e-12, 1e-10);
    TVCO* vco = f.As<TVCO>();
    ASSERT_TRUE(vco->Setup());
    std::vector<double> x(3, 0.25);
    ASSERT_TRUE(vco->Process(x.data(), 3, nullptr));
    // 2 pi * 1e11 * 1e-12 * 0.25 = 0.15708, the phase one input sample adds. With VCO_PARM_FREQ at
    // 0 nothing else moves the phase.
    const double step = 6.28318530717958 * 1e11 * 1e-12 * 0.25;
    // The factor is k + 1 because the accumulator takes in the current sample before the sine is
    // formed.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(x[k], std::sin(0.5 + step * (k + 1)), 1e-12) << k;
    // Setup restarts the accumulator at the initial phase.
    ASSERT_TRUE(vco->Setup());
    // The buffer holds the previous output by now, so the input has to be put back.
    x[0] = 0.25;
    ASSERT_TRUE(vco->Process(x.data(), 1, nullptr));
    EXPECT_NEAR(x[0], std::sin(0.5 + step), 1e-12);

    TModelFixture g("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)", 1e-12, 1e-10);
    ASSERT_TRUE(g.As<TVCO>()->Setup());
    EXPECT_THROW(g.As<TVCO>()->Process(x.data(), 1, nullptr), std::string);  // no frequency
}

}  // namespace
}  // namespace ORV
