// The equaliser through the library's exports, loaded with the library's AMI loader: clock times reach the host
// from AMI_GetWave, and AMI_Init equalises the impulse response through the stages before the
// equaliser only. Each test is one scenario and runs in its own process under ctest.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/HostClockArray.h"
#include "common/KeptAmiLibrary.h"
#include "common/TempDir.h"
#include "stages/dfe/PrbsChannel.h"

namespace {


const double kUI = 1e-10;
const double kDt = 2e-11;
const double kCanary = 4242.0;

class DfeExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const orvtest::TKeptAmiLibrary& lib = orvtest::KeptAmiLibrary(ORV_LIBRARY_PATH);
        ASSERT_TRUE(lib.loaded) << lib.error;
        init = lib.library.init;
        getWave = lib.library.getWave;
        close = lib.library.close;
        ASSERT_TRUE(init && getWave && close);
    }
    void TearDown() override
    {
        if (handle && close)
            close(handle);
        if (!oldCwd.empty())
            (void)chdir(oldCwd.c_str());
    }

    // Init on a three-column impulse matrix, kept in initIn and initOut.
    void InitModel(const std::string& stages)
    {
        std::string params = "(dfe_host (MDL_SUB_MODS \"" + stages +
                             "\") (MDL_MOD_TYPE MOD_TYPE_NRZ)"
                             " (DFE_PARM_GAIN 0.01) (DFE_PARM_NTAP 2) (DFE_PARM_LEVEL 1)"
                             " (DFE_PARM_NAVE 1) (CDR_PARM_DELTA 1e-6) (CDR_PARM_ALPHA 0)"
                             " (CDR_PARM_LOCK 8) (CDR_PARM_LOCTOL 1) (CDR_PARM_LOCLEN 10)"
                             " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC)"
                             " (CTLE_PARM_BW 20) (CTLE_PARM_PEAK 5) (CTLE_PARM_BOOST 3))";
        std::vector<double> impulse(3 * 64);
        for (std::size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = std::exp(-0.1 * static_cast<double>(i % 64)) * (1.0 + i / 64);
        initIn = impulse;
        char* out = nullptr;
        char* msg = nullptr;
        ASSERT_EQ(init(impulse.data(), 64, 2, kDt, kUI, &params[0], &out, &handle, &msg), 1)
            << (msg ? msg : "");
        ASSERT_NE(handle, nullptr);
        initOut = impulse;
    }

    struct Blocks {
        std::vector<double> wave;
        std::vector<double> clock;  // every block's times, without the -1
        bool terminated = true;     // each block ended its list with -1 within its array
        bool canaryKept = true;     // nothing written behind the bits + 1 entries
    };
    // Blocks from sample 0 of the run, each with the clock array a host gives it.
    Blocks Run(const std::vector<double>& input, int blockSize)
    {
        Blocks b;
        b.wave = input;
        for (std::size_t off = 0; off < input.size(); off += blockSize) {
            const int n = static_cast<int>(std::min<std::size_t>(blockSize, input.size() - off));
            orvtest::THostClockArray clock(int64_t(off), n, {5, 1});
            char* out = nullptr;
            EXPECT_EQ(getWave(b.wave.data() + off, n, clock.Data(), &out, handle), 1);
            const std::vector<double> times = clock.Times();
            b.clock.insert(b.clock.end(), times.begin(), times.end());
            b.terminated = b.terminated && clock.Terminated();
            b.canaryKept = b.canaryKept && clock.CanaryKept();
        }
        return b;
    }

    orvtest::TempDir tmp;  // removed after TearDown has left it
    std::string dir = tmp.Path(), oldCwd;
    TAmiInitFn init = nullptr;
    TAmiGetWaveFn getWave = nullptr;
    TAmiCloseFn close = nullptr;
    void* handle = nullptr;
    std::vector<double> initIn, initOut;
};

