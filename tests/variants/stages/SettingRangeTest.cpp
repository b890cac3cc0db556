// Every number setting of the stages at hostile values, through the deliverable library of the
// build under test as a host drives it: AMI_Init either refuses naming the setting (and its value
// as written), or it succeeds and neither its impulse response nor any AMI_GetWave block holds a
// sample that is not a finite number, and every GetWave returns 1 (a failed GetWave after a good
// Init never comes from a setting). The timing arguments of AMI_Init, CTLE modes and CTLE table
// cells likewise. The cases of one stage run in one child process, whose standard output holds
// the log lines of both builds.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/SettingsOverride.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::TempDir;

const char* const kMark = "==== case ";

struct TOutcome {
    long init = -1;
    bool finite = false;      // Init's impulse response and every block hold finite samples
    long waves[2] = {-1, -1};
    bool canaryKept = false;  // nothing written behind the host's clock arrays
    std::string log;          // the case's standard output
};

struct TRun {
    std::string params;
    double dt = 1e-11, bitTime = 1e-10;
    long rows = 256;
};

// Runs the cases in one child; the outcome of each.
std::vector<TOutcome> DriveAll(const std::vector<TRun>& runs)
{
    Library();
    TempDir dir;
    const orvtest::TChildResult child = orvtest::RunChild(dir, [&](const std::string& reportPath) {
        std::ostringstream report;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            std::printf("%s%zu\n", kMark, i);
            std::fflush(stdout);
            std::vector<double> ir = UnitImpulse(std::size_t(runs[i].rows > 0 ? runs[i].rows : 1));
            TModel model(runs[i].params, ir, runs[i].dt, runs[i].bitTime);
            bool finite = true;
            for (double v : ir)
                finite = finite && std::isfinite(v);
            long waves[2] = {-1, -1};
            bool kept = true;
            if (model.Handle() && model.InitResult() == 1) {
                std::vector<double> wave(300);
                for (int block = 0; block < 2; ++block) {
                    for (std::size_t k = 0; k < wave.size(); ++k)
                        wave[k] = (k / 10) % 3 ? 0.5 : -0.5;
                    // The clock array a host gives: the bits the block starts + 1 (the ratio
                    // of samples per bit in thousandths: 33.4 as 33400 / 1000).
                    const orvtest::TSamplesPerBit ratio = {
                        std::llround(runs[i].bitTime / runs[i].dt * 1000.0), 1000};
                    orvtest::THostClockArray clocks(block * long(wave.size()), long(wave.size()),
                                                    ratio);
                    waves[block] = model.GetWave(wave, clocks.Data());
                    kept = kept && clocks.CanaryKept();
                    for (double v : wave)
                        finite = finite && std::isfinite(v);
                }
            }
            std::fflush(stdout);
            report << model.InitResult() << ' ' << (finite ? 1 : 0) << ' ' << waves[0] << ' '
                   << waves[1] << ' ' << (kept ? 1 : 0) << '\n';
        }
        orvtest::WriteFile(reportPath, report.str());
        return 0;
    });
    EXPECT_TRUE(child.exited && child.status == 0) << child.out.substr(0, 2000);
    std::vector<TOutcome> outcomes(runs.size());
    std::istringstream in(child.report);
    for (TOutcome& o : outcomes) {
        int finite = 0, kept = 0;
        in >> o.init >> finite >> o.waves[0] >> o.waves[1] >> kept;
        o.finite = finite == 1;
        o.canaryKept = kept == 1;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string mark = kMark + std::to_string(i) + "\n";
        const std::size_t from = child.out.find(mark);
        const std::size_t to = child.out.find(kMark + std::to_string(i + 1) + "\n");
        if (from != std::string::npos)
            outcomes[i].log = child.out.substr(from + mark.size(),
                                               to == std::string::npos ? std::string::npos
                                                                       : to - from - mark.size());
    }
    return outcomes;
}

