// The five-tap FFE: main cursor from the other magnitudes, taps one unit interval apart.
#include <gtest/gtest.h>

#include <sstream>

#include "common/LinTestUtil.h"
#include "foundation/TLogger.h"
#include "stages/ffe/TFFE.h"

namespace ORV {
namespace {

using lintest::TModelFixture;

// Sends the logger's second stream into a string for the lifetime of the object. The destructor
// detaches it before the string member is destroyed, so the logger is not left with a dangling
// pointer. Created after the fixture, it records only what Setup and later calls write.
struct TLogCapture {
    std::ostringstream text;
    TLogCapture() { TLogger::Instance().SetSecondStream(&text); }
    ~TLogCapture() { TLogger::Instance().SetSecondStream(nullptr); }
};

TEST(Ffe, TapsAndImpulse)
{
    // The taps are listed in delay order: PRE1, main, POS1, POS2, POS3. Rows with a refusal leave
    // them empty, as they are never read.
    struct Case {
        const char* items;
        std::vector<double> taps;
        const char* warning;  // key named in a warning, or null
        const char* refusal;  // the Setup's refusal, or null
    };
    // The main tap is 1 minus the magnitudes of the others, so -0.1 and -0.2 give 0.7 whatever
    // their signs. A given FFE_PARM_MAIN does not change it. In the row with a list of three
    // values the last one counts, giving 1 - 0.05 = 0.95.
    const std::vector<Case> cases = {
        {"", {0, 1, 0, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)", {-0.1, 0.7, -0.2, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_MAIN 0.5)", {0, 1, 0, 0, 0}, nullptr, nullptr},
        {"(FFE_PARM_POS1 \"0.1,0.2,-0.05\")", {0, 0.95, -0.05, 0, 0}, nullptr, nullptr},
        // Given, but without a value: 0 with the warning.
        {"(FFE_PARM_POS2 \"\")(FFE_PARM_POS3 -0.1)", {0, 0.9, 0, 0, -0.1}, "FFE_PARM_POS2", nullptr},
        // The main tap must stay above 0, each tap within a unit swing.
        {"(FFE_PARM_PRE1 0.5)(FFE_PARM_POS1 -0.4)(FFE_PARM_POS2 0.3)", {}, nullptr,
         "FFE: FFE_PARM_PRE1 \"0.5\", FFE_PARM_POS1 \"-0.4\", FFE_PARM_POS2 \"0.3\", FFE_PARM_POS3 "
         "\"0.0\": the taps' magnitudes sum to 1.2; the main tap, 1 minus that sum, must stay above 0"},
        {"(FFE_PARM_PRE1 0.5)(FFE_PARM_POS1 -0.5)", {}, nullptr,
         "FFE: FFE_PARM_PRE1 \"0.5\", FFE_PARM_POS1 \"-0.5\", FFE_PARM_POS2 \"0.0\", FFE_PARM_POS3 "
         "\"0.0\": the taps' magnitudes sum to 1; the main tap, 1 minus that sum, must stay above 0"},
        {"(FFE_PARM_POS3 1.5)", {}, nullptr,
         "FFE: FFE_PARM_POS3 \"1.5\" is not a number from -1 to 1 (a tap weight of a unit swing)"},
        {"(FFE_PARM_PRE1 -1e308)", {}, nullptr,
         "FFE: FFE_PARM_PRE1 \"-1e308\" is not a number from -1 to 1 (a tap weight of a unit swing)"},
        // A value that is not wholly a number is refused, naming it (the main cursor's too,
        // though it is never used).
        {"(FFE_PARM_POS2 abc)(FFE_PARM_POS3 -0.1)", {}, nullptr,
         "FFE: FFE_PARM_POS2 \"abc\" is not a number"},
        {"(FFE_PARM_POS2 0.25xyz)", {}, nullptr, "FFE: FFE_PARM_POS2 \"0.25xyz\" is not a number"},
        {"(FFE_PARM_PRE1 x)", {}, nullptr, "FFE: FFE_PARM_PRE1 \"x\" is not a number"},
        {"(FFE_PARM_MAIN one)", {}, nullptr, "FFE: FFE_PARM_MAIN \"one\" is not a number"},
    };
    // Samples per unit interval: a bit time of 1e-10 over a sample interval of 1e-11, the two
    // numbers passed to the fixture.
    const int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        TModelFixture f(std::string("(MDL_SUB_MODS FFE)") + c.items, 1e-11, 1e-10);
        TFFE* ffe = f.As<TFFE>();
        ASSERT_NE(ffe, nullptr);
        TLogCapture log;
        if (c.refusal) {
            // The whole message is compared, including how the values are printed. A refused Setup
            // must not also log that a setting was missing.
            EXPECT_EQ(lintest::SetupRefusal(*ffe), c.refusal);
            EXPECT_EQ(log.text.str().find("Config setting"), std::string::npos) << log.text.str();
            // A refused stage has no taps or impulse response to look at.
            continue;
        }
        ASSERT_TRUE(ffe->Setup());
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(ffe->Taps()[k], c.taps[k], 1e-15) << k;
        const std::vector<double>& h = ffe->ImpulseResponse();
        ASSERT_EQ(h.size(), size_t(5 * n));
        // The response holds 5 x 10 = 50 samples and is zero except at 0, 10, 20, 30 and 40. The
        // main tap is at 10, so the output lags the input by one unit interval. Zeros are compared
        // exactly.
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_EQ(h[i], i % n == 0 ? ffe->Taps()[i / n] : 0.0) << i;
        const std::string logged = log.text.str();
        // The warning is required only where a key is present without a value; keys simply left
        // out must stay silent.
        if (c.warning)
            EXPECT_NE(logged.find(std::string("Config setting ") + c.warning + " not found, set to 0.0"),
                      std::string::npos) << logged;
        else
            EXPECT_EQ(logged.find("Config setting"), std::string::npos) << logged;
    }
}

// The main tap is never read: a value given that is not 1 minus the others' magnitudes is named
// in one warning per change of the settings, however often Setup runs.
TEST(Ffe, MainTapGivenOtherThanItsValueIsNamedOnce)
{
    struct Case {
        const char* items;
        bool warned;
    };
    // With PRE1 at -0.1 the main tap is 0.9. Leaving the key out, giving 0.9 or leaving its value
    // blank all count as agreement, and any other number is a mismatch, however large.
    const std::vector<Case> cases = {
        {"(FFE_PARM_PRE1 -0.1)", false},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0.9)", false},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN \"\")", false},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0)", true},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN -1)", true},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 1e9)", true},
        {"(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 1e308)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        TModelFixture f(std::string("(MDL_SUB_MODS FFE)") + c.items, 1e-11, 1e-10);
        TFFE* ffe = f.As<TFFE>();
        TLogCapture log;
        // Setup runs three times on unchanged settings, so a warning repeated on each run would be
        // counted three times below.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(ffe->Setup());
        // The mismatching value must not leak into the tap, even when it is 1e308.
        EXPECT_NEAR(ffe->Taps()[TFFE::MAIN_TAP], 0.9, 1e-15);
        const std::string logged = log.text.str();
        std::size_t count = 0;
        // Counts each occurrence of the key in the log, stepping one character on so that the
        // search moves forward. The warning may therefore name the key only once.
        for (std::size_t at = logged.find("FFE_PARM_MAIN"); at != std::string::npos;
             at = logged.find("FFE_PARM_MAIN", at + 1))
            ++count;
        EXPECT_EQ(count, c.warned ? 1u : 0u) << logged;
        if (c.warned)
            EXPECT_NE(logged.find("W FFE: FFE_PARM_MAIN \""), std::string::npos) << logged;
    }
}

