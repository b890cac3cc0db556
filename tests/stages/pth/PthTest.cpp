// Pass-through gain.
#include <gtest/gtest.h>

#include "common/LinTestUtil.h"
#include "stages/pth/TPTH.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

// The expected values follow (x - offset) * gain: with offset 0.5 and gain 2, -2 becomes -2.5 * 2
// = -5. Without a gain the offset has no effect either, and of the list "3, -1" the second number
// acts as the gain.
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
    // Process is called without Setup here, so the unreadable gain has to be refused by Process
    // itself.
    TModelFixture bad("(MDL_SUB_MODS PTH)(PTH_PARM_GAIN x)", 1e-12, 1e-10);
    std::vector<double> x = {1.0};
    EXPECT_THROW(bad.As<TPTH>()->Process(x.data(), 1, nullptr), std::string);
}

}  // namespace
}  // namespace ORV
