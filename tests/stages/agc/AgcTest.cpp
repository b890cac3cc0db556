// Automatic gain control.
#include <gtest/gtest.h>

#include <cmath>

#include "common/LinTestUtil.h"
#include "stages/agc/TAGC.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

// Drives the gain control sample by sample and by blocks: a step scales its input by the current
// gain, then moves the gain by a rate times the output's error from the reference, so order
// matters.
TEST(Agc, GainFollowsTheLevel)
{
    TModelFixture f("(MDL_SUB_MODS AGC)", 1e-12, 1e-10);
    TAGC* agc = f.As<TAGC>();
    ASSERT_NE(agc, nullptr);
    EXPECT_TRUE(f.model->KeepsStateFlag());
    ASSERT_TRUE(agc->Setup());
    EXPECT_EQ(agc->Step(3.0), 3.0);
    EXPECT_DOUBLE_EQ(agc->Gain(), 1 - 1e-5 * 2);  // error 2 > gain 1: attack rate
    // The output uses the gain left by the step before; this step's own update shows only in the
    // next output.
    EXPECT_DOUBLE_EQ(agc->Step(1.5), 1.5 * 0.99998);
    // error 0.49997 < gain: decay rate
    EXPECT_DOUBLE_EQ(agc->Gain(), 0.99998 - 1e-4 * (1.5 * 0.99998 - 1.0));

    struct Case {
        const char* items;
        double x, gain;
    };
    // Each case takes one step from gain 1. Input 1.0 against reference 2 gives 1 - 1 * (1 - 2) =
    // 2, cut to 1.2 unless AGC_PARM_MAXG is 0; in the last, -3 is raised to 1e-4.
    const std::vector<Case> cases = {
        {"(AGC_PARM_DECR 1)(AGC_PARM_GAIN 1)", 1.5, 0.5},         // 1 - 1 * 0.5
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
    TModelFixture f("(MDL_SUB_MODS AGC)(AGC_PARM_ATKR 0.01)(AGC_PARM_DECR 0.01)", 1e-12, 1e-10);
    TModelFixture g("(MDL_SUB_MODS AGC)(AGC_PARM_ATKR 0.01)(AGC_PARM_DECR 0.01)", 1e-12, 1e-10);
    std::vector<double> whole(200), a, b;
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = 2.0 * std::sin(0.1 * i);
    a.assign(whole.begin(), whole.begin() + 70);
    b.assign(whole.begin() + 70, whole.end());
    ASSERT_TRUE(f.As<TAGC>()->Setup());
    ASSERT_TRUE(g.As<TAGC>()->Setup());
    // Process works in place, so the buffers hold outputs afterwards. No Setup or Reset comes
    // between the two blocks of g.
    f.As<TAGC>()->Process(whole.data(), 200, nullptr);
    g.As<TAGC>()->Process(a.data(), 70, nullptr);
    g.As<TAGC>()->Process(b.data(), 130, nullptr);
    // Exact equality holds only if the second block starts from the gain the first one left.
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(whole[i], i < 70 ? a[i] : b[i - 70]) << i;
}

}  // namespace
}  // namespace ORV