// A stage's settings that work, and the number settings to try.
struct TStageCase {
    std::string base;
    std::vector<std::string> keys;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The stages whose settings name a file beside their numbers: the FFE optimiser on a channel
// pulse, the CTLE on a response table (files written into dir).
std::vector<TStageCase> WithFileStages(std::vector<TStageCase> stages, const TempDir& dir)
{
    const std::string pulse = dir.File("pulse.csv");
    orvtest::WriteFile(pulse, "time,pulse\n0,0.1\n1e-10,0.1\n2e-10,0.15\n3e-10,0.35\n4e-10,1.0\n"
                              "5e-10,0.5\n6e-10,0.25\n7e-10,0.12\n8e-10,0.1\n9e-10,0.1\n");
    const std::string table = dir.File("ctle.csv");
    orvtest::WriteFile(table, "freq,re,im\n0,1,0\n1e9,1.2,0.1\n5e9,2,0\n2e10,0.5,0\n");
    stages.push_back({"(rx (MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN \"" + pulse +
                          "\")(AMI_FFEO_NPRE 1)(AMI_FFEO_NPOS 2))",
                      {"AMI_FFEO_NPRE", "AMI_FFEO_NPOS"}});
    stages.push_back({"(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)"
                      "(CTLE_PARM_FILE \"" + table + "\"))",
                      {"CTLE_PARM_INDX"}});
    return stages;
}

TEST(SettingRange, EveryNumberSettingIsRefusedByNameOrGivesFiniteOutput)
{
    TempDir files;
    const std::vector<std::string> values = {"0",  "-1", "1e9", "1e308", "inf",   "nan",
                                             "0x10", "1e", "+",   "",      "1e-300"};
    // Values no number setting takes.
    const std::vector<std::string> neverNumbers = {"inf", "nan", "0x10", "1e", "+"};
    const std::string poles = Expected<std::string>("\"5e9,1e10,2e10\"", "\"5 10 20\"");
    const std::string zeros = Expected<std::string>("\"1e9,2e9\"", "\"1 2\"");
    const std::vector<TStageCase> stages = {
        {"(rx (MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_TX)(AMI_AFE_VOLTH 0.5)(AMI_AFE_VOLTL -0.5)"
         "(AMI_AFE_IMPED 50)(AMI_AFE_EDGET 2e-11)(AMI_AFE_CCOMP 1e-13)(AMI_AFE_TXDCD 0)"
         "(AMI_AFE_TX_RJ 0))",
         {"AMI_AFE_VOLTH", "AMI_AFE_VOLTL", "AMI_AFE_IMPED", "AMI_AFE_EDGET", "AMI_AFE_CCOMP",
          "AMI_AFE_TXDCD", "AMI_AFE_TX_RJ"}},
        {"(rx (MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_RX)(AMI_AFE_IMPED 50)(AMI_AFE_CCOMP 1e-13))",
         {"AMI_AFE_IMPED", "AMI_AFE_CCOMP"}},
        {"(rx (MDL_SUB_MODS PTH)(PTH_PARM_OFST 0.1)(PTH_PARM_GAIN 2))",
         {"PTH_PARM_OFST", "PTH_PARM_GAIN"}},
        {"(rx (MDL_SUB_MODS AGC)(AGC_PARM_ATKR 1e-5)(AGC_PARM_DECR 1e-4)(AGC_PARM_REFV 1)"
         "(AGC_PARM_GAIN 1)(AGC_PARM_MAXG 1.2))",
         {"AGC_PARM_ATKR", "AGC_PARM_DECR", "AGC_PARM_REFV", "AGC_PARM_GAIN", "AGC_PARM_MAXG"}},
        {"(rx (MDL_SUB_MODS VCO)(VCO_PARM_KVAL 1e9)(VCO_PARM_FREQ 2.5e9)(VCO_PARM_INIP 0))",
         {"VCO_PARM_KVAL", "VCO_PARM_FREQ", "VCO_PARM_INIP"}},
        {"(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0.7)(FFE_PARM_POS1 -0.2)"
         "(FFE_PARM_POS2 0)(FFE_PARM_POS3 0))",
         {"FFE_PARM_PRE1", "FFE_PARM_MAIN", "FFE_PARM_POS1", "FFE_PARM_POS2", "FFE_PARM_POS3"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_CHEBY1)(AMI_DSP_FTTYPE FLT_TYPE_BS)"
         "(AMI_DSP_ORDER 4)(AMI_DSP_FC 1e10)(AMI_DSP_BW 2e9)(AMI_DSP_GAIN 6)(AMI_DSP_RIPPLE 1))",
         {"AMI_DSP_ORDER", "AMI_DSP_FC", "AMI_DSP_BW", "AMI_DSP_GAIN", "AMI_DSP_RIPPLE"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BIQUAD)(AMI_DSP_FTTYPE FLT_TYPE_LS)"
         "(AMI_DSP_FC 1e10)(AMI_DSP_GAIN 6)(AMI_DSP_SLOPE 1))",
         {"AMI_DSP_FC", "AMI_DSP_GAIN", "AMI_DSP_SLOPE"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BIQUAD)(AMI_DSP_FTTYPE FLT_TYPE_LP)"
         "(AMI_DSP_FC 1e10)(AMI_DSP_Q 0.7)(AMI_DSP_GAIN 0))",
         {"AMI_DSP_Q", "AMI_DSP_GAIN"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_ELLIPT)(AMI_DSP_ORDER 4)(AMI_DSP_FC 1e10)"
         "(AMI_DSP_RIPPLE 1)(AMI_DSP_W 0)(AMI_DSP_BW 1e9))",
         {"AMI_DSP_W", "AMI_DSP_BW"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_CHEBY2)(AMI_DSP_ORDER 4)(AMI_DSP_FC 1e10)"
         "(AMI_DSP_STOP 40))",
         {"AMI_DSP_STOP"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_CUSTOM)(AMI_DSP_GAIN 0)(AMI_DSP_PD 0.5)"
         "(AMI_DSP_PA 1)(AMI_DSP_ZD 0.9)(AMI_DSP_ZA 2))",
         {"AMI_DSP_PD", "AMI_DSP_PA", "AMI_DSP_ZD", "AMI_DSP_ZA"}},
        {"(rx (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_CUSTOM)(AMI_DSP_FTCUST FLT_CUST_1POLE)"
         "(AMI_DSP_A1 0.5)(AMI_DSP_B1 -0.5))",
         {"AMI_DSP_A1", "AMI_DSP_B1"}},
        {"(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_MANUAL)"
         "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(CTLE_PARM_OFST 0))",
         {"CTLE_PARM_PEAK", "CTLE_PARM_BW", "CTLE_PARM_BOOST", "CTLE_PARM_OFST"}},
        {"(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_PASSIVE)"
         "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))",
         {"CTLE_PARM_PEAK", "CTLE_PARM_BW", "CTLE_PARM_BOOST"}},
        {"(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST -3)(CTLE_PARM_POLE " +
             poles + ")(CTLE_PARM_ZERO " + zeros + "))",
         {"CTLE_PARM_OFST", "CTLE_PARM_POLE", "CTLE_PARM_ZERO"}},
        {"(rx (MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_GAIN 1e-4)(DFE_PARM_NTAP 5)"
         "(DFE_PARM_LEVEL 0.5)(DFE_PARM_NAVE 16)(DFE_PARM_BAND 0)(DFE_PARM_BOPT F)"
         "(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)(CDR_PARM_LOCTOL 2)"
         "(CDR_PARM_LOCLEN 8))",
         {"DFE_PARM_GAIN", "DFE_PARM_NTAP", "DFE_PARM_LEVEL", "DFE_PARM_NAVE", "DFE_PARM_BAND",
          "CDR_PARM_DELTA", "CDR_PARM_ALPHA", "CDR_PARM_LOCK", "CDR_PARM_LOCTOL",
          "CDR_PARM_LOCLEN"}},
    };
    for (const TStageCase& stage : WithFileStages(stages, files)) {
        std::vector<TRun> runs;
        std::vector<std::pair<std::string, std::string>> tried;
        for (const std::string& key : stage.keys)
            for (const std::string& value : values) {
                TRun run;
                run.params = orvtest::WithSettings(stage.base, "(" + key + " \"" + value + "\")");
                runs.push_back(run);
                tried.emplace_back(key, value);
            }
        const std::vector<TOutcome> outcomes = DriveAll(runs);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string& key = tried[i].first;
            const std::string& value = tried[i].second;
            const TOutcome& o = outcomes[i];
            SCOPED_TRACE(runs[i].params);
            ASSERT_TRUE(o.init == 0 || o.init == 1) << o.init;
            if (o.init == 1) {
                // Taken: a finite output, no failed block, the host's memory kept.
                EXPECT_TRUE(o.finite) << o.log;
                EXPECT_TRUE(o.canaryKept) << o.log;
                EXPECT_EQ(o.waves[0], 1) << o.log;
                EXPECT_EQ(o.waves[1], 1) << o.log;
                EXPECT_FALSE(Contains(o.log, "AMI_GetWave")) << o.log;
                bool number = true;
                for (const std::string& never : neverNumbers)
                    number = number && value != never;
                EXPECT_TRUE(number) << "a value that is no number was taken";
                // Every setting but the main tap, which is never read, stops short of 1e308.
                if (value == "1e308")
                    EXPECT_EQ(key, "FFE_PARM_MAIN");
                continue;
            }
            // Refused once, naming the setting, and its value as written when it has one.
            const std::string line = "E AMI_Init failed: ";
            const std::size_t at = o.log.find(line);
            ASSERT_NE(at, std::string::npos) << o.log;
            const std::string refusal = o.log.substr(at, o.log.find('\n', at) - at);
            EXPECT_TRUE(Contains(refusal, key)) << refusal;
            if (!value.empty())
                EXPECT_TRUE(Contains(refusal, "\"" + value + "\"") || Contains(refusal, value))
                    << refusal;
            EXPECT_EQ(o.log.find(line, at + 1), std::string::npos) << o.log;
        }
    }
}

