// The host's clock arrays through the deliverable library of the build under test: every clock
// recovery setting AMI_Init takes, at the ends of the ranges and their combinations, keeps each
// block's clock times within the bits the block starts + 1 entries a host gives (a canary
// behind), for blocks of 1 to 100,000 samples at 4, 16, 32, 32.2 and 33.4 samples a bit, with the
// clock times a bit time apart on average; settings that would take the loop out of its bounds
// are refused by name through the example host.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/SettingsOverride.h"
#include "tools/orvhost/OrvHost.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::HostBitStart;
using orvtest::HostBitsStarted;
using orvtest::THostClockArray;
using orvtest::TSamplesPerBit;

const double kBitTime = 1e-10;

// examples/builtin.ami, with the settings given in place of those of the same names.
std::string Example(const std::string& front = std::string())
{
    std::ifstream in(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return orvtest::WithSettings(text, front);
}

// The example host on the shipped channel with those settings.
orvhost::THostOptions HostOptions(const std::string& front, double samplesPerBit,
                                  std::size_t bits, std::size_t block)
{
    orvhost::THostOptions options;
    options.library = ORV_LIBRARY_PATH;
    options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
    options.parameterText = Example(front);
    options.samplesPerBit = samplesPerBit;
    options.bits = bits;
    options.blockSize = block;
    return options;
}

// A PRBS7 NRZ wave of +-0.5 on the host's grid through a first-order low-pass of a quarter bit
// time, from sample 0 of the run.
std::vector<double> Wave(int64_t samples, TSamplesPerBit ratio)
{
    std::vector<double> wave(static_cast<std::size_t>(samples));
    unsigned lfsr = 0x7f;
    const double a = 1.0 - std::exp(-4.0 / ratio.Value());
    double y = 0.0, level = 0.5;
    int64_t next = 0, bit = 0;
    for (int64_t i = 0; i < samples; ++i) {
        if (i == next) {
            lfsr = ((lfsr << 1) | (((lfsr >> 6) ^ (lfsr >> 5)) & 1u)) & 0x7fu;
            level = (lfsr & 1u) ? 0.5 : -0.5;
            next = HostBitStart(++bit, ratio);
        }
        y += (level - y) * a;
        wave[std::size_t(i)] = y;
    }
    return wave;
}

struct TRun {
    std::vector<double> clocks;  // every block's clock times
    bool withinArrays = true;    // every block: the canary kept and a -1 within its entries
    bool allGood = true;         // every GetWave returned 1
    int64_t bits = 0;            // the bits the host's blocks started
};

TRun Drive(const std::string& params, TSamplesPerBit ratio, const std::vector<int64_t>& blocks)
{
    int64_t samples = 0;
    for (int64_t n : blocks)
        samples += n;
    const std::vector<double> input = Wave(samples, ratio);
    const double dt = kBitTime / ratio.Value();
    std::vector<double> ir = UnitImpulse(64);
    TModel model(params, ir, dt, kBitTime);
    TRun run;
    if (model.InitResult() != 1) {
        ADD_FAILURE() << model.Message();
        return run;
    }
    int64_t at = 0;
    for (int64_t n : blocks) {
        std::vector<double> wave(input.begin() + at, input.begin() + at + n);
        THostClockArray clock(at, n, ratio);
        run.allGood = model.GetWave(wave, clock.Data()) == 1 && run.allGood;
        run.withinArrays = run.withinArrays && clock.CanaryKept() && clock.Terminated();
        const std::vector<double> times = clock.Times();
        run.clocks.insert(run.clocks.end(), times.begin(), times.end());
        at += n;
    }
    run.bits = HostBitsStarted(0, samples, ratio);
    return run;
}

// Blocks of 1 to 100,000 samples: runs of one-sample blocks, blocks around a bit and a few
// bits, whole and odd sizes, the largest.
std::vector<int64_t> Blocks(bool shortRun)
{
    std::vector<int64_t> blocks(120, 1);
    for (int64_t n : {2, 3, 5, 7, 16, 31, 32, 33, 34, 100, 333, 1000, 4099})
        blocks.push_back(n);
    if (shortRun) {
        blocks.insert(blocks.end(), {1, 1, 30000, 1, 7});
        return blocks;
    }
    blocks.push_back(100000);
    blocks.insert(blocks.end(), 40, 1);
    blocks.insert(blocks.end(), {65536, 8192, 777, 1, 100000, 3});
    return blocks;
}

struct TCorner {
    const char* name;
    std::string settings;
    bool tracks;     // a loop that follows the data: clocks a bit time apart on average
    bool shortRun;   // a history of 65536 entries: fewer samples, to stay quick
};

TEST(ClockArray, EveryClockRecoverySettingStaysWithinTheHostsArray)
{
    // The ends of each range at 100 ps a bit: DELTA 0 to 12.5 ps, ALPHA 0 to LOCK / 8, LOCK 1
    // to 65536, LOCTOL 0 to 100, LOCLEN 0 to 65536; and the DFE's gain at its bound.
    const std::vector<TCorner> corners = {
        {"the example's settings", "", true, false},
        {"every lower end", "(CDR_PARM_DELTA 0)(CDR_PARM_ALPHA 0)(CDR_PARM_LOCK 1)"
                            "(CDR_PARM_LOCTOL 0)(CDR_PARM_LOCLEN 0)", true, false},
        {"largest step, no frequency path", "(CDR_PARM_DELTA 12.5)(CDR_PARM_ALPHA 0)", true, false},
        {"largest step and frequency gain",
         "(CDR_PARM_DELTA 12.5)(CDR_PARM_ALPHA 8)(CDR_PARM_LOCTOL 100)(CDR_PARM_LOCLEN 1)", true,
         false},
        {"largest step and frequency gain, LOCK 1",
         "(CDR_PARM_DELTA 12.5)(CDR_PARM_ALPHA 0.125)(CDR_PARM_LOCK 1)(CDR_PARM_LOCTOL 100)",
         true, false},
        {"tiny step, largest frequency gain",
         "(CDR_PARM_DELTA 1e-6)(CDR_PARM_ALPHA 0.125)(CDR_PARM_LOCK 1)(CDR_PARM_LOCTOL 0)",
         true, false},
        {"no step, largest frequency gain", "(CDR_PARM_DELTA 0)(CDR_PARM_ALPHA 8)", true, false},
        {"every upper end", "(CDR_PARM_DELTA 12.5)(CDR_PARM_ALPHA 8192)(CDR_PARM_LOCK 65536)"
                            "(CDR_PARM_LOCTOL 100)(CDR_PARM_LOCLEN 65536)", true, true},
        {"longest histories, no frequency path",
         "(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 0)(CDR_PARM_LOCK 65536)(CDR_PARM_LOCLEN 0)", true,
         true},
        {"the DFE's largest gain, every decision", "(DFE_PARM_GAIN 0.8)(DFE_PARM_NAVE 1)", true,
         false},
        // A slicer level far below or above the signal of +-0.5: the taps cancel the signal or
        // chase a level it never reaches, so the loop has no data to follow; its clock stays
        // within its bounds and the arrays.
        {"the smallest level at its largest gain",
         "(DFE_PARM_LEVEL 1e-6)(DFE_PARM_GAIN 2e11)(DFE_PARM_NAVE 1)", false, false},
        {"the largest level", "(DFE_PARM_LEVEL 10)(DFE_PARM_GAIN 0.002)", false, false},
    };
    const std::vector<TSamplesPerBit> ratios = {{4, 1}, {16, 1}, {32, 1}, {161, 5}, {167, 5}};
    for (const TCorner& corner : corners) {
        for (TSamplesPerBit ratio : ratios) {
            SCOPED_TRACE(std::string(corner.name) + " at " + std::to_string(ratio.Value()) +
                         " samples a bit");
            // The example's DFE with its clock recovery, fed directly.
            const TRun run = Drive(Example("(MDL_SUB_MODS DFE)" + corner.settings), ratio,
                                   Blocks(corner.shortRun));
            EXPECT_TRUE(run.withinArrays);
            EXPECT_TRUE(run.allGood);
            if (ORV::OLDER_BUILD) {
                // One clock time per bit at its first sample, whatever the loop does.
                ASSERT_EQ(int64_t(run.clocks.size()), run.bits);
                const double dt = kBitTime / ratio.Value();
                for (int64_t k = 0; k < run.bits; ++k)
                    ASSERT_NEAR(run.clocks[std::size_t(k)],
                                (double(HostBitStart(k, ratio)) - 0.5) * dt, 1e-6 * dt)
                        << k;
                continue;
            }
            if (!corner.tracks)
                continue;
            // One per bit, but those still waiting for room (16 at most) or lost to a slip
            // while the loop pulls in.
            EXPECT_LE(int64_t(run.clocks.size()), run.bits + 1);
            EXPECT_GE(int64_t(run.clocks.size()), run.bits - 20);
            // A bit time apart on average: from the first clock time (0) to the last, within
            // half a bit time (the phase the loop dithers by), where a slip is a whole one.
            const std::size_t n = run.clocks.size();
            ASSERT_GT(n, 1000u);
            EXPECT_EQ(run.clocks.front(), 0.0);
            EXPECT_NEAR(run.clocks.back() - run.clocks.front(), double(n - 1) * kBitTime,
                        0.5 * kBitTime);
        }
    }
}

struct THostCase {
    const char* name;
    std::string setting;
    std::string refusal;  // empty: the run succeeds
};

// Through the example host (in a child process: the older build reports only in its log): the
// settings that ran away are refused by name, and the older build's clock times are its bits'
// at 4, 32.2 and 33.4 samples a bit with arrays sized from the true ratio.
TEST(ClockArray, ExampleHostRefusesRunawaySettingsAndSizesArraysFromTheTrueRatio)
{
    const std::vector<THostCase> cases = {
        {"a step of 3/4 bit", "(CDR_PARM_DELTA 75)",
         "CDR: CDR_PARM_DELTA \"75\" is not a number from 0 to 12.5 (ps: a phase step of at most "
         "1/8 of the bit time of 1e-10 s)"},
        {"a step of a millisecond", "(CDR_PARM_DELTA 1e9)",
         "CDR: CDR_PARM_DELTA \"1e9\" is not a number from 0 to 12.5 (ps: a phase step of at most "
         "1/8 of the bit time of 1e-10 s)"},
        {"a frequency gain of 1e5", "(CDR_PARM_ALPHA 1e5)",
         "CDR: CDR_PARM_ALPHA \"1e5\" is not a number from 0 to 8 (CDR_PARM_LOCK 64 / 8: the "
         "frequency path's gain ALPHA / LOCK of the step at most 1/8 of the phase path's; above "
         "it the loop slips bits)"},
        {"a tap gain of 1e308", "(DFE_PARM_GAIN 1e308)",
         "DFE: DFE_PARM_GAIN \"1e308\" is not a number from 0 to 2.66667 (1 / (DFE_PARM_LEVEL^2 x "
         "(1 + (DFE_PARM_NTAP - 1) / min(DFE_PARM_NAVE, 8))): above it an update overshoots the "
         "error it corrects)"},
        {"no lock tolerance", "(CDR_PARM_LOCTOL \"\")", "CDR: CDR_PARM_LOCTOL is absent"},
    };
    Library();  // loaded once, before the children are made
    orvtest::TempDir dir;
    for (const THostCase& c : cases) {
        SCOPED_TRACE(c.name);
        const orvtest::TChildResult child = orvtest::RunChild(dir, [&](const std::string&) {
            orvhost::THostResult result;
            std::string error;
            return orvhost::RunHost(HostOptions(c.setting, 32, 256, 8192), result, error);
        });
        ASSERT_TRUE(child.exited) << child.out;
        EXPECT_EQ(child.status, 3) << child.out;  // AMI_Init failed
        EXPECT_NE(child.out.find("E AMI_Init failed: " + c.refusal + "\n"), std::string::npos)
            << child.out;
    }

    for (double samplesPerBit : {4.0, 32.2, 33.4}) {
        SCOPED_TRACE(std::to_string(samplesPerBit) + " samples a bit");
        for (std::size_t block : {std::size_t(1), std::size_t(33), std::size_t(100200)}) {
            const orvhost::THostOptions options = HostOptions("", samplesPerBit, 3000, block);
            orvhost::THostResult result;
            std::string error;
            // 4: written behind an array.
            ASSERT_EQ(orvhost::RunHost(options, result, error), 0) << error;
            if (!ORV::OLDER_BUILD)
                continue;
            const TSamplesPerBit ratio = {std::lround(samplesPerBit * 5), 5};
            ASSERT_EQ(result.waveOut.size(), std::size_t(HostBitStart(3000, ratio)));
            ASSERT_EQ(result.clockTimes.size(), 3000u) << block;
            for (int64_t k = 0; k < 3000; ++k)
                ASSERT_NEAR(result.clockTimes[std::size_t(k)],
                            (double(HostBitStart(k, ratio)) - 0.5) * result.sampleInterval,
                            1e-6 * result.sampleInterval)
                    << block << " " << k;
        }
    }
}

}  // namespace
