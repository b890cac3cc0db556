// Init of a chain with a stage that keeps state equalises the impulse response through the
// other stages, so that a host's statistical view matches what GetWave does before that stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/Prbs.h"

namespace ORV {
namespace {

const double kUI = 100e-12;
const int kSpb = 32;
const int kRows = 4096;  // the shipped channel's 512 samples, padded so no response is cut

const std::string kStages =
    " (MDL_MOD_TYPE MOD_TYPE_NRZ) (PTH_PARM_GAIN 1.5) (FFE_PARM_PRE1 -0.05) (FFE_PARM_POS1 -0.15)"
    " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC) (CTLE_PARM_PEAK 5)"
    " (CTLE_PARM_BW 10) (CTLE_PARM_BOOST 6) (AMI_AFE_MTYPE AFE_TYPE_RX) (AMI_AFE_CCOMP 0.2e-12)"
    " (AMI_AFE_IMPED 50)"
    // Gain 0: the equaliser's taps stay 0 and its output is its input.
    " (DFE_PARM_GAIN 0) (DFE_PARM_NTAP 4) (DFE_PARM_LEVEL 0.5) (DFE_PARM_NAVE 1)"
    " (CDR_PARM_DELTA 0.5) (CDR_PARM_ALPHA 1) (CDR_PARM_LOCK 64) (CDR_PARM_LOCTOL 2)"
    " (CDR_PARM_LOCLEN 8)";

struct TChannel {
    double dt = 0.0;
    std::vector<double> matrix;  // channel then aggressor, kRows each, in 1/s
};

TChannel shippedChannel()
{
    orvhost::TImpulseTable table;
    std::string error;
    TChannel c;
    if (!orvhost::ReadImpulseFile(std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv", table,
                                  error))
        return c;
    c.dt = table.sampleInterval;
    for (const std::vector<double>& column : table.columns) {
        std::vector<double> padded(kRows, 0.0);
        std::copy(column.begin(), column.begin() + std::min<long>(kRows, long(column.size())),
                  padded.begin());
        c.matrix.insert(c.matrix.end(), padded.begin(), padded.end());
    }
    return c;
}

struct TModel {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;
    TModel(const std::string& chain, double dt)
    {
        tree.Parse("(eq (MDL_SUB_MODS \"" + chain + "\")" + kStages + ")");
        model.reset(TAMIModel::BuildModel(tree, "eq", dt, kUI));
    }
    int Init(std::vector<double>& matrix, double dt)
    {
        std::string in = "(eq)";
        char* out = nullptr;
        char* msg = nullptr;
        return model->Init(matrix.data(), kRows, int(matrix.size() / kRows) - 1, dt, kUI, &in[0],
                           &out, &msg);
    }
};

// The response to bits of +-0.5 held kSpb samples each: impulse (1/s) x dt summed per bit.
std::vector<double> bitWave(const std::vector<int>& bits, const double* impulse, int rows,
                            double dt)
{
    std::vector<double> pulse(std::size_t(rows + kSpb - 1), 0.0);
    for (int m = 0; m < int(pulse.size()); ++m)
        for (int j = std::max(0, m - kSpb + 1); j <= m && j < rows; ++j)
            pulse[std::size_t(m)] += impulse[j] * dt;
    std::vector<double> wave(bits.size() * kSpb, 0.0);
    for (std::size_t b = 0; b < bits.size(); ++b) {
        const double s = bits[b] ? 0.5 : -0.5;
        for (std::size_t m = 0; m < pulse.size() && b * kSpb + m < wave.size(); ++m)
            wave[b * kSpb + m] += s * pulse[m];
    }
    return wave;
}

TEST(InitEqualise, StateKeepingStageIsLeftOutOfInit)
{
    const TChannel channel = shippedChannel();
    ASSERT_EQ(channel.matrix.size(), 2u * kRows);
    struct TCase {
        const char* withDfe;
        const char* without;
    };
    const std::vector<TCase> cases = {
        {"CTLE DFE", "CTLE"},
        {"FFE CTLE DFE", "FFE CTLE"},
        {"DFE CTLE", "CTLE"},  // the stages that keep no state run wherever they stand
        {"PTH FFE CTLE AFE DFE", "PTH FFE CTLE AFE"},
    };
    for (const TCase& c : cases) {
        std::vector<double> a = channel.matrix, b = channel.matrix;
        TModel withDfe(c.withDfe, channel.dt), without(c.without, channel.dt);
        ASSERT_TRUE(withDfe.model->KeepsStateFlag());
        ASSERT_EQ(withDfe.Init(a, channel.dt), 1) << c.withDfe;
        ASSERT_EQ(without.Init(b, channel.dt), 1) << c.without;
        EXPECT_EQ(a, b) << c.withDfe;
        EXPECT_NE(a, channel.matrix) << c.withDfe;
    }
    // The equaliser alone leaves the impulse response as it came.
    std::vector<double> m = channel.matrix;
    TModel dfe("DFE", channel.dt);
    ASSERT_EQ(dfe.Init(m, channel.dt), 1);
    EXPECT_EQ(m, channel.matrix);
}

TEST(InitEqualise, InitResponseMatchesTheWaveBeforeTheEqualiser)
{
    const TChannel channel = shippedChannel();
    ASSERT_EQ(channel.matrix.size(), 2u * kRows);
    const std::vector<int> bits = orvhost::GeneratePrbs(7, 1500);
    const std::vector<double> received = bitWave(bits, channel.matrix.data(), kRows, channel.dt);

    TModel m("PTH FFE CTLE AFE DFE", channel.dt);
    std::vector<double> matrix = channel.matrix;
    ASSERT_EQ(m.Init(matrix, channel.dt), 1);
    // Nothing of the equalised response is cut at the end of the column.
    for (int k = kRows - 64; k < kRows; ++k)
        ASSERT_LT(std::fabs(matrix[std::size_t(k)]), 1e-6 * 1e9) << k;
    const std::vector<double> expected = bitWave(bits, matrix.data(), kRows, channel.dt);

    std::vector<double> wave = received;
    std::vector<double> clock(4096);
    for (std::size_t off = 0; off < wave.size(); off += 4096) {
        const int n = int(std::min<std::size_t>(4096, wave.size() - off));
        ASSERT_EQ(m.model->GetWave(wave.data() + off, n, clock.data(), nullptr), 1);
    }
    double peak = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        peak = std::max(peak, std::fabs(expected[i]));
        worst = std::max(worst, std::fabs(wave[i] - expected[i]));
    }
    ASSERT_GT(peak, 0.1);
    EXPECT_LE(worst, 1e-9 * peak);
}

}  // namespace
}  // namespace ORV