// The timing AMI_Init is given: bit times and samples per bit the model runs are taken, others
// refused naming the argument; an impulse response of no rows is refused.
TEST(SettingRange, InitTimingOutsideWhatTheModelRunsIsRefused)
{
    struct TCase {
        double dt, bitTime;
        long rows;
        const char* refusal;  // null: taken
    };
    const std::vector<TCase> cases = {
        {1e-11, 1e-10, 256, nullptr},
        {5e-14, 1e-13, 256, nullptr},           // 10 Tb/s at two samples a bit
        {1e-9, 1e-6, 256, nullptr},             // 1 Mb/s
        {1e-11 / 33.4, 1e-11, 256, nullptr},    // a ratio that is no whole number
        {1e-11, 1e-30, 256, "Bit time 1e-30 s (AMI_Init's bit_time) is outside 1e-13 to 1e-06 s"},
        {1e-11, 1e308, 256, "Bit time 1e+308 s (AMI_Init's bit_time) is outside 1e-13 to 1e-06 s"},
        {1e-11, 1.1e-6, 256, "Bit time 1.1e-06 s (AMI_Init's bit_time) is outside"},
        {1e-9, 1e-10, 256,
         "Sample interval 1e-09 s (AMI_Init's sample_interval) is longer than the bit time 1e-10 s"},
        {1e-17, 1e-10, 256,
         "Sample interval 1e-17 s (AMI_Init's sample_interval) gives 1e+07 samples per bit"},
        {0.0, 1e-10, 256,
         "Sample interval \"0\" (AMI_Init's sample_interval) is not a positive number of seconds"},
        {std::nan(""), 1e-10, 256,
         "Sample interval \"nan\" (AMI_Init's sample_interval) is not a positive number"},
        {1e-11, -1e-10, 256, "Bit time \"-1e-10\" (AMI_Init's bit_time) is not a positive number"},
        {1e-11, HUGE_VAL, 256, "Bit time \"inf\" (AMI_Init's bit_time) is not a positive number"},
    };
    for (const char* chain : {"\"\"", "PTH", "CTLE"}) {
        std::vector<TRun> runs;
        for (const TCase& c : cases) {
            TRun run;
            run.params = std::string("(rx (MDL_SUB_MODS ") + chain +
                         ")(PTH_PARM_GAIN 2)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE "
                         "CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))";
            run.dt = c.dt;
            run.bitTime = c.bitTime;
            run.rows = c.rows;
            runs.push_back(run);
        }
        const std::vector<TOutcome> outcomes = DriveAll(runs);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(chain) + " " + std::to_string(i));
            const TOutcome& o = outcomes[i];
            if (!cases[i].refusal) {
                EXPECT_EQ(o.init, 1) << o.log;
                EXPECT_TRUE(o.finite);
                EXPECT_EQ(o.waves[0], 1) << o.log;
                continue;
            }
            EXPECT_EQ(o.init, 0) << o.log;
            EXPECT_TRUE(Contains(o.log, std::string("E ") + cases[i].refusal)) << o.log;
        }
    }
}

