// The stages' differences in the older AMI-only build, through the deliverable library: each case
// gives the older behaviour there and the newer one in the full build.
#include <cmath>
#include <complex>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "CtleListReference.h"
#include "tools/orvhost/Prbs.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::FileExists;
using orvtest::TempDir;

// Settings that are no numbers end the call in both builds; an FFE tap that is absent ends it in
// the older build only (the full build reads it as 0.0). A case with every tap shows the FFE at
// work.
struct TSettingCase {
    const char* name;
    const char* params;
    long olderResult, newerResult;
    const char* newerRefusal;  // in the full build's Init message; null: none
};

const TSettingCase kSettingCases[] = {
    {"AFE rail that is no number",
     "(rx (MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_PX)(AMI_AFE_VOLTH abc)(AMI_AFE_VOLTL -0.5)"
     "(AMI_AFE_EDGET 1e-11))",
     0, 0, "AMI_Init failed: AFE: AMI_AFE_VOLTH \"abc\" is not a number"},
    {"FFE without its third post-cursor",
     "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0))", 0, 1,
     nullptr},
    {"FFE tap that is no number",
     "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 abc)"
     "(FFE_PARM_POS3 0))",
     0, 0, "AMI_Init failed: FFE: FFE_PARM_POS2 \"abc\" is not a number"},
    {"FFE with every tap",
     "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0)"
     "(FFE_PARM_POS3 0))",
     1, 1, nullptr},
};

TEST(OlderStages, SettingThatIsNoNumberEndsTheCall)
{
    for (const TSettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> ir = UnitImpulse(64);
        TModel model(c.params, ir, 1e-11, 1e-10);
        const long expected = Expected(c.olderResult, c.newerResult);
        EXPECT_EQ(model.InitResult(), expected) << model.Message();
        std::vector<double> wave(32, 0.5);
        EXPECT_EQ(model.GetWave(wave), expected);
        if (!ORV::OLDER_BUILD && c.newerRefusal)
            EXPECT_TRUE(Contains(model.Message(), c.newerRefusal)) << model.Message();
        if (expected == 1 && Contains(c.params, "FFE")) {
            // -0.1 at 0, the main cursor 1 - 0.3 one unit interval later, -0.2 after another.
            EXPECT_NEAR(ir[0], -0.1, 1e-12);
            EXPECT_NEAR(ir[10], 0.7, 1e-12);
            EXPECT_NEAR(ir[20], -0.2, 1e-12);
        }
    }
}

// NRZ bits, ten samples each, through a channel with a 0.4 post-cursor.
std::vector<double> IsiWave(std::size_t bits)
{
    const std::vector<int> b = orvhost::GeneratePrbs(7, bits);
    std::vector<double> wave(10 * bits);
    for (std::size_t k = 0; k < bits; ++k)
        for (int s = 0; s < 10; ++s)
            wave[10 * k + s] = (b[k] ? 1.0 : -1.0) + (k ? 0.4 * (b[k - 1] ? 1.0 : -1.0) : 0.0);
    return wave;
}

// Largest distance of the equalised decision samples (the middle of bits first .. last) from the
// decision level 1.
double ResidualIsi(const std::vector<double>& wave, std::size_t first, std::size_t last)
{
    double worst = 0.0;
    for (std::size_t k = first; k < last; ++k)
        worst = std::max(worst, std::fabs(std::fabs(wave[10 * k + 5]) - 1.0));
    return worst;
}

