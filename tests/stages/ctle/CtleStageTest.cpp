// The CTLE stage in a model: impulse responses, table files, the cache and the response dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "common/LinTestUtil.h"
#include "foundation/TLogger.h"
#include "stages/ctle/CtleResponse.h"
#include "stages/ctle/TCTLE.h"

namespace ORV {
namespace {

using lintest::SetupRefusal;
using lintest::TModelFixture;
using lintest::TTempDir;

// Settings are written as (name value) pairs, so a test can extend this string by appending more
// pairs. The AGC mode brings the gain at 0 Hz to 1, and the taps should therefore sum to about 1.
const char* kAgc =
    "(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
    "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)";

// The sum of the taps is the filter's gain at 0 Hz. The start value 0.0 makes std::accumulate add
// in double; an int 0 would truncate after every step.
double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(CtleStage, AgcPeakingImpulseSumsToDcGain)
{
    TModelFixture f(kAgc, 1e-12, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    ASSERT_TRUE(ctle->Setup());
    const std::vector<double>& h = ctle->ImpulseResponse();
    ASSERT_GT(h.size(), 10u);
    // scipy (make_ctle_stage_reference.py): the bilinear transform of the curve, its impulse
    // response cut where a dropped tail would exceed 0.001 of H(0): 255 taps summing to
    // 1.0009711 (the sampled curve's causal half gave 1.0241804).
    EXPECT_EQ(h.size(), 255u);
    // The first check pins the reference value, the second the rule behind it: the cut may cost at
    // most 0.001 of the gain at 0 Hz. The sum lies above 1 because the dropped tail adds up to a
    // small negative amount, about -0.00097.
    EXPECT_NEAR(Sum(h), 1.0009711366231087, 1e-9);
    EXPECT_NEAR(Sum(h), 1.0, 1e-3);
    EXPECT_TRUE(gAllFinite(h));
    // Causal: the response rises from the first samples, no energy at the end of the tail.
    size_t peak = std::max_element(h.begin(), h.end()) - h.begin();
    EXPECT_LT(peak, 100u);
}

TEST(CtleStage, DataTypeSelection)
{
    struct Case {
        const char* type;
        const char* refusal;  // null: set up
    };
    // Case does not matter in the type name. The value is quoted below, so the last case really
    // writes an empty setting, which is reported as absent and not as an unknown type.
    const std::vector<Case> cases = {
        {"ctle_data_parm", nullptr},
        {"CTLE_DATA_PARM", nullptr},
        {"CTLE_DATA_XXX", "CTLE: CTLE_PARM_TYPE \"CTLE_DATA_XXX\" is not CTLE_DATA_FILE, "
                          "CTLE_DATA_PZDT or CTLE_DATA_PARM"},
        {"", "CTLE: CTLE_PARM_TYPE is absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TModelFixture f(std::string("(MDL_SUB_MODS CTLE)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                                    "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)"
                                    "(CTLE_PARM_TYPE \"") + c.type + "\")",
                        1e-11, 1e-10);
        ASSERT_NE(f.As<TCTLE>(), nullptr);
        bool ok = false;
        const std::string refusal = SetupRefusal(*f.As<TCTLE>(), &ok);
        EXPECT_EQ(refusal, c.refusal ? c.refusal : "");
        EXPECT_EQ(ok, !c.refusal);
        // A refused stage must expose no taps, so that a caller cannot go on to filter with them.
        EXPECT_EQ(f.As<TCTLE>()->ImpulseResponse().empty(), c.refusal != nullptr);
    }
}

// Settings that cannot give a curve are refused naming the setting: a number setting that is not
// wholly a number, a peak or pole or zero at 0 or below, more zeros than poles, longer lists.
TEST(CtleStage, BadSettings)
{
    // The two prefixes supply valid surroundings, so that a case adds just the settings under
    // test. The pole-zero one carries an offset of 0 dB, since a missing offset would be refused
    // by itself.
    const char* peaking = "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)";
    const char* poleZero = "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)";
    // The texts are compared whole and quote each value as it was written, such as -0 or 5GHz. A
    // peak or bandwidth of 0 or below gets the message about a causal stable filter, while a
    // positive 1e-300 gets the range message. For poles at 5 and 10 GHz and a zero at 0.01 GHz the
    // maximum is at sqrt(50) GHz: 50 / (15 * 0.01) = 333.3 times the gain at 0 Hz, or 50.5 dB,
    // over the limit of 40.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW abc)(CTLE_PARM_BOOST 1)",
         "CTLE: CTLE_PARM_BW \"abc\" is not a number"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)",
         "CTLE: CTLE_PARM_BOOST is absent"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 5GHz)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 1)",
         "CTLE: CTLE_PARM_PEAK \"5GHz\" is not a number"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 0)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)",
         "CTLE: CTLE_PARM_PEAK \"0\" is not above 0 GHz: the peaking curve has no causal stable "
         "filter with a pole there"},
        {std::string(peaking) + "(CTLE_PARM_PEAK -5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
         "CTLE: CTLE_PARM_PEAK \"-5\" is not above 0 GHz: the peaking curve has no causal stable "
         "filter with a pole there"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW -20)(CTLE_PARM_BOOST 10)",
         "CTLE: CTLE_PARM_BW \"-20\" is not above 0 GHz: the peaking curve has no causal stable "
         "filter with a pole there"},
        // A number setting the chosen curve does not read is still checked.
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 10)"
                                "(CTLE_PARM_POLE \"1 x\")",
         "CTLE: CTLE_PARM_POLE \"1 x\" is not a list of numbers"},
        {"(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_POLE 1)", "CTLE: CTLE_PARM_OFST is absent"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"1 x\")",
         "CTLE: CTLE_PARM_POLE \"1 x\" is not a list of numbers"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"1 2 3 4\")",
         "CTLE: CTLE_PARM_POLE \"1 2 3 4\" holds 4 values; the CTLE takes at most 3 poles"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"1 2 3\")(CTLE_PARM_ZERO \"1,2,3\")",
         "CTLE: CTLE_PARM_ZERO \"1,2,3\" holds 3 values; the CTLE takes at most 2 zeros"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"0 10\")",
         "CTLE: CTLE_PARM_POLE \"0 10\" holds 0: a pole at 0 GHz has no causal stable filter"},
        {std::string(poleZero) + "(CTLE_PARM_POLE 10)(CTLE_PARM_ZERO -0)",
         "CTLE: CTLE_PARM_ZERO \"-0\" holds -0: a zero frequency must lie above 0 GHz"},
        {std::string(poleZero) + "(CTLE_PARM_POLE 10)(CTLE_PARM_ZERO \"1 3\")",
         "CTLE: CTLE_PARM_ZERO \"1 3\" gives 2 zeros and CTLE_PARM_POLE \"10\" 1 pole: a curve "
         "with more zeros than poles grows without bound and has no causal stable filter"},
        {std::string(poleZero) + "(CTLE_PARM_ZERO 2)",
         "CTLE: CTLE_PARM_ZERO \"2\" gives 1 zero and CTLE_PARM_POLE \"\" 0 poles: a curve with "
         "more zeros than poles grows without bound and has no causal stable filter"},
        {"(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_FILE x.csv)(CTLE_PARM_INDX 1.5)",
         "CTLE: CTLE_PARM_INDX \"1.5\" is not an integer from 1 to 2147483646 (the value pair's "
         "first column counted from 0; column 0 is the frequency)"},
        {"(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_FILE x.csv)(CTLE_PARM_INDX 0)",
         "CTLE: CTLE_PARM_INDX \"0\" is not an integer from 1 to 2147483646 (the value pair's "
         "first column counted from 0; column 0 is the frequency)"},
        // Values outside the ranges of a CTLE, and modes that name none of the four.
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 1e-300)(CTLE_PARM_BOOST 6)",
         "CTLE: CTLE_PARM_BW \"1e-300\" is not a number from 0.001 to 1000 (GHz: a CTLE's poles and "
         "zeros lie between 1 MHz and 1 THz)"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 1e308)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
         "CTLE: CTLE_PARM_PEAK \"1e308\" is not a number from 0.001 to 1000 (GHz: a CTLE's poles and "
         "zeros lie between 1 MHz and 1 THz)"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 1e308)",
         "CTLE: CTLE_PARM_BOOST \"1e308\" is not a number from 0 to 40 (dB: the peak over the gain at "
         "0 Hz that a CTLE reaches)"},
        {std::string(peaking) + "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST -1)",
         "CTLE: CTLE_PARM_BOOST \"-1\" is not a number from 0 to 40 (dB: the peak over the gain at "
         "0 Hz that a CTLE reaches)"},
        {"(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_MANUAL)(CTLE_PARM_PEAK 5)"
         "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(CTLE_PARM_OFST 1e9)",
         "CTLE: CTLE_PARM_OFST \"1e9\" is not a number from -40 to 40 (dB: a CTLE's gain at 0 Hz)"},
        {"(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE ctle_mode_bogus)(CTLE_PARM_PEAK 5)"
         "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
         "CTLE: CTLE_PARM_MODE \"ctle_mode_bogus\" is not CTLE_MODE_DISABLED, CTLE_MODE_PASSIVE, "
         "CTLE_MODE_AGC or CTLE_MODE_MANUAL"},
        {"(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)",
         "CTLE: CTLE_PARM_MODE is absent: it takes CTLE_MODE_DISABLED, CTLE_MODE_PASSIVE, "
         "CTLE_MODE_AGC or CTLE_MODE_MANUAL"},
        {std::string(poleZero) + "(CTLE_PARM_POLE 10)(CTLE_PARM_MODE AGC)",
         "CTLE: CTLE_PARM_MODE \"AGC\" is not CTLE_MODE_DISABLED, CTLE_MODE_PASSIVE, CTLE_MODE_AGC or "
         "CTLE_MODE_MANUAL"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"1e-9 1e-9\")(CTLE_PARM_ZERO 1e-9)",
         "CTLE: CTLE_PARM_POLE \"1e-9 1e-9\" holds 1e-9: a pole lies between 0.001 and 1000 GHz (a "
         "CTLE's poles and zeros lie between 1 MHz and 1 THz)"},
        {std::string(poleZero) + "(CTLE_PARM_POLE \"5 10\")(CTLE_PARM_ZERO 0.01)",
         "CTLE: CTLE_PARM_POLE \"5 10\" and CTLE_PARM_ZERO \"0.01\" give a peak of 50.5 dB over the "
         "gain at 0 Hz; a CTLE reaches at most 40 dB"},
        {"(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST -1e308)(CTLE_PARM_POLE 10)",
         "CTLE: CTLE_PARM_OFST \"-1e308\" is not a number from -40 to 40 (dB: a CTLE's gain at 0 Hz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A fresh model for each case keeps the settings of one case out of the next.
        TModelFixture f("(MDL_SUB_MODS CTLE)" + c.first, 1e-11, 1e-10);
        TCTLE* ctle = f.As<TCTLE>();
        ASSERT_NE(ctle, nullptr);
        bool ok = false;
        EXPECT_EQ(SetupRefusal(*ctle, &ok), c.second);
        EXPECT_TRUE(ctle->ImpulseResponse().empty());
    }
}