TEST(Ffe, BitTimeBelowSampleIntervalGivesNoImpulse)
{
    // The two times are swapped in size: the bit is a tenth of the sample interval, too short to
    // place taps on separate samples.
    TModelFixture f("(MDL_SUB_MODS FFE)", 1e-10, 1e-11);
    TFFE* ffe = f.As<TFFE>();
    ASSERT_NE(ffe, nullptr);
    // Setup still succeeds here; the problem shows only as an empty impulse response and a Process
    // call that returns false.
    EXPECT_TRUE(ffe->Setup());
    EXPECT_TRUE(ffe->ImpulseResponse().empty());
    std::vector<double> block(8, 1.0);
    EXPECT_FALSE(ffe->Process(block.data(), int(block.size()), nullptr));
}

TEST(Ffe, EqualisesAPulse)
{
    // Four samples per unit interval, so neighbouring taps act 4 samples apart.
    TModelFixture f("(MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)", 1e-11, 4e-11);
    ASSERT_NE(f.As<TFFE>(), nullptr);
    std::vector<double> x(24, 0.0);
    x[1] = 1.0;
    x[2] = 0.5;
    // This test goes through the model and not the stage alone; the setup has to come first, and
    // ProcessAll replaces the block in place.
    ASSERT_TRUE(f.model->SetupAll());
    ASSERT_TRUE(f.model->ProcessAll(x.data(), int(x.size()), nullptr));
    std::vector<double> want(24, 0.0);
    const double taps[] = {-0.1, 0.7, -0.2};
    for (int k = 0; k < 3; ++k) {
        // Each tap adds a scaled copy of the two-sample pulse, 4k samples later: -0.1 and -0.05 at
        // 1 and 2, 0.7 and 0.35 at 5 and 6, -0.2 and -0.1 at 9 and 10. The copies do not overlap
        // and end well inside the 24 samples.
        want[1 + 4 * k] += taps[k];
        want[2 + 4 * k] += 0.5 * taps[k];
    }
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], want[i], 1e-15) << i;
}

}  // namespace
}  // namespace ORV
