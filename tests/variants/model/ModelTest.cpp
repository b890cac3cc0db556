// The built-in model's differences in the older AMI-only build, through the deliverable library:
// each case gives the older behaviour there and the newer one in the full build.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::ListFolder;
using orvtest::ReadFile;
using orvtest::RunChild;
using orvtest::TChildResult;
using orvtest::HostBitStart;
using orvtest::HostBitsStarted;
using orvtest::TempDir;
using orvtest::THostClockArray;
using orvtest::TSamplesPerBit;

const double kNoClock = 7.0;  // what the host left in its clock array

const std::string kDfeSettings =
    "(DFE_PARM_GAIN 0)(DFE_PARM_NTAP 1)(DFE_PARM_LEVEL 1)(DFE_PARM_NAVE 1)(CDR_PARM_DELTA 0)"
    "(CDR_PARM_ALPHA 0)(CDR_PARM_LOCK 8)(CDR_PARM_LOCTOL 1)(CDR_PARM_LOCLEN 8)";
const std::string kCtleSettings = "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                                  "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)";

struct TClockCase {
    const char* name;
    std::string params;
    TSamplesPerBit ratio;  // AMI_Init's bit time over its sample interval
    std::vector<int> blocks;
    bool clockRecovery;  // the full build: a stage writes the clock times
};

// Blocks of whole bits and blocks that end inside a bit; 1,280 samples at 32 per bit is the
// block of a host that sizes its array by 40 bits. At 32.2 and 33.4 samples per bit the bits
// are 32 or 33 (33 or 34) samples long, a bit time on average.
const TClockCase kClockCases[] = {
    {"no stage", "(rx (MDL_SUB_MODS \"\"))", {32, 1}, {1280, 1280, 32, 1}, false},
    {"CTLE alone", "(orvane_rx (MDL_SUB_MODS CTLE)" + kCtleSettings + ")", {32, 1},
     {1280, 1000, 1280, 50, 3}, false},
    {"sample interval parameter", "(rx (MDL_SUB_MODS \"\")(MDL_SAMP_INT 2e-11))", {10, 1},
     {40, 35, 5, 100}, false},
    {"one sample per bit", "(rx (MDL_SUB_MODS PTH))", {1, 1}, {64, 7, 1, 1}, false},
    {"CTLE DFE", "(orvane_rx (MDL_SUB_MODS \"CTLE DFE\")" + kCtleSettings + kDfeSettings + ")",
     {32, 1}, {1280, 1280, 1280}, true},
    {"DFE", "(rx (MDL_SUB_MODS DFE)" + kDfeSettings + ")", {4, 1}, {400, 37, 400, 1, 1, 1}, true},
    {"no stage at 33.4 samples per bit", "(rx (MDL_SUB_MODS \"\"))", {167, 5},
     {100200, 1, 1, 33, 34, 167, 5000}, false},
    {"DFE at 33.4 samples per bit", "(rx (MDL_SUB_MODS DFE)" + kDfeSettings + ")", {167, 5},
     {100200, 1, 33, 1, 34, 167, 5000}, true},
    {"CTLE DFE at 32.2 samples per bit",
     "(orvane_rx (MDL_SUB_MODS \"CTLE DFE\")" + kCtleSettings + kDfeSettings + ")", {161, 5},
     {96600, 1, 32, 33, 161, 1, 4099}, true},
};

// Every block's clock times stay within the bits + 1 entries a host gives; the older build's
// model writes one per bit, all blocks together making one grid of bit starts (t - dt / 2 at
// every bit's first sample: bits counted in time); a full-build chain without clock recovery
// ends the array at once.
TEST(OlderModel, ClockTimesAtTheBitRateWithinTheHostsArray)
{
    for (const TClockCase& c : kClockCases) {
        SCOPED_TRACE(c.name);
        const double bitTime = 1e-10, dt = bitTime / c.ratio.Value();
        std::vector<double> ir = UnitImpulse(64);
        TModel model(c.params, ir, dt, bitTime);
        ASSERT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> all;
        int64_t samples = 0;
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            const int64_t n = c.blocks[b];
            std::vector<double> wave(static_cast<std::size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                const int64_t bit = HostBitsStarted(0, samples + i + 1, c.ratio) - 1;
                wave[std::size_t(i)] = bit % 3 ? 0.5 : -0.5;
            }
            THostClockArray clocks(samples, n, c.ratio);
            ASSERT_EQ(model.GetWave(wave, clocks.Data()), 1);
            ASSERT_TRUE(clocks.CanaryKept());
            ASSERT_TRUE(clocks.Terminated());
            const std::vector<double> times = clocks.Times();
            if (!ORV::OLDER_BUILD && !c.clockRecovery)
                EXPECT_TRUE(times.empty());
            all.insert(all.end(), times.begin(), times.end());
            samples += n;
        }
        const int64_t bits = HostBitsStarted(0, samples, c.ratio);
        if (ORV::OLDER_BUILD) {
            ASSERT_EQ(int64_t(all.size()), bits);
            for (int64_t k = 0; k < bits; ++k)
                EXPECT_NEAR(all[std::size_t(k)], (double(HostBitStart(k, c.ratio)) - 0.5) * dt,
                            1e-6 * dt)
                    << k;
        } else if (c.clockRecovery) {
            EXPECT_GT(int64_t(all.size()), bits / 2);
        }
    }
}

