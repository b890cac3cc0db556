// Stages parse their settings once and again only when a text changed: a changed setting (of the
// stage or of the model's sample interval) must reach the next block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ami/stage/TSubStage.h"
#include "common/LinTestUtil.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

// A unit impulse through Setup (as the model sets its stages up) and Process of the stage.
std::vector<double> Pulse(const TModelFixture& m, TSubStage& stage, std::size_t n)
{
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    EXPECT_TRUE(stage.SetupWith(m.model->StageContext()));
    EXPECT_TRUE(stage.Process(x.data(), int(n), nullptr));
    stage.ClearHistory();
    return x;
}

TEST(SettingsChange, ReachesTheNextBlock)
{
    struct TCase {
        const char* label;
        const char* items;
        double dt;
        // The change: an entry of the stage, or (empty name) the model's sample interval.
        const char* name;
        const char* value;
    };
    const std::vector<TCase> cases = {
        {"FFE tap", "(MDL_SUB_MODS FFE)(FFE_PARM_POS1 -0.1)", 1e-11, "FFE_PARM_POS1", "-0.25"},
        {"FFE spacing", "(MDL_SUB_MODS FFE)(FFE_PARM_POS1 -0.1)", 1e-11, "", "2e-11"},
        {"pass-through gain", "(MDL_SUB_MODS PTH)(PTH_PARM_GAIN 2)", 1e-11, "PTH_PARM_GAIN", "3"},
        {"CTLE boost", "(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                       "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)",
         1e-11, "CTLE_PARM_BOOST", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TModelFixture m(c.items, c.dt, 1e-10);
        TSubStage& stage = *m.Stage();
        const std::vector<double> before = Pulse(m, stage, 64);
        EXPECT_EQ(Pulse(m, stage, 64), before);
        if (*c.name)
            ASSERT_TRUE(stage.SetValue(c.name, c.value));
        else
            ASSERT_TRUE(m.model->SetValue("MDL_SAMP_INT", c.value));
        EXPECT_NE(Pulse(m, stage, 64), before);
    }
}

}  // namespace
}  // namespace ORV
