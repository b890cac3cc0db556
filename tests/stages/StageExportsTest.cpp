// Each linear stage through the exports of the built library: a model whose "MDL_SUB_MODS" names
// the stage equalises the impulse matrix in AMI_Init and the waveform in AMI_GetWave. Every test
// is one scenario (ctest runs each in its own process) in a fresh temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "common/LinTestUtil.h"
#include "common/KeptAmiLibrary.h"

namespace {

// Checks the linear stages by calling the built library's exported functions and comparing the
// arrays they write with expected values. TLibrary holds the three function pointers, TInstance
// owns one model handle made through them, and REQUIRE_LIBRARY ends a test when a pointer is
// missing. A typical test gives Init a unit impulse, reads the stage's response from the same
// array, then passes waves to GetWave, which also works in place and keeps its state between
// blocks. Init has to come first, as it sets the handle, and the TLibrary must outlive its
// instances, which hold a reference to it.
class TLibrary {
public:
    TLibrary()
    {
        const orvtest::TKeptAmiLibrary& lib = orvtest::KeptAmiLibrary(ORV_LIBRARY_PATH);
        Init = lib.library.init;
        GetWave = lib.library.getWave;
        Close = lib.library.close;
        Error = lib.error;
    }
    bool Ok() const { return Init && GetWave && Close; }

    TAmiInitFn Init = nullptr;
    TAmiGetWaveFn GetWave = nullptr;
    TAmiCloseFn Close = nullptr;
    std::string Error;
};

// One model instance: Init on a matrix, then GetWave blocks, Close at the end.
class TInstance {
public:
    TInstance(TLibrary& lib, const std::string& params) : mLib(lib), mParams(params) {}
    ~TInstance()
    {
        // With no handle, because Init was not called or set none, there is nothing to close.
        if (mHandle)
            mLib.Close(mHandle);
    }
    long Init(std::vector<double>& matrix, long rows, long aggressors, double dt, double bitTime)
    {
        // The call gets a writable, null-terminated copy, so mParams stays as given whatever
        // happens to the argument.
        std::vector<char> text(mParams.begin(), mParams.end());
        text.push_back('\0');
        char* out = nullptr;
        char* msg = nullptr;
        long r = mLib.Init(matrix.data(), rows, aggressors, dt, bitTime, text.data(), &out, &mHandle,
                           &msg);
        // Copied so that a test can still read it later; a null message becomes an empty string.
        mMessage = msg ? msg : "";
        return r;
    }
    long GetWave(std::vector<double>& wave, std::vector<double>* clock = nullptr)
    {
        // One entry more than the wave has samples: a clock time for each, plus the end mark that
        // AMI puts after the last. A caller's own array is passed on without a size check.
        std::vector<double> own(wave.size() + 1, 0.0);
        char* out = nullptr;
        return mLib.GetWave(wave.data(), long(wave.size()), clock ? clock->data() : own.data(), &out,
                            mHandle);
    }
    const std::string& Message() const { return mMessage; }

private:
    TLibrary& mLib;
    std::string mParams;
    void* mHandle = nullptr;
    std::string mMessage;
};

// Causal convolution of x with h (output as long as x).
std::vector<double> Convolve(const std::vector<double>& x, const std::vector<double>& h)
{
    // Input before x[0] counts as 0 and the tail past the end of x is cut: {1, 0, 0} with {2, 3}
    // gives {2, 3, 0}.
    std::vector<double> y(x.size(), 0.0);
    for (size_t k = 0; k < x.size(); ++k)
        for (size_t i = 0; i < h.size() && i <= k; ++i)
            y[k] += h[i] * x[k - i];
    return y;
}

// Columns lie one after another, so column c starts at c * rows: with 64 rows and 2 columns the
// ones stand at 0 and 64.
std::vector<double> Impulses(long rows, long columns)
{
    std::vector<double> m(size_t(rows * columns), 0.0);
    for (long c = 0; c < columns; ++c)
        m[size_t(c * rows)] = 1.0;
    return m;
}

// Repeatable pseudo-random levels from a 7-bit shift register, whose next bit is the xor of its
// top two. Starting from all ones it yields six bits of -1 and then a +1, and repeats after 127
// bits. The register must not start at 0, or it would stay there.
std::vector<double> Bits(size_t count, int samplesPerUI)
{
    std::vector<double> w;
    unsigned r = 0x7f;
    for (size_t i = 0; i < count; ++i) {
        unsigned b = ((r >> 6) ^ (r >> 5)) & 1u;
        r = ((r << 1) | b) & 0x7fu;
        for (int s = 0; s < samplesPerUI; ++s)
            w.push_back(b ? 1.0 : -1.0);
    }
    return w;
}

// ASSERT_TRUE returns from the enclosing function only, so use this in the test body itself, ahead
// of the instances that refer to lib.
#define REQUIRE_LIBRARY(lib)                                         \
    TLibrary lib;                                                    \
    ASSERT_TRUE(lib.Ok()) << "cannot load " << ORV_LIBRARY_PATH << ": " << lib.Error

TEST(LinExports, FfeEqualisesImpulsesAndWaves)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)"
                        "(FFE_PARM_POS2 0.05))");
    const long rows = 64;
    std::vector<double> m = Impulses(rows, 2);
    m[size_t(rows) + 3] = 0.5;  // the aggressor column differs
    ASSERT_EQ(inst.Init(m, rows, 1, 1e-11, 4e-11), 1) << inst.Message();
    // A bit is 4e-11 / 1e-11 = 4 samples, hence the three zeros between taps. The main tap is what
    // the others leave of 1: 1 - 0.1 - 0.2 - 0.05 = 0.65.
    const std::vector<double> h = {-0.1, 0, 0, 0, 0.65, 0, 0, 0, -0.2, 0, 0, 0, 0.05};
    std::vector<double> col0(m.begin(), m.begin() + rows), col1(m.begin() + rows, m.end());
    std::vector<double> in1(size_t(rows), 0.0);
    in1[0] = 1.0;
    in1[3] = 0.5;
    std::vector<double> want0 = Convolve(Impulses(rows, 1), h), want1 = Convolve(in1, h);
    for (long k = 0; k < rows; ++k) {
        EXPECT_NEAR(col0[size_t(k)], want0[size_t(k)], 1e-15) << k;
        EXPECT_NEAR(col1[size_t(k)], want1[size_t(k)], 1e-15) << k;
    }

    std::vector<double> wave = Bits(500, 4), whole = wave;
    std::vector<double> want = Convolve(whole, h);
    // 777 = 194 * 4 + 1, so the cut falls inside a bit. The 13-sample response makes the first
    // outputs of b depend on the last 12 inputs of a, which the model has to remember.
    std::vector<double> a(wave.begin(), wave.begin() + 777), b(wave.begin() + 777, wave.end());
    ASSERT_EQ(inst.GetWave(a), 1);
    ASSERT_EQ(inst.GetWave(b), 1);
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(k < a.size() ? a[k] : b[k - a.size()], want[k], 1e-12) << k;
}