// A block of no samples is equalised at once: 1 for every chain, the built-in stages' and none.
TEST(SettingRange, EmptyBlockReturnsOneForEveryChain)
{
    for (const char* chain : {"\"\"", "FFE", "\"CTLE DFE\"", "VCO"}) {
        SCOPED_TRACE(chain);
        std::vector<double> ir = UnitImpulse(256);
        TModel model(std::string("(rx (MDL_SUB_MODS ") + chain +
                         ")(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 0)(FFE_PARM_POS2 0)(FFE_PARM_POS3 0)"
                         "(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                         "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)"
                         "(CTLE_PARM_BOOST 6)(DFE_PARM_GAIN 1e-4)(DFE_PARM_NTAP 5)"
                         "(DFE_PARM_LEVEL 0.5)(DFE_PARM_NAVE 16)(DFE_PARM_BOPT F)"
                         "(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)"
                         "(CDR_PARM_LOCTOL 2)(CDR_PARM_LOCLEN 8)(VCO_PARM_KVAL 0)"
                         "(VCO_PARM_FREQ 1e9))",
                     ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> none;
        double clock = 7.0;
        char* out = nullptr;
        EXPECT_EQ(Library().getWave(none.data(), 0, &clock, &out, model.Handle()), 1);
        EXPECT_EQ(clock, 7.0);
        // A block after it is equalised as ever.
        std::vector<double> wave(320, 0.5), clocks(33, 0.0);
        EXPECT_EQ(model.GetWave(wave, clocks.data()), 1);
    }
}

