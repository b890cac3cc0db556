// The five-tap FFE: main cursor from the other magnitudes, taps one unit interval apart.
#include <gtest/gtest.h>

#include <sstream>

#include "common/LinTestUtil.h"
#include "foundation/TLogger.h"
#include "stages/ffe/TFFE.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

struct TLogCapture {
    std::ostringstream text;
    TLogCapture() { TLogger::Instance().SetSecondStream(&text); }
    ~TLogCapture() { TLogger::Instance().SetSecondStream(nullptr); }
};

TEST(Ffe, TapsAndImpulse)
{
    struct Case {
        const char* items;
        std::vector<double> taps;
        const char* warning;  // key named in a warning, or null
        const char* refusal;  // the Setup's refusal, or null
    };
    const std::vector<Case> cases = {
        {"", {0, 1, 0, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)", {-0.1, 0.7, -0.2, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_MAIN 0.5)", {0, 1, 0, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_POS1 \"0.1,0.2,-0.05\")", {0, 0.95, -0.05, 0, 0}, nullptr, nullptr},
        // Given, but without a value: 0 with the warning.
        {"(FFE_PARM_POS2 \"\")(FFE_PARM_POS3 -0.1)", {0, 0.9, 0, 0, -0.1}, "FFE_PARM_POS2", nullptr},
        {"(FFE_PARM_PRE1 0.5)(FFE_PARM_POS1 -0.4)(FFE_PARM_POS2 0.3)", {0.5, -0.2, -0.4, 0.3, 0},
         nullptr, nullptr},
        // A value that is not wholly a number is refused, naming it (the main cursor's too,
        // though it is never used).
        {"(FFE_PARM_POS2 abc)(FFE_PARM_POS3 -0.1)", {}, nullptr,
         "FFE: FFE_PARM_POS2 \"abc\" is not a number"},
        {"(FFE_PARM_POS2 0.25xyz)", {}, nullptr, "FFE: FFE_PARM_POS2 \"0.25xyz\" is not a number"},
        {"(FFE_PARM_PRE1 x)", {}, nullptr, "FFE: FFE_PARM_PRE1 \"x\" is not a number"},
        {"(FFE_PARM_MAIN one)", {}, nullptr, "FFE: FFE_PARM_MAIN \"one\" is not a number"},
    };
    const int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        TModelFixture f(std::string("(MDL_SUB_MODS FFE)") + c.items, 1e-11, 1e-10);
        TFFE* ffe = f.As<TFFE>();
        ASSERT_NE(ffe, nullptr);
        TLogCapture log;
        if (c.refusal) {
            EXPECT_EQ(lintest::SetupRefusal(*ffe), c.refusal);
            EXPECT_EQ(log.text.str().find("Config setting"), std::string::npos) << log.text.str();
            continue;
        }
        ASSERT_TRUE(ffe->Setup());
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(ffe->Taps()[k], c.taps[k], 1e-15) << k;
        const std::vector<double>& h = ffe->ImpulseResponse();
        ASSERT_EQ(h.size(), size_t(5 * n));
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_EQ(h[i], i % n == 0 ? ffe->Taps()[i / n] : 0.0) << i;
        const std::string logged = log.text.str();
        if (c.warning)
            EXPECT_NE(logged.find(std::string("Config setting ") + c.warning + " not found, set to 0.0"),
                      std::string::npos) << logged;
        else
            EXPECT_EQ(logged.find("Config setting"), std::string::npos) << logged;
    }
}

TEST(Ffe, BitTimeBelowSampleIntervalGivesNoImpulse)
{
    TModelFixture f("(MDL_SUB_MODS FFE)", 1e-10, 1e-11);
    TFFE* ffe = f.As<TFFE>();
    ASSERT_NE(ffe, nullptr);
    EXPECT_TRUE(ffe->Setup());
    EXPECT_TRUE(ffe->ImpulseResponse().empty());
    std::vector<double> block(8, 1.0);
    EXPECT_FALSE(ffe->Process(block.data(), int(block.size()), nullptr));
}

TEST(Ffe, EqualisesAPulse)
{
    TModelFixture f("(MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)", 1e-11, 4e-11);
    ASSERT_NE(f.As<TFFE>(), nullptr);
    std::vector<double> x(24, 0.0);
    x[1] = 1.0;
    x[2] = 0.5;
    ASSERT_TRUE(f.model->SetupAll());
    ASSERT_TRUE(f.model->ProcessAll(x.data(), int(x.size()), nullptr));
    std::vector<double> want(24, 0.0);
    const double taps[] = {-0.1, 0.7, -0.2};
    for (int k = 0; k < 3; ++k) {
        want[1 + 4 * k] += taps[k];
        want[2 + 4 * k] += 0.5 * taps[k];
    }
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], want[i], 1e-15) << i;
}

}  // namespace
}  // namespace ORV