TEST(LinExports, CtleAgcPeakingImpulseAndWave)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                        "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)"
                        "(CTLE_PARM_BOOST 10))");
    const long rows = 4096;
    std::vector<double> m = Impulses(rows, 1);
    ASSERT_EQ(inst.Init(m, rows, 0, 1e-12, 1e-10), 1) << inst.Message();
    EXPECT_NE(inst.Message().find("CalTD"), std::string::npos);
    // 255 taps summing to 1.0009711 (scipy's bilinear transform and the same tail rule,
    // ctle/make_ctle_stage_reference.py).
    const double sum = std::accumulate(m.begin(), m.end(), 0.0);
    EXPECT_NEAR(sum, 1.0009711366231087, 1e-9);
    for (double v : m)
        ASSERT_TRUE(std::isfinite(v));

    // A long constant level settles at the sum of the taps; a unit impulse gives Init's response.
    std::vector<double> level(8192, 1.0);
    ASSERT_EQ(inst.GetWave(level), 1);
    EXPECT_NEAR(level.back(), sum, 1e-9);
    std::vector<double> pulse(size_t(rows), 0.0);
    pulse[0] = 1.0;
    // A second instance is needed: the first still holds the constant level in its history, which
    // would add to the pulse response.
    TInstance again(lib, "(orvtest (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                         "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)"
                         "(CTLE_PARM_BOOST 10))");
    std::vector<double> m2 = Impulses(rows, 1);
    ASSERT_EQ(again.Init(m2, rows, 0, 1e-12, 1e-10), 1);
    ASSERT_EQ(again.GetWave(pulse), 1);
    for (long k = 0; k < rows; ++k)
        EXPECT_NEAR(pulse[size_t(k)], m[size_t(k)], 1e-9) << k;
}