// CTLE modes: a disabled CTLE hands the signal back unchanged; a mode that names none of the four
// is refused naming it, as written.
TEST(SettingRange, CtleModes)
{
    const std::string base =
        "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)"
        "(CTLE_PARM_BOOST 6)(CTLE_PARM_OFST 0)";
    for (const char* mode : {"CTLE_MODE_DISABLED", "ctle_mode_disabled"}) {
        std::vector<double> ir(256, 0.0);
        for (std::size_t i = 0; i < ir.size(); ++i)
            ir[i] = std::exp(-double(i) / 20.0) * std::sin(double(i) / 3.0);
        const std::vector<double> irBefore = ir;
        TModel model(base + "(CTLE_PARM_MODE " + mode + "))", ir, 1e-11, 1e-10);
        ASSERT_EQ(model.InitResult(), 1) << model.Message();
        for (std::size_t i = 0; i < ir.size(); ++i)
            EXPECT_NEAR(ir[i], irBefore[i], 1e-12) << i;
        for (int block = 0; block < 2; ++block) {
            std::vector<double> wave(300);
            for (std::size_t k = 0; k < wave.size(); ++k)
                wave[k] = (k / 10) % 3 ? 0.5 : -0.5;
            const std::vector<double> before = wave;
            std::vector<double> clocks(32, 0.0);
            ASSERT_EQ(model.GetWave(wave, clocks.data()), 1);
            for (std::size_t k = 0; k < wave.size(); ++k)
                EXPECT_NEAR(wave[k], before[k], 1e-12) << k;
        }
    }
    std::vector<TRun> runs;
    const std::vector<std::string> bad = {"CTLE_MODE_BOGUS", "AGC", "DISABLED", "1", ""};
    for (const std::string& mode : bad) {
        TRun run;
        run.params = base + "(CTLE_PARM_MODE \"" + mode + "\"))";
        runs.push_back(run);
    }
    const std::vector<TOutcome> outcomes = DriveAll(runs);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(outcomes[i].init, 0);
        const std::string refusal =
            bad[i].empty() ? std::string("CTLE: CTLE_PARM_MODE is absent: it takes CTLE_MODE_DISABLED")
                           : "CTLE: CTLE_PARM_MODE \"" + bad[i] +
                                 "\" is not CTLE_MODE_DISABLED, CTLE_MODE_PASSIVE, CTLE_MODE_AGC or "
                                 "CTLE_MODE_MANUAL";
        EXPECT_TRUE(Contains(outcomes[i].log, "E AMI_Init failed: " + refusal)) << outcomes[i].log;
    }
}