TEST(OlderModel, InitWithoutClockArrayLeavesTheRunningTime)
{
    // Init runs the chain without clock times: the first block still starts at t = 0.
    std::vector<double> ir = UnitImpulse(64);
    TModel model("(rx (MDL_SUB_MODS \"\"))", ir, 1e-11, 1e-10);
    ASSERT_EQ(model.InitResult(), 1);
    std::vector<double> again = UnitImpulse(64);
    ASSERT_EQ(model.Init("(rx (MDL_SUB_MODS \"\"))", again, 1e-11, 1e-10), 1);
    std::vector<double> wave(2, 0.0);
    std::vector<double> clocks(3, kNoClock);
    ASSERT_EQ(model.GetWave(wave, clocks.data()), 1);
    EXPECT_EQ(clocks[0], Expected(-5e-12, -1.0));
    EXPECT_EQ(clocks[1], Expected(-1.0, kNoClock));
}

// One Init, two GetWave calls and a Resolve with "MDL_INP_SAVE" naming <dir>/m; a folder of that
// name exists too (the full build takes the setting as a folder).
TEST(OlderModel, CallRecordsSingleAndNamedByPrefix)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("m").c_str(), 0700), 0);
    const std::string params = "(rx (MDL_SUB_MODS \"\")(MDL_INP_SAVE \"" + dir.File("m") + "\"))";
    std::vector<double> ir = UnitImpulse(8);
    {
        TModel model(params, ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), 1);
        std::vector<double> first(4, 0.25), second(4, 0.75);
        ASSERT_EQ(model.GetWave(first), 1);
        ASSERT_EQ(model.GetWave(second), 1);
        model.Resolve(1e-10, params);
    }
    const std::vector<std::string> olderTop = {"m", "m_GetWave.txt", "m_Init.txt",
                                               "m_Resolve.txt"};
    const std::vector<std::string> newerInFolder = {
        "rx_GetWave_Inp0.txt", "rx_GetWave_Inp1.txt", "rx_GetWave_Out0.txt",
        "rx_GetWave_Out1.txt", "rx_Init_Inp.txt",     "rx_Init_Out.txt",
        "rx_Resolve.txt"};
    EXPECT_EQ(ListFolder(dir.Path()), Expected(olderTop, std::vector<std::string>{"m"}));
    EXPECT_EQ(ListFolder(dir.File("m")), Expected(std::vector<std::string>{}, newerInFolder));
    if (ORV::OLDER_BUILD) {
        // The one GetWave record holds the last call.
        const std::string record = ReadFile(dir.File("m_GetWave.txt"));
        EXPECT_TRUE(Contains(record, "7.500000e-01")) << record;
        EXPECT_FALSE(Contains(record, "2.500000e-01")) << record;
    }
}

// "MDL_INP_SAVE" with a backslash and a trailing slash: the older build uses the text as written
// (here a file-name prefix "x\m" and a prefix naming the folder "y/" with nothing after it); the
// full build turns backslashes into slashes and takes the setting as a folder.
TEST(OlderModel, CallRecordPrefixKeptAsWritten)
{
    struct TPrefixCase {
        const char* save;      // below the test folder
        const char* folder;    // made before the run, below the test folder
        std::vector<std::string> olderTop, olderInFolder, newerInFolder;
    };
    const std::vector<std::string> newer = {"rx_GetWave_Inp0.txt", "rx_GetWave_Out0.txt",
                                            "rx_Init_Inp.txt", "rx_Init_Out.txt"};
    const TPrefixCase cases[] = {
        {"x\\m", "x/m", {"x", "x\\m_GetWave.txt", "x\\m_Init.txt"}, {}, newer},
        {"y/", "y", {"y"}, {"_GetWave.txt", "_Init.txt"}, newer},
    };
    for (const TPrefixCase& c : cases) {
        SCOPED_TRACE(c.save);
        TempDir dir;
        ASSERT_EQ(std::system(("mkdir -p '" + dir.File(c.folder) + "'").c_str()), 0);
        const std::string params =
            "(rx (MDL_SUB_MODS \"\")(MDL_INP_SAVE \"" + dir.File(c.save) + "\"))";
        std::vector<double> ir = UnitImpulse(8);
        {
            TModel model(params, ir, 1e-11, 1e-10);
            ASSERT_EQ(model.InitResult(), 1);
            std::vector<double> wave(4, 0.5);
            ASSERT_EQ(model.GetWave(wave), 1);
        }
        const std::string top = c.olderTop.front();
        EXPECT_EQ(ListFolder(dir.Path()), Expected(c.olderTop, std::vector<std::string>{top}));
        EXPECT_EQ(ListFolder(dir.File(c.folder)), Expected(c.olderInFolder, c.newerInFolder));
    }
}

