// Every value the example receiver's .ami offers a host, at every rate the README names for it:
// the parameter string a host builds from the file's defaults with values of the declared ranges
// and lists, through the deliverable library of the build under test, on the impulse response of
// examples/channel_ir.csv. Each AMI_Init succeeds and AMI_GetWave equalises the bits after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/ExampleAmi.h"
#include "common/LinkWave.h"
#include "common/SettingsOverride.h"
#include "tools/orvhost/HostFiles.h"
#include "variants/OlderHost.h"

namespace {

using orvtest::TOffered;
using orvtest::TSamplesPerBit;

// The example's channel: both columns of channel_ir.csv (3.125 ps apart) as the impulse matrix.
struct TChannel {
    std::vector<double> matrix;
    double sampleInterval = 0.0;
};

const TChannel& ExampleChannel()
{
    static const TChannel channel = [] {
        orvhost::TImpulseTable table;
        std::string error;
        TChannel c;
        if (!orvhost::ReadImpulseFile(orvtest::kExamples + "channel_ir.csv", table, error)) {
            ADD_FAILURE() << error;
            return c;
        }
        for (const std::vector<double>& column : table.columns)
            c.matrix.insert(c.matrix.end(), column.begin(), column.end());
        c.sampleInterval = table.sampleInterval;
        return c;
    }();
    return channel;
}

// A rate the README names for the example, on a host grid: the file's 3.125 ps, or (dt 0) 32
// samples per bit with the file's samples taken at that interval (a channel as many times
// shorter; in the full build only).
struct TRate {
    const char* name;
    double bitsPerSecond;
    double dt;  // 0: a 32nd of the bit time
};

// The data rates of the example: 1 to 56 Gb/s NRZ, those of common links among them (Ethernet
// 1000BASE-X, 10GBASE-R and 25GBASE-R; XAUI; PCI Express 1 to 5; CEI-28G and 32GFC; CEI-56G).
const std::vector<TRate> kRates = {
    {"1 Gb/s", 1e9, 3.125e-12},          {"1.25 Gb/s", 1.25e9, 3.125e-12},
    {"2.5 Gb/s", 2.5e9, 3.125e-12},      {"3.125 Gb/s", 3.125e9, 3.125e-12},
    {"5 Gb/s", 5e9, 3.125e-12},          {"6.25 Gb/s", 6.25e9, 3.125e-12},
    {"8 Gb/s", 8e9, 3.125e-12},          {"10 Gb/s", 10e9, 3.125e-12},
    {"10.3125 Gb/s", 10.3125e9, 3.125e-12}, {"12.5 Gb/s", 12.5e9, 3.125e-12},
    {"16 Gb/s", 16e9, 3.125e-12},        {"25.78125 Gb/s", 25.78125e9, 3.125e-12},
    {"28.05 Gb/s", 28.05e9, 3.125e-12},  {"32 Gb/s", 32e9, 3.125e-12},
    {"53.125 Gb/s", 53.125e9, 3.125e-12}, {"56 Gb/s", 56e9, 3.125e-12},
    {"56 Gb/s at 32 samples a bit", 56e9, 0.0},
};

class ReceiverCorners : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORV::TAMIParam ami;
        ASSERT_TRUE(ami.ParseFile(orvtest::kExamples + "orvane_rx.ami"));
        defaults = orvtest::HostParameters(ami.Root(), false);
        offered = orvtest::OfferedValues(ami.Root());
        ASSERT_GE(offered.size(), 15u);
        for (const TOffered& o : offered)
            ASSERT_GE(o.values.size(), 2u) << o.name;
    }

    const TOffered& Named(const std::string& name) const
    {
        for (const TOffered& o : offered)
            if (o.name == name)
                return o;
        ADD_FAILURE() << name << " is not offered";
        return offered.front();
    }

    // The defaults with items in place: AMI_Init, then AMI_GetWave over 64 bits in blocks of
    // 4096 samples.
    void Run(const TRate& rate, const std::string& items) const
    {
        const double bitTime = 1.0 / rate.bitsPerSecond;
        const double dt = rate.dt > 0.0 ? rate.dt : bitTime / 32.0;
        const std::string params = orvtest::WithSettings(defaults, items);
        SCOPED_TRACE(items + " at " + rate.name);
        std::vector<double> impulse = ExampleChannel().matrix;
        varianttest::TModel model(params, impulse, dt, bitTime, 1);
        ASSERT_EQ(model.InitResult(), 1) << params << "\n" << model.Message();
        // The host's grid: bit b starts at the first sample at or after b bit times.
        const TSamplesPerBit ratio = rate.dt > 0.0
                                         ? TSamplesPerBit{int64_t(std::llround(bitTime * 1e18)),
                                                          int64_t(std::llround(dt * 1e18))}
                                         : TSamplesPerBit{32, 1};
        const std::vector<double> input = orvtest::PoleChannel(6.0, 2, bitTime, dt)
                                              .Apply(orvtest::HeldSymbols(
                                                  orvtest::LinkSymbols(orvtest::TSignal::NRZ, 64),
                                                  ratio));
        for (int64_t at = 0; at < int64_t(input.size()); at += 4096) {
            const int64_t n = std::min<int64_t>(4096, int64_t(input.size()) - at);
            std::vector<double> wave(input.begin() + at, input.begin() + at + n);
            orvtest::THostClockArray clocks(at, n, ratio);
            ASSERT_EQ(model.GetWave(wave, clocks.Data()), 1) << params;
            ASSERT_TRUE(clocks.CanaryKept() && clocks.Terminated());
        }
    }

    std::string defaults;
    std::vector<TOffered> offered;
};

