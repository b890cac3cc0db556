// Every stage, and the chains of examples/, gives the same output for one wave whether GetWave
// sees it in one block or cut into blocks of 1, 7, 333 or 4096 samples, each with the clock
// array a host gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "common/HostClockArray.h"
#include "common/TempDir.h"
#include "tools/orvhost/HostFiles.h"

namespace ORV {
namespace {

// kUI / kDt is 32 samples a bit, the same ratio runBlocks gives THostClockArray as {32, 1}. Change
// one and the other must follow, or the clock arrays no longer match the bit time the model was
// built with.
const double kDt = 3.125e-12;
const double kUI = 100e-12;
// 375 bits of 32 samples. The length is no multiple of 7, 333 or 4096, so each of those cuts also
// ends in a shorter block: of 2, 12 and 3808 samples.
const int kSamples = 12000;

// What one run over the whole wave gives. clock holds the times of all blocks joined in block
// order, so runs of different cuts can be compared entry by entry. failedBlocks may count a block
// twice, once for GetWave and once for its clock array; the test asks for 0.
struct TOutput {
    std::vector<double> wave;
    std::vector<double> clock;
    int initResult = 0;
    int failedBlocks = 0;
};

// Builds a new model for each run, so no stage state passes from one cut to the next. GetWave
// works in place on a copy of the input, and the last block takes what is left: 12000 samples in
// blocks of 4096 are 4096, 4096 and 3808.
TOutput runBlocks(const std::string& params, const std::vector<double>& input, int blockSize)
{
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "cut", kDt, kUI));
    TOutput out;
    std::vector<double> impulse(64, 0.0);
    // A unit impulse in 1/s: its one sample times kDt is 1.
    impulse[0] = 1.0 / kDt;
    std::string in = params;
    char* paramsOut = nullptr;
    char* msg = nullptr;
    out.initResult = model->Init(impulse.data(), 64, 0, kDt, kUI, &in[0], &paramsOut, &msg);
    out.wave = input;
    for (std::size_t off = 0; off < input.size(); off += std::size_t(blockSize)) {
        const int n = int(std::min(std::size_t(blockSize), input.size() - off));
        // The array is made for the block's place in the run, since the bits that start in a block
        // depend on the samples before it. At 32 samples a bit and blocks of 1, the block at
        // sample 32 starts a bit and the one at 33 starts none.
        orvtest::THostClockArray clock(int64_t(off), n, {32, 1});
        if (!model->GetWave(out.wave.data() + off, n, clock.Data(), nullptr))
            ++out.failedBlocks;
        if (!clock.CanaryKept() || !clock.Terminated())
            ++out.failedBlocks;
        const std::vector<double> times = clock.Times();
        out.clock.insert(out.clock.end(), times.begin(), times.end());
    }
    return out;
}