// CTLE response tables: a cell the response is read from that is not wholly a finite number, a
// gain no CTLE has, a byte-order mark inside the file, a NUL inside a row, frequencies that do not
// rise and a value pair beyond the rows' cells are refused naming the file, the line and the
// column; the same table with good cells is taken.
TEST(SettingRange, CtleTableCellsAreRefusedByFileLineAndColumn)
{
    TempDir files;
    struct TCase {
        const char* name;
        std::string text;
        const char* refusal;  // after "<file>, line "; null: taken
    };
    const std::vector<TCase> cases = {
        {"good", "freq,re,im\n0,1,0\n1e9,0.5,0.1\n2e9,0.2,0\n", nullptr},
        {"unit", "freq,re,im\n0,1,0\n1e9,1.5dB,0\n2e9,0.2,0\n", "3, column 2: \"1.5dB\" is not a number"},
        {"nan", "freq,re,im\n0,1,0\n1e9,nan,0\n2e9,0.2,0\n", "3, column 2: \"nan\" is not a finite number"},
        {"inf", "freq,re,im\n0,1,0\n# note\n1e9,0.5,inf\n2e9,0.2,0\n",
         "4, column 3: \"inf\" is not a finite number"},
        {"overflow", "freq,re,im\n0,1,0\n1e9,1e999,0\n", "3, column 2: \"1e999\" is too large for a double"},
        {"huge", "freq,re,im\n0,1,0\n1e9,1e308,0\n2e9,0.2,0\n", "3: the gain 1e+308 of \"1e308\""},
        {"mark", "freq,re,im\n0,1,0\n\xEF\xBB\xBF" "1e9,0.5,0\n2e9,0.2,0\n",
         "3, column 1: \"\\xEF\\xBB\\xBF1e9\" begins with a byte-order mark"},
        {"nul", std::string("freq,re,im\n0,1,0\n1e9,0.5") + std::string(1, '\0') + "7,0\n2e9,0.2,0\n",
         "3, column 2: \"0.5\\x007\" is not a number"},
        {"falling", "freq,re,im\n0,1,0\n2e9,0.5,0\n1e9,0.2,0\n",
         "4: frequency \"1e9\" does not lie above the row before"},
        {"short", "freq,re,im\n0,1,0\n1e9,0.5\n2e9,0.2,0\n", "3, column 3: the cell is empty"},
    };
    std::vector<TRun> runs;
    std::vector<std::string> paths;
    for (const TCase& c : cases) {
        const std::string path = files.File(std::string(c.name) + ".csv");
        orvtest::WriteFile(path, c.text);
        paths.push_back(path);
        TRun run;
        run.params = "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)"
                     "(CTLE_PARM_FILE \"" + path + "\"))";
        runs.push_back(run);
    }
    const std::vector<TOutcome> outcomes = DriveAll(runs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const TOutcome& o = outcomes[i];
        if (!cases[i].refusal) {
            EXPECT_EQ(o.init, 1) << o.log;
            EXPECT_TRUE(o.finite);
            continue;
        }
        EXPECT_EQ(o.init, 0) << o.log;
        EXPECT_TRUE(Contains(o.log, "E AMI_Init failed: CTLE: CTLE_PARM_FILE " + paths[i] + ", line " +
                                        cases[i].refusal))
            << o.log;
    }
}

}  // namespace