TEST(OlderStages, EqualiserKeepsItsTapsOverANewInit)
{
    const std::string params =
        "(rx (MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_GAIN 0.01)(DFE_PARM_NTAP 2)"
        "(DFE_PARM_LEVEL 1)(DFE_PARM_NAVE 1)(DFE_PARM_BOPT F)(CDR_PARM_DELTA 1e-6)"
        "(CDR_PARM_ALPHA 0)(CDR_PARM_LOCK 8)(CDR_PARM_LOCTOL 2)(CDR_PARM_LOCLEN 8))";
    std::vector<double> ir = UnitImpulse(16);
    TModel model(params, ir, 1e-11, 1e-10);
    ASSERT_EQ(model.InitResult(), 1) << model.Message();
    std::vector<double> first = IsiWave(3000);
    ASSERT_EQ(model.GetWave(first), 1);
    // Adapted in both builds: the post-cursor is cancelled.
    EXPECT_LT(ResidualIsi(first, 2900, 3000), 0.05);

    std::vector<double> again = UnitImpulse(16);
    ASSERT_EQ(model.Init(params, again, 1e-11, 1e-10), 1);
    std::vector<double> second = IsiWave(200);
    ASSERT_EQ(model.GetWave(second), 1);
    // The older build starts with the adapted taps; the full build starts from zero taps.
    const double start = ResidualIsi(second, 2, 12);
    if (ORV::OLDER_BUILD)
        EXPECT_LT(start, 0.05);
    else
        EXPECT_GT(start, 0.3);
}

// Init of a CTLE on a unit impulse: its impulse response at dt.
std::vector<double> CtleImpulse(const std::string& settings, double dt, std::size_t rows,
                                long* result = nullptr)
{
    std::vector<double> ir = UnitImpulse(rows);
    TModel model("(rx (MDL_SUB_MODS CTLE)" + settings + ")", ir, dt, 1e-10);
    if (result)
        *result = model.InitResult();
    else
        EXPECT_EQ(model.InitResult(), 1);
    return ir;
}

double Sum(const std::vector<double>& x)
{
    return std::accumulate(x.begin(), x.end(), 0.0);
}

// The impulse response's transfer at frequency f.
std::complex<double> Transfer(const std::vector<double>& h, double dt, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * dt * double(n));
    return sum;
}

const char* const kLists =
    "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_POLE \"1e9,2e9,3e9\")(CTLE_PARM_ZERO \"5e8,6e8\")"
    "(CTLE_PARM_OFST 0)";

TEST(OlderStages, CtleListsInHertzWithFixedGain)
{
    // The older build: poles and zeros in Hz, H(0) = 10^-0.3; its impulse response is the inverse
    // transform of that response (CtleListReference.h, from scipy). The full build reads the lists
    // in GHz (poles far above the band) with the gain of the offset: a flat 0 dB.
    const double dt = CtleListReference::kSampleInterval;
    long result = -1;
    const std::vector<double> h = CtleImpulse(kLists, dt, 1024, &result);
    if (ORV::OLDER_BUILD) {
        EXPECT_EQ(result, 1);
        for (int n = 0; n < CtleListReference::kTaps; ++n)
            EXPECT_NEAR(h[n], CtleListReference::kImpulse[n], 1e-9) << n;
    } else {
        // Read as GHz, the Hz values lie far beyond a CTLE's poles: refused.
        EXPECT_EQ(result, 0);
    }
}

TEST(OlderStages, CtleListsOfAnotherLengthOrAZeroAtDcFail)
{
    struct TListCase {
        const char* poles;
        const char* zeros;
        long newerResult;
    };
    // The full build takes up to three poles and two zeros, separated by commas or blanks, no more
    // zeros than poles and none at 0 GHz.
    // The lists in Hz for the older build and in GHz for the full build.
    const TListCase cases[] = {
        {"1e9,2e9", "5e8,6e8", 1},
        {"1e9,2e9,3e9,4e9", "5e8,6e8", 0},
        {"1e9,2e9,3e9", "5e8", 1},
        {"1e9 2e9 3e9", "5e8 6e8", 1},
        // A zero at 0 Hz: the older gain would divide by 0; both builds refuse it by name.
        {"1e9,2e9,3e9", "0,6e8", 0},
    };
    auto inBuildUnit = [](std::string list) {
        if (!ORV::OLDER_BUILD) {
            list = std::regex_replace(list, std::regex("e9"), "");
            list = std::regex_replace(list, std::regex("([56])e8"), "0.$1");
        }
        return list;
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(std::string(c.poles) + " / " + c.zeros);
        long result = -1;
        CtleImpulse(std::string("(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_POLE \"") +
                        inBuildUnit(c.poles) + "\")(CTLE_PARM_ZERO \"" + inBuildUnit(c.zeros) +
                        "\")(CTLE_PARM_OFST 0)",
                    2.5e-11, 256, &result);
        EXPECT_EQ(result, Expected(0L, c.newerResult));
    }
}

