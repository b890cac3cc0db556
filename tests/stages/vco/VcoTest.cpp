// Oscillator.
#include <gtest/gtest.h>

#include <cmath>

#include "common/LinTestUtil.h"
#include "stages/vco/TVCO.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

TEST(Vco, WaveShapes)
{
    struct Case {
        const char* wave;
        std::vector<double> out;  // k = 0, f = fs / 4, phase 0.1: 0.1 + (0, pi/2, pi, 3pi/2)
    };
    const double d = 0.1 / 3.14159265358979;
    const std::vector<Case> cases = {
        {"VCO_WAVE_SIN", {std::sin(0.1), std::cos(0.1), -std::sin(0.1), -std::cos(0.1)}},
        {"vco_wave_sqr", {-1, -1, 1, 1}},
        {"VCO_WAVE_TRI", {2 * d - 1, 2 * d, 1 - 2 * d, -2 * d}},
        {"VCO_WAVE_SAW", {d - 1, d - 0.5, d, d + 0.5}},
    };
    for (const Case& c : cases) {
        TModelFixture f(std::string("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)(VCO_PARM_FREQ 2.5e11)"
                                    "(VCO_PARM_INIP 0.1)(VCO_PARM_WAVE ") + c.wave + ")",
                        1e-12, 1e-10);
        TVCO* vco = f.As<TVCO>();
        ASSERT_NE(vco, nullptr);
        ASSERT_TRUE(vco->Setup());
        std::vector<double> x(8, 0.3);
        ASSERT_TRUE(vco->Process(x.data(), 8, nullptr));
        for (size_t k = 0; k < 8; ++k)
            EXPECT_NEAR(x[k], c.out[k % 4], 1e-9) << c.wave << " at " << k;
    }
    // A wave that is none of the four is refused naming it, as written.
    TModelFixture f("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)(VCO_PARM_FREQ 2.5e11)(VCO_PARM_WAVE vco_wave_xxx)",
                    1e-12, 1e-10);
    try {
        f.As<TVCO>()->Setup();
        ADD_FAILURE() << "an unknown wave was taken";
    } catch (const std::string& refusal) {
        EXPECT_EQ(refusal, "VCO: VCO_PARM_WAVE \"vco_wave_xxx\" is not VCO_WAVE_SIN, VCO_WAVE_SQR, "
                           "VCO_WAVE_TRI or VCO_WAVE_SAW");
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
    const double step = 6.28318530717958 * 1e11 * 1e-12 * 0.25;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(x[k], std::sin(0.5 + step * (k + 1)), 1e-12) << k;
    // Setup restarts the accumulator at the initial phase.
    ASSERT_TRUE(vco->Setup());
    x[0] = 0.25;
    ASSERT_TRUE(vco->Process(x.data(), 1, nullptr));
    EXPECT_NEAR(x[0], std::sin(0.5 + step), 1e-12);

    TModelFixture g("(MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)", 1e-12, 1e-10);
    EXPECT_THROW(g.As<TVCO>()->Setup(), std::string);  // no frequency: refused at Setup
}

}  // namespace
}  // namespace ORV