TEST(CtleStage, SampleIntervalTooFineForThePeakingGridSaysWhy)
{
    // At 1e-12 s this curve takes 255 taps, about 255 ps. At 1e-16 s the same span would be about
    // 2.5 million samples, more than the limit of 1048576 (2^20).
    TModelFixture f(kAgc, 1e-16, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    // The filter's taps at 1e-16 s would run past the bound: refused naming the curve's settings
    // and the sample interval.
    const std::string refusal = lintest::SetupRefusal(*ctle);
    // rfind with position 0 matches only at the start of the text, so this tests a prefix. The
    // setting values printed after it are left unchecked.
    EXPECT_EQ(refusal.rfind("CTLE: the curve of CTLE_PARM_PEAK \"", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("would need an impulse response longer than 1048576 samples of 1e-16 s "
                           "(MDL_SAMP_INT)"),
              std::string::npos)
        << refusal;
}

TEST(CtleStage, PoleZeroImpulseIsCausalWithDcGain)
{
    // One pole at 1 GHz (factor jf + p): h(t) = g 2 pi p exp(-2 pi p t), decaying from t = 0.
    TModelFixture f("(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST -6)"
                    "(CTLE_PARM_POLE -1)",
                    1e-11, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    ASSERT_TRUE(ctle->Setup());
    const std::vector<double>& h = ctle->ImpulseResponse();
    // scipy (make_ctle_stage_reference.py): the bilinear transform, cut where a dropped tail
    // would exceed 0.001 of H(0) = 0.50119: 111 taps (the 400 sampled points' causal half gave
    // 113 taps summing to 0.49942).
    ASSERT_EQ(h.size(), 111u);
    // With 111 taps the dropped tail is 0.00096 of H(0). Each tap is 0.939 times the one before,
    // so one tap fewer would drop about 0.00103 and exceed the limit of 0.001.
    EXPECT_NEAR(Sum(h), 0.50070423031713107, 1e-9);
    EXPECT_NEAR(Sum(h), std::pow(10.0, -6.0 / 20.0), 1e-3 * Sum(h));
    // The first tap is about half of what the decay suggests, 0.0153 against g * a = 0.0315,
    // because the bilinear transform spreads the jump at t = 0 over two samples. The comparison
    // with the continuous response below therefore starts at tap 5.
    const std::vector<std::pair<size_t, double>> ref = {
        {0, 0.01526567595794855}, {5, 0.023021104875005416}, {10, 0.016812938143258491},
        {20, 0.0089676472963460784}, {40, 0.002551222439699134}};
    for (const auto& r : ref)
        EXPECT_NEAR(h[r.first], r.second, 1e-12) << r.first;
    // Within 10 % of the continuous response after the first samples.
    const double g = std::pow(10.0, -6.0 / 20.0), a = 2 * 3.14159265358979 * 1e9 * 1e-11;
    // The late taps are the sensitive ones: a pole frequency 10 % too high would give 1.1 *
    // exp(-0.25) = 0.86 at tap 40, outside the band, but still pass at tap 5.
    for (size_t k : {5, 10, 20, 40})
        EXPECT_NEAR(h[k] / (g * a * std::exp(-a * k)), 1.0, 0.1) << k;
}

// Commas or blanks between the values, blanks around them and negative (left-half-plane)
// values give the same curve ("5 10 20" and "1 2").
TEST(CtleStage, PoleZeroListsWrittenAnyWayGiveTheSameTaps)
{
    // Each call builds a model of its own and returns the taps by value, because the fixture is
    // destroyed when the lambda ends.
    auto taps = [](const std::string& poles, const std::string& zeros) {
        TModelFixture f("(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)"
                        "(CTLE_PARM_POLE \"" + poles + "\")(CTLE_PARM_ZERO \"" + zeros + "\")",
                        1e-12, 1e-10);
        TCTLE* ctle = f.As<TCTLE>();
        // ASSERT_NE would expand to a plain return, which a lambda returning a vector cannot
        // contain, so the null case is handled by hand in the next lines.
        EXPECT_NE(ctle, nullptr);
        EXPECT_TRUE(ctle && ctle->Setup()) << poles << " / " << zeros;
        return ctle ? ctle->ImpulseResponse() : std::vector<double>();
    };
    const std::vector<double> plain = taps("5 10 20", "1 2");
    // Without this, a stage that produced no taps for any spelling would pass the comparisons
    // below as empty against empty.
    ASSERT_FALSE(plain.empty());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5,10,20", "1,2"}, {" 5 10 20", " 1 2"}, {"5, 10 , 20 ", "1 ,2"},
        {"-5 -10 -20", "-1 -2"}, {"  5,10,  20", "  1,  2"}};
    for (const auto& c : cases)
        EXPECT_EQ(taps(c.first, c.second), plain) << c.first << " / " << c.second;
}

TEST(CtleStage, CacheRebuildsOnlyWhenSettingsChange)
{
    TModelFixture f(kAgc, 1e-11, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    ASSERT_TRUE(ctle->Setup());
    // This is a copy, so it stays unchanged for the later comparisons while the stage clears and
    // refills its own taps.
    const std::vector<double> first = ctle->ImpulseResponse();
    // Reset drops the visible taps but not the cached result: the Setup calls after it bring the
    // same taps back while the build count stays at 1.
    ASSERT_TRUE(ctle->Reset());
    EXPECT_TRUE(ctle->ImpulseResponse().empty());
    ASSERT_TRUE(ctle->Setup());
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->BuildCount(), 1);
    EXPECT_EQ(ctle->ImpulseResponse(), first);

    ASSERT_TRUE(ctle->SetValue("CTLE_PARM_BOOST", "6"));
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->BuildCount(), 2);
    EXPECT_NE(ctle->ImpulseResponse(), first);

    // The sample interval is a setting of the model and not of the stage, yet it shapes the taps,
    // so changing it must also lead to a rebuild. The boost stays at 6 here, which leaves the
    // interval as the only difference.
    ASSERT_TRUE(f.model->SetValue("MDL_SAMP_INT", "5e-12"));
    ASSERT_TRUE(f.model->SetupAll());
    EXPECT_EQ(ctle->BuildCount(), 3);
}

// The phase falls evenly by 8 degrees per GHz, which is a pure delay of about 22 ps. The largest
// step between rows is 80 degrees, below the half turn at which unwrapping would matter.
const char* kTableA = "FREQ,MAG,PHASE\n0,1,0\n5e9,1.5,-40\n1e10,2,-80\n2e10,1,-160\n";
// This differs from kTableA in one digit, the magnitude at 10 GHz, so a check of the file size
// alone would miss the change.
const char* kTableB = "FREQ,MAG,PHASE\n0,1,0\n5e9,1.5,-40\n1e10,3,-80\n2e10,1,-160\n";

TEST(CtleStage, TableFileIsReadAgainWhenItChanges)
{
    TTempDir dir;
    const std::string table = dir.File("Resp.csv");
    orvtest::WriteFile(table, kTableA);
    TModelFixture f("(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)"
                    "(CTLE_PARM_FILE \"" + table + "\")",
                    1e-11, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    ASSERT_TRUE(ctle->Setup());
    const std::vector<double> a = ctle->ImpulseResponse();
    EXPECT_FALSE(a.empty());
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->BuildCount(), 1);

    orvtest::WriteFile(table, kTableB);  // same size, new content and time
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->BuildCount(), 2);
    EXPECT_NE(ctle->ImpulseResponse(), a);

    ASSERT_TRUE(ctle->SetValue("CTLE_PARM_INDX", "2"));  // header of column 2 lacks column 3
    // The setting counts columns from 0 and the message from 1: index 2 and its neighbour are
    // columns 3 and 4, and the table has three.
    EXPECT_EQ(SetupRefusal(*ctle).rfind("CTLE: CTLE_PARM_FILE " + table + ", line 1: CTLE_PARM_INDX "
                                        "\"2\" takes columns 3 and 4", 0),
              0u);
    ASSERT_TRUE(ctle->SetValue("CTLE_PARM_INDX", "x"));
    EXPECT_THROW(ctle->Setup(), std::string);
}

