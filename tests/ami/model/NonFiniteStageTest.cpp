// A sample that is not a finite number fails GetWave with the block handed back as zeros and
// that sample named. From a stage: whether its own pass checked its output (the CTLE's
// transforms, the DFE) or the model looks at the block (a gain's), the name, value and position
// are those of the first such sample in what the stage alone gives, and the stages after it do
// not run. In the block given: whether the first stage checks it in its own passes (a
// convolution, the DFE) or the model does, it is named as given and the stages are left as they
// were (the blocks after give what they give without it). A long block, of many transform
// segments, gives the same.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"

namespace ORV {
namespace {

const double kUI = 100e-12;
const double kDt = kUI / 32;
const int kCount = 4096;
// A block of many of the CTLE's transform segments.
const int kLong = 100003;
const std::string kCtle =
    " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC) (CTLE_PARM_PEAK 5)"
    " (CTLE_PARM_BW 10) (CTLE_PARM_BOOST 6)";

std::unique_ptr<TAMIModel> initModel(const std::string& params)
{
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "nonfinite", kDt, kUI));
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0 / kDt;
    std::string in = params;
    char* out = nullptr;
    char* msg = nullptr;
    EXPECT_EQ(model->Init(impulse.data(), 64, 0, kDt, kUI, &in[0], &out, &msg), 1);
    return model;
}

// A PRBS-like wave of count samples of +-level, 32 samples a bit; from sample `from` on of
// +-fromLevel.
std::vector<double> bitsWave(double level, int count = kCount, int from = -1,
                             double fromLevel = 0.0)
{
    std::vector<double> wave(static_cast<std::size_t>(count));
    unsigned r = 0x5a;
    for (int i = 0; i < count; ++i) {
        if (i % 32 == 0)
            r = ((r << 1) | (((r >> 6) ^ (r >> 5)) & 1u)) & 0x7fu;
        const double a = from >= 0 && i >= from ? fromLevel : level;
        wave[std::size_t(i)] = (r & 1u) ? a : -a;
    }
    return wave;
}

struct TCase {
    const char* name;
    std::string params;   // the chain; its first stage gives the non-finite sample
    std::string stage;    // that stage's name
    double level;         // of the wave given
    bool dfeBehind;       // a DFE follows it
};

TEST(NonFiniteStage, TheFirstNonFiniteSampleOfTheStageIsNamedAndTheBlockZeroed)
{
    const std::string dfe =
        " (MDL_MOD_TYPE MOD_TYPE_NRZ) (DFE_PARM_NTAP 1) (DFE_PARM_LEVEL 1e-6)"
        " (DFE_PARM_GAIN 1e11) (DFE_PARM_NAVE 1) (CDR_PARM_DELTA 0.5) (CDR_PARM_ALPHA 0)"
        " (CDR_PARM_LOCK 1) (CDR_PARM_LOCTOL 100) (CDR_PARM_LOCLEN 1)";
    const std::vector<TCase> cases = {
        // The transforms overflow: the convolver's copy of their output finds it.
        {"CTLE", "(m (MDL_SUB_MODS \"CTLE DFE\")" + kCtle + dfe + ")", "CTLE", DBL_MAX / 4, true},
        // A stage that does not check what it writes: the model looks.
        {"PTH", "(m (MDL_SUB_MODS \"PTH DFE\") (PTH_PARM_GAIN 8)" + dfe + ")", "PTH",
         DBL_MAX / 4, true},
        // A gain that takes the taps to NaN once the loop locks: the DFE's pass finds it.
        {"DFE", "(m (MDL_SUB_MODS \"DFE\")" + dfe + ")", "DFE", 1e300, false},
    };
    // A short block, and a long one whose stage gives its first non-finite sample in its second
    // half (the wave of a small level before).
    const std::vector<std::pair<int, int>> blocks = {{kCount, -1}, {kLong, 70001}};
    for (const TCase& c : cases)
        for (const auto& [count, from] : blocks) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count));
            const std::vector<double> input =
                from < 0 ? bitsWave(c.level, count) : bitsWave(0.3, count, from, c.level);
            const std::vector<double> next = bitsWave(0.25, count);
            // What the stage alone gives, unchecked; and what the chain gives on the next block
            // with only that stage over this one.
            std::unique_ptr<TAMIModel> alone = initModel(c.params);
            std::vector<double> stageOut = input, clocks(std::size_t(count) + 1);
            alone->Chain()[0]->Process(stageOut.data(), count, clocks.data());
            std::size_t first = 0;
            while (first < stageOut.size() && std::isfinite(stageOut[first]))
                ++first;
            ASSERT_LT(first, stageOut.size()) << "the case gives no non-finite sample";
            // (The transforms spread an overflow over their segment.)
            ASSERT_GE(int(first), from < 0 ? 0 : count / 2)
                << "the case gives a non-finite sample too soon";

            std::unique_ptr<TAMIModel> model = initModel(c.params);
            std::vector<double> wave = input;
            std::ostringstream capture;
            TLogger::Instance().SetSecondStream(&capture);
            EXPECT_EQ(model->GetWave(wave.data(), count, clocks.data(), nullptr), 0);
            TLogger::Instance().SetSecondStream(nullptr);
            EXPECT_EQ(wave, std::vector<double>(std::size_t(count), 0.0));
            const std::string expected = "the " + c.stage + " stage gave " +
                                         toText(stageOut[first]) + " at sample " +
                                         std::to_string(first) + " of " +
                                         std::to_string(count) +
                                         "; the block is handed back as zeros";
            EXPECT_NE(capture.str().find(expected), std::string::npos)
                << expected << "\n" << capture.str();
            // No stage after it ran: a DFE behind writes no clock times, and is as it was. The
            // next blocks give what they give after the stage alone took this one (the first
            // may carry its overflow, the second is clean).
            if (c.dfeBehind)
                EXPECT_EQ(clocks[0], -1.0);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE("next block " + std::to_string(round));
                std::vector<double> after = next, afterClocks(clocks.size());
                std::vector<double> kept = next, keptClocks(clocks.size());
                EXPECT_EQ(model->GetWave(after.data(), count, afterClocks.data(), nullptr),
                          alone->GetWave(kept.data(), count, keptClocks.data(), nullptr));
                EXPECT_EQ(after, kept);
                EXPECT_EQ(afterClocks, keptClocks);
            }
        }
}