// Uniform random samples in [-1, 1].
std::vector<double> randomWave()
{
    // The seed is fixed, so a failure can be repeated. The whole run and the cut runs take the
    // same vector, so the comparison does not depend on how a standard library draws its numbers.
    std::mt19937 gen(20240611u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> w(kSamples);
    for (double& v : w)
        v = u(gen);
    return w;
}

// A random NRZ wave that sits on the rails -0.5 and 0.5, so that the front end's rescaling of a
// block to the rails changes nothing and only its slew limit shapes the wave.
std::vector<double> railWave()
{
    // Runs of 1 to 70 samples put the edges anywhere in a bit and in a block, some closer together
    // than the 12.8 samples (40e-12 s) of the edge time the rail cases set. The last run may pass
    // kSamples by up to 69 samples, which the resize cuts off.
    std::mt19937 gen(7u);
    std::uniform_int_distribution<int> run(1, 70);
    std::vector<double> w;
    double level = 0.5;
    while (w.size() < std::size_t(kSamples)) {
        w.insert(w.end(), std::size_t(run(gen)), level);
        level = -level;
    }
    w.resize(kSamples);
    return w;
}

// The error text of a failed read goes no further than here; the test guards itself by asserting
// that a case's params are not empty.
std::string readExample(const std::string& name)
{
    std::string text, error;
    orvhost::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/" + name, text, error);
    return text;
}

struct TCase {
    std::string name;
    std::string params;
    bool rails;  // fed the rail wave instead of the random one
};

TEST(BlockCut, EveryStageAndExampleChainIgnoresBlockCuts)
{
    orvtest::TempDir dir;
    const std::string pulse = dir.Path() + "/pulse.csv";
    // The pulse is given at steps of 1e-10 s, one kUI: a peak of 1 with 0.1 before it and 0.3 and
    // 0.1 after it. That fits the FFEOPT case, which asks for one tap before the main one and two
    // after it. dir has to outlive the loop below, as that case names this file.
    orvtest::WriteFile(pulse, "time,pulse\n0,0\n1e-10,0.1\n2e-10,1\n3e-10,0.3\n4e-10,0.1\n5e-10,0\n");
    const std::string dfe =
        " (DFE_PARM_GAIN 1e-3) (DFE_PARM_NTAP 3) (DFE_PARM_LEVEL 0.5) (DFE_PARM_NAVE 4)"
        " (CDR_PARM_DELTA 0.5) (CDR_PARM_ALPHA 1) (CDR_PARM_LOCK 16) (CDR_PARM_LOCTOL 2)"
        " (CDR_PARM_LOCLEN 8)";
    const std::string ctle =
        " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC) (CTLE_PARM_PEAK 5)"
        " (CTLE_PARM_BW 10) (CTLE_PARM_BOOST 6)";
    const std::string afeRc = " (AMI_AFE_CCOMP 1e-12) (AMI_AFE_IMPED 50)";
    // The levels must stay those of railWave, 0.5 and -0.5. With others the front end would
    // rescale each block by its own content, and the output would depend on the cuts.
    const std::string rails = " (AMI_AFE_VOLTH 0.5) (AMI_AFE_VOLTL -0.5) (AMI_AFE_EDGET 40e-12)";
    const std::vector<TCase> cases = {
        {"AFE receiver", "(m (MDL_SUB_MODS AFE) (AMI_AFE_MTYPE AFE_TYPE_RX)" + afeRc + ")", false},
        {"AFE pre-driver", "(m (MDL_SUB_MODS AFE) (AMI_AFE_MTYPE AFE_TYPE_PX)" + rails + ")", true},
        {"AFE transmitter",
         "(m (MDL_SUB_MODS AFE) (AMI_AFE_MTYPE AFE_TYPE_TX)" + rails + afeRc + ")", true},
        {"PTH", "(m (MDL_SUB_MODS PTH) (PTH_PARM_OFST 0.1) (PTH_PARM_GAIN 2))", false},
        {"AGC", "(m (MDL_SUB_MODS AGC) (AGC_PARM_ATKR 1e-3) (AGC_PARM_DECR 1e-4))", false},
        {"VCO", "(m (MDL_SUB_MODS VCO) (VCO_PARM_KVAL 1e9) (VCO_PARM_FREQ 5e9))", false},
        {"DSP Butterworth direct form II",
         "(m (MDL_SUB_MODS DSP) (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FTFORM FLT_FORM_DIRECT2)"
         " (AMI_DSP_ORDER 4) (AMI_DSP_FC 2e10))",
         false},
        {"DSP cookbook band-pass",
         "(m (MDL_SUB_MODS DSP) (AMI_DSP_FTTYPE FLT_TYPE_BP) (AMI_DSP_FC 1e10) (AMI_DSP_BW 2))",
         false},
        {"DSP smoothed elliptic, transposed form I",
         "(m (MDL_SUB_MODS DSP) (AMI_DSP_FTNAME FLT_NAME_ELLIPT) (AMI_DSP_FTFORM FLT_FORM_TRANSP1)"
         " (AMI_DSP_SMOOTH TRUE) (AMI_DSP_ORDER 5) (AMI_DSP_FC 3e10) (AMI_DSP_RIPPLE 1)"
         " (AMI_DSP_W 0.2))",
         false},
        {"DSP custom one-pole",
         "(m (MDL_SUB_MODS DSP) (AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTCUST FLT_CUST_1POLE)"
         " (AMI_DSP_A1 0.9) (AMI_DSP_B1 0.2))",
         false},
        {"FFE", "(m (MDL_SUB_MODS FFE) (FFE_PARM_PRE1 -0.1) (FFE_PARM_POS1 -0.2))", false},
        {"FFEOPT",
         "(m (MDL_SUB_MODS FFEOPT) (AMI_FFEO_CHAN \"" + pulse +
             "\") (AMI_FFEO_NPRE 1) (AMI_FFEO_NPOS 2))",
         false},
        {"CTLE", "(m (MDL_SUB_MODS CTLE)" + ctle + ")", false},
        {"DFE", "(m (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_NRZ)" + dfe + ")", false},
        {"stateless chain", "(m (MDL_SUB_MODS \"AFE DSP FFE CTLE\") (AMI_AFE_MTYPE AFE_TYPE_RX)" +
                                afeRc + " (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 3)"
                                " (AMI_DSP_FC 2e10) (FFE_PARM_POS1 -0.2)" + ctle + ")",
         false},
        {"filters before a stage that keeps state",
         "(m (MDL_SUB_MODS \"DSP AFE AGC\") (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 3)"
         " (AMI_DSP_FC 2e10) (AMI_AFE_MTYPE AFE_TYPE_RX)" + afeRc + ")",
         false},
        {"examples/builtin.ami", readExample("builtin.ami"), false},
        {"examples/empty_chain.ami", readExample("empty_chain.ami"), false},
    };
    const std::vector<double> random = randomWave(), railed = railWave();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.params.empty());
        const std::vector<double>& input = c.rails ? railed : random;
        // The run in a single block of 12000 samples is the reference for all the cuts of the
        // case.
        const TOutput whole = runBlocks(c.params, input, kSamples);
        ASSERT_EQ(whole.initResult, 1);
        ASSERT_EQ(whole.failedBlocks, 0);
        // 7 and 333 share no factor with 32, so their cuts wander through the bit, while 4096 is
        // 128 whole bits. With blocks of 1, 31 of 32 blocks start no bit, so a clock time may have
        // to wait for a later block.
        for (int blockSize : {1, 7, 333, 4096}) {
            const TOutput cut = runBlocks(c.params, input, blockSize);
            ASSERT_EQ(cut.failedBlocks, 0) << blockSize;
            double worst = 0.0;
            for (std::size_t i = 0; i < input.size(); ++i)
                worst = std::max(worst, std::fabs(cut.wave[i] - whole.wave[i]));
            EXPECT_LE(worst, 1e-12) << blockSize;
            // The same clock times; a time waits for a block with room, so at the end of the
            // run a cut may hold one or two back that one block reported.
            const std::size_t common = std::min(cut.clock.size(), whole.clock.size());
            // common is the smaller size, so the unsigned difference cannot wrap. With 375 times
            // in one run and 373 in the other the check passes and the first 373 are compared.
            ASSERT_LE(std::max(cut.clock.size(), whole.clock.size()) - common, 2u) << blockSize;
            // The run ends at 3.75e-8 s, where neighbouring doubles lie about 7e-24 s apart, so
            // 1e-21 s leaves room for rounding but not for a decision one sample (3.125e-12 s)
            // off.
            for (std::size_t i = 0; i < common; ++i)
                ASSERT_NEAR(cut.clock[i], whole.clock[i], 1e-21) << blockSize << " " << i;
        }
    }
}

}  // namespace
}  // namespace ORV
