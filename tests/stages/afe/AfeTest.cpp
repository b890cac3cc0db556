// Analog front end: rail scaling with slew limit, RC low-pass, type selection.
#include <gtest/gtest.h>

#include <sstream>

#include "common/LinTestUtil.h"
#include "foundation/TLogger.h"
#include "stages/afe/AfeShaping.h"
#include "stages/afe/TAFE.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

TEST(AfeShaping, SlewLimitedStep)
{
    std::vector<double> x(16, 1.0);
    x[0] = x[1] = x[2] = 0.0;
    gAfeRailScale(x.data(), int(x.size()), 1.0, 0.0, 10e-12, 1e-12);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(x[k], 0.0);
    for (int k = 3; k < 13; ++k)
        EXPECT_NEAR(x[k], 0.1 * (k - 2), 1e-12) << k;
    EXPECT_LT(x[12], 1.0);  // ten steps of 0.1 fall short of the rail by rounding
    EXPECT_EQ(x[13], 1.0);  // the 11th sample reaches it exactly
    EXPECT_EQ(x[15], 1.0);
}

TEST(AfeShaping, RailScaleCases)
{
    struct Case {
        const char* name;
        std::vector<double> in;
        double high, low, edge;
        std::vector<double> out;
    };
    const std::vector<Case> cases = {
        {"rescale only (edge 0)", {2, 4, 3}, 1, -1, 0, {-1, 1, 0}},
        {"inverted rails", {0, 1, 1, 1}, 0, 1, 2e-12, {1, 0.5, 0, 0}},
        {"negative edge time", {0, 1, 1, 1}, 1, 0, -2e-12, {0, 0.5, 1, 1}},
        {"falling", {1, 0, 0, 0}, 1, 0, 2e-12, {1, 0.5, 0, 0}},
        {"constant block unchanged", {0.3, 0.3, 0.3}, 1, 0, 1e-11, {0.3, 0.3, 0.3}},
        {"all zero block unchanged", {0, 0, 0}, 1, 0, 1e-11, {0, 0, 0}},
        {"no rails", {0, 1, 2}, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.in;
        gAfeRailScale(x.data(), int(x.size()), c.high, c.low, c.edge, 1e-12);
        ASSERT_EQ(x.size(), c.out.size());
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_NEAR(x[k], c.out[k], 1e-12) << c.name << " at " << k;
    }
}

TEST(AfeShaping, RcFilter)
{
    struct Case {
        double c, r;
        std::vector<double> in, out;
    };
    const std::vector<Case> cases = {
        {1e-12, 50, {0, 1, 1, 1}, {0, 1.0 / 51, 0.0388312, 0.0576777}},
        {0, 50, {0, 1, 1, 1}, {0, 1, 1, 1}},
        {1e-12, 0, {0, 1, 1, 1}, {0, 1, 1, 1}},
        {-1e-12, 50, {0, 1, 1, 1}, {0, 1, 1, 1}},  // a negative ratio counts as 0
        {1e-12, 50, {2, 2}, {2, 2}},                // starts from the first sample
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.in;
        gAfeRcFilter(x.data(), int(x.size()), c.c, c.r, 1e-12);
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_NEAR(x[k], c.out[k], 5e-8) << c.c << " " << c.r << " at " << k;
    }
}

TEST(Afe, TypeSelectsTheShaping)
{
    struct Case {
        const char* items;
        std::vector<double> out;
    };
    const std::vector<double> in = {0, 1, 1, 1};
    const std::vector<Case> cases = {
        {"", {0, 0, 0, 0}},  // pre-driver with both rails 0
        {"(AMI_AFE_MTYPE afe_type_rx)(AMI_AFE_CCOMP 1e-12)(AMI_AFE_IMPED 50)",
         {0, 1.0 / 51, 0.0388312, 0.0576777}},
        {"(AMI_AFE_MTYPE \"AFE_TYPE_PX, AFE_TYPE_RX\")(AMI_AFE_CCOMP 1e-12)(AMI_AFE_IMPED 50)",
         {0, 1.0 / 51, 0.0388312, 0.0576777}},
        // Transmitter without an edge time: only the RC filter.
        {"(AMI_AFE_MTYPE AFE_TYPE_TX)(AMI_AFE_VOLTH 2)(AMI_AFE_VOLTL 0)(AMI_AFE_CCOMP 1e-12)"
         "(AMI_AFE_IMPED 50)",
         {0, 1.0 / 51, 0.0388312, 0.0576777}},
        // Transmitter with rails and edge: rails first, then the filter.
        {"(AMI_AFE_MTYPE AFE_TYPE_TX)(AMI_AFE_VOLTH 5.1)(AMI_AFE_VOLTL 0)(AMI_AFE_EDGET 1e-15)"
         "(AMI_AFE_CCOMP 1e-12)(AMI_AFE_IMPED 50)",
         {0, 0.1, 10.1 / 51, 1.0 / 51 * (50 * 10.1 / 51 + 5.1)}},
        {"(AMI_AFE_MTYPE AFE_TYPE_PX)(AMI_AFE_VOLTH 1)(AMI_AFE_VOLTL -1)", {-1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        TModelFixture f(std::string("(MDL_SUB_MODS AFE)") + c.items, 1e-12, 1e-10);
        TAFE* afe = f.As<TAFE>();
        ASSERT_NE(afe, nullptr);
        ASSERT_TRUE(afe->Setup());
        std::vector<double> x = in;
        ASSERT_TRUE(afe->Process(x.data(), int(x.size()), nullptr));
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_NEAR(x[k], c.out[k], 5e-7) << c.items << " at " << k;
    }
}

TEST(Afe, ShapingGoesOnAcrossBlocksUntilReset)
{
    struct Case {
        const char* items;
        std::vector<double> in;
    };
    const std::vector<Case> cases = {
        {"(AMI_AFE_MTYPE AFE_TYPE_RX)(AMI_AFE_CCOMP 1e-12)(AMI_AFE_IMPED 50)", {0, 1, 1, 1, 0, 0}},
        // Rail-level input: the rescaling of each block changes nothing, the slew limit does.
        {"(AMI_AFE_MTYPE AFE_TYPE_PX)(AMI_AFE_VOLTH 1)(AMI_AFE_VOLTL 0)(AMI_AFE_EDGET 4e-12)",
         {0, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        TModelFixture f(std::string("(MDL_SUB_MODS AFE)") + c.items, 1e-12, 1e-10);
        TAFE* afe = f.As<TAFE>();
        ASSERT_NE(afe, nullptr);
        ASSERT_TRUE(afe->Setup());
        std::vector<double> whole = c.in;
        ASSERT_TRUE(afe->Process(whole.data(), int(whole.size()), nullptr));
        ASSERT_TRUE(afe->Reset());
        // One block per sample, with a Setup before each as a stateless chain runs them.
        std::vector<double> cut = c.in;
        for (std::size_t k = 0; k < cut.size(); ++k) {
            ASSERT_TRUE(afe->Setup());
            ASSERT_TRUE(afe->Process(&cut[k], 1, nullptr));
        }
        for (std::size_t k = 0; k < cut.size(); ++k)
            EXPECT_NEAR(cut[k], whole[k], 1e-15) << c.items << " at " << k;
        // After Reset a block starts afresh: its first sample passes unchanged.
        ASSERT_TRUE(afe->Reset());
        std::vector<double> again = {1, 1};
        ASSERT_TRUE(afe->Process(again.data(), 2, nullptr));
        EXPECT_EQ(again[0], 1.0) << c.items;
    }
}

// A number setting is the whole of its value: one that is anything else is refused, naming the
// setting and the value as stored (upper-cased); an empty one is 0 without a word.
TEST(Afe, NumberSettingIsRefusedUnlessWhollyANumber)
{
    struct Case {
        const char* value;
        const char* refusal;  // null: taken
    };
    const Case cases[] = {
        {"lots", "AFE: AMI_AFE_TX_RJ \"lots\" is not a number"},
        {"1e-12ps", "AFE: AMI_AFE_TX_RJ \"1e-12ps\" is not a number"},
        {"5 6", "AFE: AMI_AFE_TX_RJ \"5 6\" is not a number"},
        {"1e999", "AFE: AMI_AFE_TX_RJ \"1e999\" is not a finite number"},
        {" 1e-12 ", nullptr},
        {"\"\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TModelFixture f(std::string("(MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_RX)(AMI_AFE_TX_RJ ") +
                            c.value + ")",
                        1e-12, 1e-10);
        ASSERT_NE(f.As<TAFE>(), nullptr);
        std::ostringstream log;
        TLogger::Instance().SetSecondStream(&log);
        bool ok = false;
        const std::string thrown = lintest::SetupRefusal(*f.As<TAFE>(), &ok);
        TLogger::Instance().SetSecondStream(nullptr);
        EXPECT_EQ(log.str().find("not found"), std::string::npos) << log.str();
        if (c.refusal) {
            EXPECT_EQ(thrown, c.refusal);
            continue;
        }
        EXPECT_TRUE(ok) << thrown;
        std::vector<double> x = {0, 1, 2};
        EXPECT_TRUE(f.As<TAFE>()->Process(x.data(), 3, nullptr));
        EXPECT_EQ(x, (std::vector<double>{0, 1, 2}));
    }
}

}  // namespace
}  // namespace ORV