TEST(CtleStage, TableFileFoundThroughLibraryPath)
{
    TTempDir dir;
    // The file sits directly in the temporary directory, while the setting below names directories
    // that lead nowhere. Only its last part, Resp.csv, can match through the library path.
    orvtest::WriteFile(dir.File("Resp.csv"), kTableA);
    TModelFixture f("(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)"
                    "(CTLE_PARM_FILE \"no/such/dir/Resp.csv\")",
                    1e-11, 1e-10);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    // A file found neither as given nor in the library path is refused naming the setting.
    unsetenv("AMI_LIB_PATH");
    EXPECT_EQ(lintest::SetupRefusal(*ctle),
              "CTLE: CTLE_PARM_FILE \"no/such/dir/Resp.csv\" names no file that can be read");
    // The same stage succeeds now with its settings untouched, so an earlier refusal must not be
    // remembered.
    setenv("AMI_LIB_PATH", dir.Path().c_str(), 1);
    EXPECT_TRUE(ctle->Setup());
    ASSERT_TRUE(ctle->SetValue("CTLE_PARM_FILE", "no/such/dir/resp.csv"));  // case counts
    // With a library path set, the message also gives the bare file name and the path that were
    // tried; without one, as above, it ends earlier.
    EXPECT_EQ(lintest::SetupRefusal(*ctle),
              "CTLE: CTLE_PARM_FILE \"no/such/dir/resp.csv\" names no file that can be read, "
              "as given or as resp.csv in AMI_LIB_PATH " + dir.Path());
    // The environment belongs to the whole process; a path left set would change the lookup and
    // the messages in tests that run later.
    unsetenv("AMI_LIB_PATH");
}