// A response table from 0 to 40 GHz in 1 GHz steps, beyond the band of dt = 25 ps.
std::string FlatTable(const TempDir& dir, const char* header, const char* value)
{
    std::string text = std::string(header) + "\n";
    for (int k = 0; k <= 40; ++k)
        text += std::to_string(k) + "e9," + value + "\n";
    return dir.Write("flat.csv", text);
}

std::string TableSettings(const std::string& path, int column)
{
    return "(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_FILE \"" + path + "\")(CTLE_PARM_INDX " +
           std::to_string(column) + ")";
}

TEST(OlderStages, CtleTableColumnsAreRealAndImaginary)
{
    // A "DB" column: the full build reads dB and degrees (1 dB), the older one real and
    // imaginary parts (1 + 0j). Flat over the band, either is a single tap.
    TempDir dir;
    const std::string path = FlatTable(dir, "FREQ,DB_RE,DEG_IM", "1,0");
    const std::vector<double> h = CtleImpulse(TableSettings(path, 1), 2.5e-11, 64);
    EXPECT_NEAR(h[0], Expected(1.0, std::pow(10.0, 1.0 / 20.0)), 1e-9);
    EXPECT_NEAR(Sum(h), h[0], 1e-9);
}

TEST(OlderStages, CtleTableIsNotResampled)
{
    // Five rows 1 GHz apart: the response repeats every 1/(1 GHz) = 1000 samples of 1 ps, so the
    // older build's impulse response spans at most half of that. The full build resamples onto
    // eight points 0.5 GHz apart: twice the span.
    TempDir dir;
    std::string text = "FREQ,RE,IM\n";
    for (int k = 0; k <= 4; ++k)
        text += std::to_string(k) + "e9,1,0\n";
    const std::string path = dir.Write("five.csv", text);
    const std::vector<double> h = CtleImpulse(TableSettings(path, 1), 1e-12, 4096);
    // The last tap above the convolution's rounding.
    std::size_t last = 0;
    for (std::size_t n = 0; n < h.size(); ++n)
        if (std::fabs(h[n]) > 1e-12)
            last = n;
    if (ORV::OLDER_BUILD) {
        EXPECT_LE(last, 500u);
        EXPECT_GT(last, 400u);
    } else {
        EXPECT_GT(last, 600u);
        EXPECT_LE(last, 1000u);
    }
}

TEST(OlderStages, CtleTableRowTooShortFails)
{
    // Both builds refuse a row without the value columns (the older build as written reads past
    // it).
    TempDir dir;
    const std::string path = dir.Write("short.csv", "FREQ,RE,IM\n0,1,0\n1e9,1\n2e9,1,0\n");
    long result = -1;
    CtleImpulse(TableSettings(path, 1), 1e-12, 64, &result);
    EXPECT_EQ(result, 0);
}

TEST(OlderStages, CtleWritesNoResponseDump)
{
    TempDir dir;
    const std::string dump = dir.File("dump.csv");
    CtleImpulse("(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)"
                "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(CTLE_OUPT_FILE \"" + dump + "\")",
                1e-11, 256);
    EXPECT_EQ(FileExists(dump), !ORV::OLDER_BUILD);
}

}  // namespace