TEST(NonFiniteStage, AHostsNonFiniteSampleIsNamedAndLeavesTheStagesAsTheyWere)
{
    const std::string dfe =
        " (MDL_MOD_TYPE MOD_TYPE_NRZ) (DFE_PARM_NTAP 3) (DFE_PARM_LEVEL 0.5) (DFE_PARM_GAIN 1e-3)"
        " (DFE_PARM_NAVE 4) (CDR_PARM_DELTA 0.5) (CDR_PARM_ALPHA 1) (CDR_PARM_LOCK 16)"
        " (CDR_PARM_LOCTOL 2) (CDR_PARM_LOCLEN 8)";
    const std::vector<std::pair<const char*, std::string>> chains = {
        {"CTLE DFE (transforms)", "(m (MDL_SUB_MODS \"CTLE DFE\")" + kCtle + dfe + ")"},
        {"FFE DFE (direct)", "(m (MDL_SUB_MODS \"FFE DFE\") (FFE_PARM_POS1 -0.2)" + dfe + ")"},
        {"DFE (its own pass, from a kept state)", "(m (MDL_SUB_MODS DFE)" + dfe + ")"},
        {"PTH DFE (the model's pass)",
         "(m (MDL_SUB_MODS \"PTH DFE\") (PTH_PARM_GAIN 1)" + dfe + ")"},
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> clean1 = bitsWave(0.4), clean2 = bitsWave(-0.3);
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.first);
        // A block the DFE checks as it goes, and one short enough to be checked whole; at the
        // block's ends and inside (for the transforms, in a segment that is not their last).
        const std::vector<std::pair<int, std::vector<int>>> blocks = {
            {kCount, {0, 1500, kCount - 1}}, {200, {0, 120, 199}},
            {kLong, {0, 40000, 70001, kLong - 1}}};
        for (const auto& block : blocks) {
            const int count = block.first;
            auto wave = [&](double level) {
                return bitsWave(level, count);
            };
            // What the second clean block gives when the model sees no block between. The first
            // is two bits: the clock recovery locks only in the block refused.
            const int first = 64;
            std::unique_ptr<TAMIModel> plain = initModel(chain.second);
            std::vector<double> a = bitsWave(0.4), b = wave(-0.3), clocks(std::size_t(count) + 1);
            ASSERT_EQ(plain->GetWave(a.data(), first, clocks.data(), nullptr), 1);
            std::vector<double> bClocks(std::size_t(count) + 1);
            ASSERT_EQ(plain->GetWave(b.data(), count, bClocks.data(), nullptr), 1);
            for (int at : block.second)
                for (double bad : {std::nan(""), inf, -inf}) {
                    SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(count));
                    std::unique_ptr<TAMIModel> model = initModel(chain.second);
                    std::vector<double> x = bitsWave(0.4), given = wave(0.2), y = wave(-0.3);
                    given[std::size_t(at)] = bad;
                    // A second one later is not the one named.
                    const int later = count - 1 - (count - 1 - at) / 2;
                    if (later > at)
                        given[std::size_t(later)] = -bad;
                    ASSERT_EQ(model->GetWave(x.data(), first, clocks.data(), nullptr), 1);
                    std::ostringstream capture;
                    TLogger::Instance().SetSecondStream(&capture);
                    EXPECT_EQ(model->GetWave(given.data(), count, clocks.data(), nullptr), 0);
                    TLogger::Instance().SetSecondStream(nullptr);
                    EXPECT_EQ(given, std::vector<double>(std::size_t(count), 0.0));
                    EXPECT_EQ(clocks[0], -1.0);
                    const std::string expected = "the block given holds " + toText(bad) +
                                                 " at sample " + std::to_string(at) + " of " +
                                                 std::to_string(count);
                    EXPECT_NE(capture.str().find(expected), std::string::npos)
                        << expected << "\n" << capture.str();
                    std::vector<double> yClocks(std::size_t(count) + 1);
                    ASSERT_EQ(model->GetWave(y.data(), count, yClocks.data(), nullptr), 1);
                    EXPECT_EQ(y, b);
                    EXPECT_EQ(yClocks, bClocks);
                }
        }
    }
}

}  // namespace
}  // namespace ORV