// A GetWave record that cannot be written (its name is taken by a folder): the older GetWave
// reports the Setup result of a chain without a stage that keeps state, and the record result
// otherwise; the full build always fails. An Init whose record cannot be written fails, and so
// does every GetWave after it, in both builds.
TEST(OlderModel, GetWaveResultWhenItsRecordFails)
{
    TempDir dir;
    const std::string save = "(MDL_INP_SAVE \"" + dir.File("records/m") + "\")";
    const std::string missing = "(MDL_INP_SAVE \"" + dir.File("missing/m") + "\")";
    // The older build's prefix records/m, the full build's folder records/m/.
    for (const char* folder : {"records", "records/m", "records/m_GetWave.txt",
                               "records/m/rx_GetWave_Inp0.txt", "records/m/rx_GetWave_Out0.txt"})
        ASSERT_EQ(mkdir(dir.File(folder).c_str(), 0700), 0) << folder;
    struct TCase {
        const char* chain;
        long olderResult;
    };
    const TCase cases[] = {
        {"(MDL_SUB_MODS PTH)", 1},
        {"(MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_NTAP 1)(DFE_PARM_LEVEL 1)"
         "(DFE_PARM_GAIN 0)(DFE_PARM_NAVE 1)(CDR_PARM_DELTA 0)(CDR_PARM_ALPHA 0)"
         "(CDR_PARM_LOCK 8)(CDR_PARM_LOCTOL 1)(CDR_PARM_LOCLEN 8)",
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.chain);
        std::vector<double> ir = UnitImpulse(8);
        TModel model(std::string("(rx ") + c.chain + save + ")", ir, 1e-11, 1e-10);
        EXPECT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> wave(40, 0.5);
        EXPECT_EQ(model.GetWave(wave), Expected(c.olderResult, 0L));

        std::vector<double> again = UnitImpulse(8);
        TModel failed(std::string("(rx ") + c.chain + missing + ")", again, 1e-11, 1e-10);
        EXPECT_EQ(failed.InitResult(), 0);
        EXPECT_EQ(failed.GetWave(wave), 0);
    }
}

// A preset table whose rows set the pass-through gain; the parameters name the row and hold a
// value of its RATE column.
struct TPresetCase {
    const char* row;
    long olderResult;
    double olderGain;  // 1: no row applied
    long newerResult;
    double newerGain;
};

const TPresetCase kPresetCases[] = {
    {"0", 1, 2.0, 1, 2.0},
    // -1: the full build selects the row whose RATE matches; the older build applies nothing.
    {"-1", 1, 1.0, 1, 3.0},
    // Another negative row: nothing in the older build, a failed selection in the full build.
    {"-2", 1, 1.0, 0, 0.0},
    // Beyond the table: nothing in either.
    {"7", 1, 1.0, 1, 1.0},
};

TEST(OlderModel, PresetRowOnlyWhenExplicit)
{
    TempDir dir;
    const std::string table = dir.Write("presets.csv", "RATE,PTH_PARM_GAIN\n10,2\n20,3\n");
    for (const TPresetCase& c : kPresetCases) {
        SCOPED_TRACE(std::string("row ") + c.row);
        const std::string params = "(rx (MDL_SUB_MODS PTH)(RATE 20)(MDL_IDX_FILE \"" + table +
                                   "\")(MDL_IDX_VALU " + c.row + "))";
        std::vector<double> ir = UnitImpulse(4);
        TModel model(params, ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), Expected(c.olderResult, c.newerResult)) << model.Message();
        if (model.InitResult() == 1)
            EXPECT_EQ(ir[0], Expected(c.olderGain, c.newerGain));
    }
}

// Creation and Init of a built-in model in a child process: its standard output and message.
struct TInitLog {
    long result = -1;
    std::string out;
    std::string msg;
};