TEST_F(DfeExports, DfeChainReturnsClockTimesAndEqualises)
{
    InitModel("DFE");
    EXPECT_EQ(initOut, initIn);  // the equaliser does not run on an impulse response
    const std::vector<int> bits = ORV::test::prbs7Bits(2000);
    const std::vector<double> wave = ORV::test::isiChannel(bits, 5);
    const Blocks b = Run(wave, 1024);
    EXPECT_TRUE(b.terminated);
    EXPECT_TRUE(b.canaryKept);
    ASSERT_EQ(b.clock.size(), 2000u);
    EXPECT_EQ(b.clock[0], 0.0);
    for (std::size_t i = 1; i < b.clock.size(); ++i)
        ASSERT_NEAR(b.clock[i] - b.clock[i - 1], kUI, 1.5e-18) << i;
    for (std::size_t k = 0; k < bits.size(); ++k)
        ASSERT_EQ(b.wave[5 * k + 3] > 0, bits[k] == 1) << k;
    // Converged: the last decision samples are the clean symbols.
    EXPECT_NEAR(std::fabs(b.wave[5 * 1999 + 3]), 1.0, 1e-6);

    // A further block goes on from the last clock time.
    std::vector<double> more(wave.begin(), wave.begin() + 500);
    orvtest::THostClockArray clock(int64_t(wave.size()), 500, {5, 1});
    ASSERT_EQ(getWave(more.data(), 500, clock.Data(), nullptr, handle), 1);
    EXPECT_NEAR(clock.At(0), b.clock.back() + kUI, 1e-17);
    EXPECT_EQ(clock.At(100), -1.0);
    EXPECT_TRUE(clock.CanaryKept());
    // Without a clock array the block is still processed.
    ASSERT_EQ(getWave(more.data(), 500, nullptr, nullptr, handle), 1);
}

TEST_F(DfeExports, CtleAndDfeChainReturnsClockTimes)
{
    InitModel("CTLE DFE");
    // The CTLE equalises each column; its peaking makes the response differ everywhere.
    ASSERT_EQ(initOut.size(), initIn.size());
    EXPECT_NE(initOut, initIn);
    const std::vector<int> bits = ORV::test::prbs7Bits(2000);
    const std::vector<double> wave = ORV::test::isiChannel(bits, 5);
    const Blocks b = Run(wave, 1024);
    EXPECT_TRUE(b.terminated);
    EXPECT_TRUE(b.canaryKept);
    ASSERT_GE(b.clock.size(), 1990u);
    ASSERT_LE(b.clock.size(), 2010u);
    EXPECT_EQ(b.clock[0], 0.0);
    for (std::size_t i = 1; i < b.clock.size(); ++i)
        ASSERT_GT(b.clock[i], b.clock[i - 1]) << i;
    EXPECT_NE(b.wave, wave);
}

TEST_F(DfeExports, ShortBlocksNeverOverrunTheClockArray)
{
    InitModel("DFE");
    // One sample per block: the block at a bit's first sample has two entries, the others one;
    // each holds the -1, and a block that starts a bit the clock time of that bit's start.
    const std::vector<double> wave = ORV::test::isiChannel(ORV::test::prbs7Bits(40), 5);
    const Blocks b = Run(wave, 1);
    EXPECT_TRUE(b.canaryKept);
    EXPECT_TRUE(b.terminated);
    ASSERT_EQ(b.clock.size(), 40u);
    EXPECT_EQ(b.clock[0], 0.0);
    for (std::size_t i = 1; i < b.clock.size(); ++i)
        ASSERT_NEAR(b.clock[i] - b.clock[i - 1], kUI, 1.5e-18) << i;
}

TEST_F(DfeExports, UnusableBitTimeFailsInitWithAMessage)
{
    for (double bitTime : {0.0, -kUI, std::nan(""), HUGE_VAL}) {
        std::string params = "(dfe_host (MDL_SUB_MODS DFE) (DFE_PARM_GAIN 0.01) (DFE_PARM_NTAP 2)"
                             " (DFE_PARM_LEVEL 1) (DFE_PARM_NAVE 1) (CDR_PARM_DELTA 1)"
                             " (CDR_PARM_ALPHA 0) (CDR_PARM_LOCK 8) (CDR_PARM_LOCTOL 1)"
                             " (CDR_PARM_LOCLEN 10))";
        std::vector<double> impulse(64, 0.0);
        char* out = nullptr;
        char* msg = nullptr;
        void* h = nullptr;
        EXPECT_EQ(init(impulse.data(), 64, 0, kDt, bitTime, &params[0], &out, &h, &msg), 0)
            << bitTime;
        ASSERT_NE(msg, nullptr);
        EXPECT_NE(std::string(msg).find("E Bit time "), std::string::npos) << bitTime << ": " << msg;
        if (!h)
            continue;
        // A host that goes on regardless gets no clock and a failed call.
        std::vector<double> wave(1024, 0.5), clock(1024, kCanary);
        EXPECT_EQ(getWave(wave.data(), 1024, clock.data(), nullptr, h), 0) << bitTime;
        EXPECT_EQ(clock[0], -1.0) << bitTime;
        EXPECT_EQ(close(h), 1);
    }
}

}  // namespace
