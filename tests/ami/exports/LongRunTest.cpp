// 262,144 bits of PRBS7 on the shipped channel through examples/builtin.ami, loaded from the
// built library by the example host's code: one clock per bit, every decision right and the
// mean period at the bit time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "tools/orvhost/OrvHost.h"
#include "tools/orvhost/Prbs.h"

namespace {

const std::size_t kBits = 262144;
const std::size_t kTail = 16384;

std::string LibraryPath()
{
    if (const char* other = std::getenv("ORV_AMI_TEST_LIBRARY"))
        return other;
    return ORV_LIBRARY_PATH;
}

// The equaliser samples decision i at half a bit time after its clock time (clock times are a
// running sum of periods from 0): its decision is the sign of the output sample it took there.
std::vector<int> Decisions(const orvhost::THostResult& r)
{
    std::vector<int> d;
    for (double t : r.clockTimes) {
        const std::size_t j = std::size_t(std::ceil((t + r.bitTime / 2.0) / r.sampleInterval));
        if (j >= r.waveOut.size())
            break;
        d.push_back(r.waveOut[j] > 0.0 ? 1 : 0);
    }
    return d;
}

TEST(AmiLongRun, BuiltinExampleHoldsLockOverLongRuns)
{
    orvtest::TempDir dir;
    for (std::size_t block : {std::size_t(8192), std::size_t(1000)}) {
        const orvtest::TChildResult c = orvtest::RunChild(
            dir,
            [&](const std::string& report) {
                orvhost::THostOptions options;
                options.library = LibraryPath();
                options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
                options.parameters = std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami";
                options.bits = kBits;
                options.blockSize = block;
                orvhost::THostResult r;
                std::string error;
                if (orvhost::RunHost(options, r, error) != 0)
                    return 10;
                std::ofstream out(report);
                out << "clocks " << r.clockTimes.size() << "\n";
                const double ui = r.bitTime;
                std::size_t badSteps = 0;
                for (std::size_t i = 1; i < r.clockTimes.size(); ++i)
                    badSteps += std::fabs(r.clockTimes[i] - r.clockTimes[i - 1] - ui) > 0.05 * ui;
                out << "bad steps " << badSteps << "\n";
                if (r.clockTimes.size() >= kTail) {
                    const double tail = (r.clockTimes.back() - r.clockTimes[r.clockTimes.size() - kTail]) /
                                        double(kTail - 1);
                    out << "tail error fs " << std::lround((tail - ui) * 1e15 * 1000) / 1000.0
                        << "\n";
                }
                // Decisions lag the bits by the channel's and the equaliser's delay.
                const std::vector<int> bits = orvhost::GeneratePrbs(options.prbsOrder, kBits);
                const std::vector<int> d = Decisions(r);
                int lag = -1;
                for (int l = 0; l < 4 && lag < 0; ++l) {
                    bool all = d.size() > 1100;
                    for (std::size_t i = 100; all && i < 1100; ++i)
                        all = d[i] == bits[i - std::size_t(l)];
                    if (all)
                        lag = l;
                }
                std::size_t wrong = 0;
                for (std::size_t i = std::size_t(lag < 0 ? 0 : lag); lag >= 0 && i < d.size(); ++i)
                    wrong += d[i] != bits[i - std::size_t(lag)];
                out << "lag " << lag << "\nwrong " << wrong << "\n";
                return 0;
            },
            300);
        ASSERT_TRUE(c.exited) << "signal " << c.signal << (c.timedOut ? " (timed out)" : "");
        ASSERT_EQ(c.status, 0) << c.out;
        EXPECT_NE(c.report.find("clocks 262144\n"), std::string::npos) << block << "\n" << c.report;
        EXPECT_NE(c.report.find("bad steps 0\n"), std::string::npos) << block << "\n" << c.report;
        EXPECT_EQ(c.report.find("lag -1\n"), std::string::npos) << block << "\n" << c.report;
        EXPECT_NE(c.report.find("wrong 0\n"), std::string::npos) << block << "\n" << c.report;
        // The mean period of the last 16k clocks within 0.001 ps (1 fs) of the bit time.
        const std::size_t at = c.report.find("tail error fs ");
        ASSERT_NE(at, std::string::npos) << c.report;
        EXPECT_LE(std::fabs(std::atof(c.report.c_str() + at + 14)), 1.0) << block << "\n" << c.report;
    }
}

}  // namespace