TInitLog InitInChild(const std::string& params, std::vector<double>* impulse = nullptr)
{
    TempDir dir;
    TInitLog log;
    const TChildResult r = RunChild(dir, [&](const std::string& report) {
        std::vector<double> ir = UnitImpulse(8);
        for (std::size_t i = 0; i < ir.size(); ++i)
            ir[i] += 0.125 * double(i);
        TModel model(params, ir, 1e-11, 1e-10);
        std::ofstream(report) << model.InitResult() << '\n' << model.Message();
        if (impulse) {
            std::ofstream values(report + ".ir");
            values.precision(17);
            for (double v : ir)
                values << v << '\n';
        }
        return 0;
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    log.out = r.out;
    const std::size_t eol = r.report.find('\n');
    log.result = std::atol(r.report.substr(0, eol).c_str());
    log.msg = eol == std::string::npos ? "" : r.report.substr(eol + 1);
    if (impulse) {
        impulse->clear();
        std::ifstream in(dir.File("child.report.ir"));
        for (double v; in >> v;)
            impulse->push_back(v);
    }
    return log;
}

TEST(OlderModel, InitMessageAndLog)
{
    const TInitLog log = InitInChild("(rx (MDL_SUB_MODS \"\"))");
    EXPECT_EQ(log.result, 1);
    // The older build captures nothing: the message is empty.
    if (ORV::OLDER_BUILD)
        EXPECT_EQ(log.msg, "");
    else
        EXPECT_TRUE(Contains(log.msg, "I [008]: <<<<[ rx ]>>>>\n")) << log.msg;

    struct TLine {
        const char* text;
        bool older;  // on standard output in the older build
        bool newer;
    };
    const TLine lines[] = {
        {"Version: V1.10 (Built ", true, false},
        {"Version: V1.20 (Built ", false, true},
        {"I [008]: <<<<[ rx ]>>>>", false, true},
        {"I [003]: Status after Setup: OK", false, true},
        {"I [003]: Status after CalTD: OK", false, true},
        {"Orvane Built-in AMI library", true, true},
    };
    for (const TLine& line : lines)
        EXPECT_EQ(Contains(log.out, line.text), Expected(line.older, line.newer))
            << line.text << "\n" << log.out;
}

// A null AMI_memory_handle fails the call; only the full build says why (the older one hands back
// no message, as for a null parameter string).
TEST(OlderModel, NullArgumentsOfInit)
{
    std::vector<double> ir = UnitImpulse(8);
    std::string text = "(rx (MDL_SUB_MODS \"\"))";
    char* out = nullptr;
    void* handle = nullptr;
    struct Case {
        const char* what;
        bool params, handle;
        const char* newer;  // in the full build's message
    } const cases[] = {
        {"no memory handle", true, false, "E AMI_Init failed: AMI_memory_handle is null.\n"},
        {"no parameter string", false, true, "E AMI_Init failed: AMI_parameters_in is null.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* msg = nullptr;
        EXPECT_EQ(Library().init(ir.data(), long(ir.size()), 0, 1e-11, 1e-10, c.params ? &text[0] : nullptr,
                                 &out, c.handle ? &handle : nullptr, &msg),
                  0);
        EXPECT_EQ(handle, nullptr);
        if (ORV::OLDER_BUILD)
            EXPECT_EQ(msg, nullptr) << msg;
        else
            EXPECT_TRUE(msg && Contains(msg, c.newer)) << (msg ? msg : "(none)");
    }
}

TEST(OlderModel, PresetLogHasNoSelectionLine)
{
    TempDir dir;
    const std::string table = dir.Write("presets.csv", "PTH_PARM_GAIN\n2\n");
    const TInitLog log = InitInChild("(rx (MDL_SUB_MODS PTH)(MDL_IDX_FILE \"" + table +
                                     "\")(MDL_IDX_VALU 0))");
    EXPECT_EQ(log.result, 1);
    const std::string loading = "[" + std::string(Expected("010", "012")) +
                                "]: Loading data from " + table + "...";
    const std::string set = "[" + std::string(Expected("013", "016")) +
                            "]: PTH: set PTH_PARM_GAIN to 2 ...";
    EXPECT_TRUE(Contains(log.out, "I " + loading)) << log.out;
    EXPECT_TRUE(Contains(log.out, "I " + set)) << log.out;
    EXPECT_EQ(Contains(log.out, "Using parameters from preset/row 0 of table"),
              !ORV::OLDER_BUILD)
        << log.out;
}

TEST(OlderModel, NoSpiceStageInTheRegistry)
{
    // The older build skips the name like any unknown one; the full build's SPICE stage fails
    // without its sub-circuit settings.
    std::vector<double> ir;
    const TInitLog log = InitInChild("(rx (MDL_SUB_MODS SPICE))", &ir);
    EXPECT_EQ(log.result, Expected(1L, 0L)) << log.out;
    if (ORV::OLDER_BUILD) {
        ASSERT_EQ(ir.size(), 8u);
        for (std::size_t i = 0; i < ir.size(); ++i)
            EXPECT_EQ(ir[i], (i == 0 ? 1.0 : 0.0) + 0.125 * double(i));
    } else {
        EXPECT_TRUE(Contains(log.out, "SPC_SUB_NAME")) << log.out;
    }
}

}  // namespace