TEST(LinExports, CtleFailureReportsZero)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                        "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 0)(CTLE_PARM_BW 20)"
                        "(CTLE_PARM_BOOST 10))");
    std::vector<double> m = Impulses(256, 1);
    // A peak of 0 has to make Init return 0, and even then the matrix must hold finite numbers.
    EXPECT_EQ(inst.Init(m, 256, 0, 1e-11, 1e-10), 0);
    for (double v : m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(LinExports, CtleFromTableWithDump)
{
    REQUIRE_LIBRARY(lib);
    // Declared before the instance, so the folder is removed only after the model is closed.
    ORV::lintest::TTempDir dir;
    const std::string table = dir.File("ctle.csv"), dump = dir.File("Dump.csv");
    // Real part 1 and imaginary part 0 throughout describe a stage that passes its input
    // unchanged, up to 4e10 Hz.
    orvtest::WriteFile(table, "FREQ,RE,IM\n0,1,0\n1e10,1,0\n2e10,1,0\n4e10,1,0\n");
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)"
                        "(CTLE_PARM_INDX 1)(CTLE_PARM_FILE \"" + table + "\")(CTLE_OUPT_FILE \"" +
                        dump + "\"))");
    std::vector<double> m = Impulses(128, 1);
    ASSERT_EQ(inst.Init(m, 128, 0, 1e-11, 1e-10), 1) << inst.Message();
    for (double v : m)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(m[0], 0.3);  // a flat response: most of the energy in the first taps
    // The instance is still open here, so Init itself must have written the dump.
    EXPECT_TRUE(orvtest::FileExists(dump));
}

TEST(LinExports, FfeOptimiserTapsFromPulseFile)
{
    REQUIRE_LIBRARY(lib);
    ORV::lintest::TTempDir dir;
    const std::string chan = dir.File("pulse.csv");
    orvtest::WriteFile(chan, "time,pulse\n0,0\n1e-10,0\n2e-10,0.05\n3e-10,0.25\n4e-10,0.9\n"
                                  "5e-10,0.4\n6e-10,0.15\n7e-10,0.02\n8e-10,0\n9e-10,0\n");
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN \"" + chan +
                        "\")(AMI_FFEO_NPRE 1)(AMI_FFEO_NPOS 2))");
    std::vector<double> m = Impulses(32, 1);
    ASSERT_EQ(inst.Init(m, 32, 0, 2.5e-11, 1e-10), 1) << inst.Message();
    // numpy.linalg.lstsq of the sampled pulse (frozen; ffeopt/make_ffeopt_reference.py).
    const double taps[] = {-0.345520416797464, 1.42293897410874, -0.672179728390674,
                           0.243682748602522};
    // With 1e-10 / 2.5e-11 = 4 samples per bit, the taps land on samples 0, 4, 8 and 12. The i <
    // 16 test also keeps i / 4 within the four taps.
    for (size_t i = 0; i < 32; ++i)
        EXPECT_NEAR(m[i], i % 4 == 0 && i < 16 ? taps[i / 4] : 0.0, 1e-12) << i;
    std::vector<double> wave(40, 0.0);
    wave[2] = 1.0;
    ASSERT_EQ(inst.GetWave(wave), 1);
    // The main tap lies one bit into the response, so the impulse at 2 meets it at 2 + 4 = 6.
    EXPECT_NEAR(wave[6], taps[1], 1e-12);
}

TEST(LinExports, AfeReceiverFiltersInitAndWave)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_RX)"
                        "(AMI_AFE_CCOMP 1e-12)(AMI_AFE_IMPED 50))");
    std::vector<double> m = {0, 1, 1, 1};
    ASSERT_EQ(inst.Init(m, 4, 0, 1e-12, 1e-10), 1) << inst.Message();
    // A first-order low-pass with a time constant of 50 * 1e-12 = 5e-11 s, or 50 samples, moves
    // 1/51 of the way to its input each step: 0.0196078, then 0.0196078 + 0.9803922 / 51 =
    // 0.0388312, then 0.0576777.
    const std::vector<double> want = {0, 1.0 / 51, 0.0388312, 0.0576777};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(m[k], want[k], 5e-8) << k;
    // The same values are due again, so the wave has to start from a filter at rest and not from
    // where Init's column ended.
    std::vector<double> w = {0, 1, 1, 1};
    ASSERT_EQ(inst.GetWave(w), 1);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(w[k], want[k], 5e-8) << k;
}