TEST(CtleStage, DumpWrittenWhenContentOrNameChanges)
{
    TTempDir dir;
    // An extension in capitals has to be accepted too. The name other.txt below also gets a dump,
    // while dump.dat does not.
    const std::string dump = dir.File("Dump.CSV");
    TModelFixture f(std::string(kAgc) + "(CTLE_OUPT_FILE \"" + dump + "\")", 1e-10, 1e-9);
    TCTLE* ctle = f.As<TCTLE>();
    ASSERT_NE(ctle, nullptr);
    ASSERT_TRUE(ctle->Setup());
    ASSERT_TRUE(orvtest::FileExists(dump));
    const std::string text = orvtest::ReadFile(dump);
    EXPECT_NE(text.find("MEG"), std::string::npos);
    EXPECT_NE(text.find("REAL"), std::string::npos);
    EXPECT_NE(text.find("IMAG"), std::string::npos);
    EXPECT_EQ(ctle->DumpCount(), 1);

    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->DumpCount(), 1);  // same content, same name: left alone

    const std::string other = dir.File("other.txt");
    // Only the name changes here, so the same curve is written once more, to the new file.
    ASSERT_TRUE(ctle->SetValue("CTLE_OUPT_FILE", other));
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->DumpCount(), 2);
    EXPECT_TRUE(orvtest::FileExists(other));

    ASSERT_TRUE(ctle->SetValue("CTLE_PARM_BOOST", "3"));
    ASSERT_TRUE(ctle->Setup());
    EXPECT_EQ(ctle->DumpCount(), 3);

    // An extension that gets no dump is not a refusal: Setup still succeeds and no file appears.
    const std::string ignored = dir.File("dump.dat");
    ASSERT_TRUE(ctle->SetValue("CTLE_OUPT_FILE", ignored));
    EXPECT_TRUE(ctle->Setup());
    EXPECT_FALSE(orvtest::FileExists(ignored));
}

}  // namespace
}  // namespace ORV