// Each range end and each list item alone, the other parameters at their defaults, at each rate.
class ReceiverCornersAtRate : public ReceiverCorners,
                              public ::testing::WithParamInterface<TRate> {};

TEST_P(ReceiverCornersAtRate, EveryOfferedValueInitialises)
{
    if (ORV::OLDER_BUILD && GetParam().dt == 0.0)
        GTEST_SKIP() << "the older build's CTLE takes some 250 ms to set up its curve at 0.56 ps";
    for (const TOffered& o : offered)
        for (const std::string& value : o.values)
            Run(GetParam(), "(" + o.name + " " + value + ")");
}

INSTANTIATE_TEST_SUITE_P(Rates, ReceiverCornersAtRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<TRate>& info) {
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Two settings at once: every pair of range ends at the file's 10 Gb/s (in the full build: the
// older build's CTLE takes some 30 ms to set up its curve at 3.125 ps), and in both builds every
// corner of the settings whose bounds depend on one another (the DFE's gain, taps and level; the
// clock recovery's step, gain and lock, also at the fastest rate, where its step's bound is
// tightest).
TEST_F(ReceiverCorners, EveryPairOfRangeEndsInitialises)
{
    std::vector<std::vector<const TOffered*>> groups;
    for (std::size_t a = 0; a < offered.size() && !ORV::OLDER_BUILD; ++a)
        for (std::size_t b = a + 1; b < offered.size(); ++b)
            if (offered[a].range && offered[b].range)
                groups.push_back({&offered[a], &offered[b]});
    const std::vector<const TOffered*> dfe = {&Named("DFE_PARM_GAIN"), &Named("DFE_PARM_NTAP"),
                                              &Named("DFE_PARM_LEVEL")};
    const std::vector<const TOffered*> cdr = {&Named("CDR_PARM_DELTA"), &Named("CDR_PARM_ALPHA"),
                                              &Named("CDR_PARM_LOCK")};
    groups.push_back(dfe);
    groups.push_back(cdr);
    auto corners = [this](const TRate& rate, const std::vector<const TOffered*>& group) {
        for (unsigned corner = 0; corner < (1u << group.size()); ++corner) {
            std::string items;
            for (std::size_t k = 0; k < group.size(); ++k)
                items += "(" + group[k]->name + " " + group[k]->values[corner >> k & 1] + ")";
            Run(rate, items);
        }
    };
    for (const auto& group : groups)
        corners(kRates[7], group);
    corners(kRates[15], cdr);
    if (!ORV::OLDER_BUILD)
        corners(kRates[16], cdr);
}

}  // namespace