TEST(LinExports, PthGain)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS PTH)(PTH_PARM_OFST 0.5)(PTH_PARM_GAIN 2))");
    std::vector<double> m = {1, 0, 0, 0};
    ASSERT_EQ(inst.Init(m, 4, 0, 1e-12, 1e-10), 1);
    // Output is (input - offset) * gain: (1 - 0.5) * 2 = 1 and (0 - 0.5) * 2 = -1. The offset thus
    // applies to the matrix as well as to the wave.
    EXPECT_EQ(m, (std::vector<double>{1, -1, -1, -1}));
    std::vector<double> w = {1.5, 0.5};
    ASSERT_EQ(inst.GetWave(w), 1);
    EXPECT_EQ(w, (std::vector<double>{2, 0}));
}

TEST(LinExports, AgcKeepsStateAndLeavesTheImpulse)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS AGC))");
    std::vector<double> m = {1, 0.5, 0.25, 0};
    ASSERT_EQ(inst.Init(m, 4, 0, 1e-12, 1e-10), 1);
    EXPECT_EQ(m, (std::vector<double>{1, 0.5, 0.25, 0}));
    std::vector<double> a = {3.0}, b = {1.0};
    ASSERT_EQ(inst.GetWave(a), 1);
    ASSERT_EQ(inst.GetWave(b), 1);
    // The first sample leaves at gain 1; its level changes the gain only for the samples after it.
    EXPECT_EQ(a[0], 3.0);
    EXPECT_DOUBLE_EQ(b[0], 0.99998);  // the gain of the first block carried over
}

TEST(LinExports, VcoSine)
{
    REQUIRE_LIBRARY(lib);
    TInstance inst(lib, "(orvtest (MDL_SUB_MODS VCO)(VCO_PARM_KVAL 0)(VCO_PARM_FREQ 2.5e11)"
                        "(VCO_PARM_INIP 0.1))");
    std::vector<double> m = {1, 0, 0, 0};
    ASSERT_EQ(inst.Init(m, 4, 0, 1e-12, 1e-10), 1);
    std::vector<double> a(3, 0.0), b(3, 0.0);
    ASSERT_EQ(inst.GetWave(a), 1);
    ASSERT_EQ(inst.GetWave(b), 1);
    std::vector<double> all = a;
    all.insert(all.end(), b.begin(), b.end());
    // 2.5e11 * 1e-12 is a quarter turn per sample, from a start of 0.1 rad. The second block
    // begins at k = 3, so the phase must run on across the calls.
    for (size_t k = 0; k < all.size(); ++k)
        EXPECT_NEAR(all[k], std::sin(0.1 + 1.5707963267949 * k), 1e-9) << k;
}

TEST(LinExports, FfeAndCtleChain)
{
    REQUIRE_LIBRARY(lib);
    const std::string ctle = "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                             "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)(CTLE_PARM_BOOST 6)";
    TInstance one(lib, "(orvtest (MDL_SUB_MODS CTLE)" + ctle + ")");
    TInstance both(lib, "(orvtest (MDL_SUB_MODS \"FFE, CTLE\")(FFE_PARM_POS1 -0.25)" + ctle + ")");
    const long rows = 2048;
    std::vector<double> h1 = Impulses(rows, 1), h2 = Impulses(rows, 1);
    ASSERT_EQ(one.Init(h1, rows, 0, 2e-12, 2e-11), 1);
    ASSERT_EQ(both.Init(h2, rows, 0, 2e-12, 2e-11), 1);
    // FFE taps 0, 0.75, -0.25 one UI (10 samples) apart, then the CTLE.
    for (long k = 0; k < rows; ++k) {
        // The expected value comes from the CTLE-only model: at k = 25 it is 0.75 * h1[15] - 0.25
        // * h1[5]. The guards keep the index from going below 0.
        double want = (k >= 10 ? 0.75 * h1[size_t(k - 10)] : 0.0) -
                      (k >= 20 ? 0.25 * h1[size_t(k - 20)] : 0.0);
        EXPECT_NEAR(h2[size_t(k)], want, 1e-9) << k;
    }
    std::vector<double> wave = Bits(300, 10), copy = wave;
    ASSERT_EQ(both.GetWave(wave), 1);
    // h2 is the response of the whole chain, so convolving with it predicts the wave. This holds
    // only if the response has died away within the 2048 rows, as the wave has 3000 samples.
    std::vector<double> want = Convolve(copy, h2);
    for (size_t k = 0; k < wave.size(); k += 7)
        EXPECT_NEAR(wave[k], want[k], 1e-6) << k;
}

}  // namespace