namespace ORV {
namespace {

// A constant is one tap; a pole so slow that the filter outlasts 2^20 samples is refused with the
// cap's message (curves without a causal stable filter are refused by BadSettings).
TEST(CtleStage, CurvesWithoutACausalFilterAndTheCap)
{
    struct Case {
        const char* name;
        const char* items;
        bool ok;
        std::size_t taps;  // 0: any
        double sum;        // expected sum (NaN: not checked)
        double tolerance;
    };
    // NaN compares unequal to everything, itself included, so this marker is tested with
    // std::isnan below.
    const double any = std::nan("");
    // With a pole at 10 GHz and a zero at 2 GHz the gain climbs from 1 towards 10 / 2 = 5 and does
    // not fall again, yet the taps must still sum to 1. The constant has no tail to cut, hence its
    // tighter tolerance of 1e-12 around 0.501.
    const std::vector<Case> cases = {
        {"no poles, no zeros: the gain", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST -6)", true, 1,
         std::pow(10.0, -6.0 / 20), 1e-12},
        // Its tail is cut where a dropped tail would exceed 0.001 of H(0).
        {"as many zeros as poles", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)(CTLE_PARM_POLE 10)"
         "(CTLE_PARM_ZERO 2)", true, 0, 1.0, 1e-3},
        // Below the range of a CTLE's poles (its filter would also run past the cap).
        {"pole at 10 kHz", "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)(CTLE_PARM_POLE 1e-5)",
         false, 0, any, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModelFixture f(std::string("(MDL_SUB_MODS CTLE)") + c.items, 1e-11, 1e-10);
        TCTLE* ctle = f.As<TCTLE>();
        ASSERT_NE(ctle, nullptr);
        bool ok = false;
        const std::string refusal = SetupRefusal(*ctle, &ok);
        ASSERT_EQ(ok, c.ok) << refusal;
        const std::vector<double>& h = ctle->ImpulseResponse();
        if (!c.ok) {
            EXPECT_TRUE(h.empty());
            // The text is fixed because one case in the table is refused; another refused case
            // would need its own expected message.
            EXPECT_EQ(refusal, "CTLE: CTLE_PARM_POLE \"1e-5\" holds 1e-5: a pole lies between 0.001 and "
                               "1000 GHz (a CTLE's poles and zeros lie between 1 MHz and 1 THz)");
            continue;
        }
        EXPECT_FALSE(h.empty());
        EXPECT_TRUE(gAllFinite(h));
        if (c.taps)
            EXPECT_EQ(h.size(), c.taps);
        if (!std::isnan(c.sum))
            EXPECT_NEAR(Sum(h), c.sum, c.tolerance);
    }
}

}  // namespace
}  // namespace ORV
