// Links as users set them up, through the deliverable library of the build under test: rates of
// 1 to 112 Gb/s, NRZ, PAM4 and duo-binary, 4 to 128 samples a bit whole and not, CTLE curves of 0
// to 20 dB and pole-zero sets of the form link standards give their reference receivers, DFEs of 1
// to 40 taps with the gains public example models ship, their clock-recovery settings, and blocks
// of 1 to 1,000,000 samples. Each initialises, equalises every block, and opens the eye the
// channel closes; in the full build at the clock times the model hands back (a bit time apart),
// in the older build (whose model writes the host's own bit grid as clock times) at the best
// phase of that grid.
#include <cmath>
#include <string>
#include <vector>

#include "common/LinkWave.h"
#include "foundation/Number.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::HostBitsStarted;
using orvtest::TSamplesPerBit;
using orvtest::TSignal;

// The clock-recovery settings of three public models: this library's example receiver, and the
// two public example receivers of the open-source serial-link tools (a 0.1 ps step, a frequency
// gain of 0.01, averages and hysteresis over 500 unit intervals).
std::string Cdr(const char* kind)
{
    const std::string k = kind;
    if (k == "example")
        return "(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)(CDR_PARM_LOCTOL 2)"
               "(CDR_PARM_LOCLEN 8)";
    return "(CDR_PARM_DELTA 0.1)(CDR_PARM_ALPHA 0.01)(CDR_PARM_LOCK 500)(CDR_PARM_LOCTOL " +
           std::string(k == "tight" ? "0.01" : "0.1") + ")(CDR_PARM_LOCLEN 500)";
}

std::string Dfe(int taps, double gain, double level, int averages)
{
    return ORV::gFormat("(DFE_PARM_NTAP %d)(DFE_PARM_GAIN %g)(DFE_PARM_LEVEL %g)(DFE_PARM_NAVE %d)",
                        taps, gain, level, averages);
}

// A gain of 2 before the DFE: this test's levels of -0.5 and 0.5 become the -1 and 1 V of a DFE
// whose LEVEL is 1.
std::string Levels1V()
{
    return "(PTH_PARM_GAIN 2)";
}

// The peaking curve (GHz, dB); the offset only in the manual mode.
std::string Peaking(const char* mode, double peak, double bandwidth, double boost,
                    double offset = 0.0)
{
    return ORV::gFormat("(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_%s)"
                        "(CTLE_PARM_PEAK %g)(CTLE_PARM_BW %g)(CTLE_PARM_BOOST %g)%s",
                        mode, peak, bandwidth, boost,
                        std::string(mode) == "MANUAL"
                            ? ORV::gFormat("(CTLE_PARM_OFST %g)", offset).c_str()
                            : "");
}

// A reference receiver's curve: a zero at the gain at 0 Hz times the first pole (the curve then
// rises by that gain's inverse), poles in GHz; with a third pole and a second zero, a
// low-frequency shelf. The older build takes three poles and two zeros in Hz with a gain of its
// own: a pole far up, cancelled by a zero of its own, fills them.
std::string PoleZero(std::vector<double> poles, std::vector<double> zeros, double dcDb)
{
    std::string p, z;
    if (ORV::OLDER_BUILD) {
        while (zeros.size() < 2) {
            poles.push_back(1000.0);
            zeros.push_back(1000.0);
        }
        for (double v : poles)
            p += (p.empty() ? "" : ",") + ORV::gFormat("%g", v * 1e9);
        for (double v : zeros)
            z += (z.empty() ? "" : ",") + ORV::gFormat("%g", v * 1e9);
        return "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_POLE \"" + p + "\")(CTLE_PARM_ZERO \"" +
               z + "\")";
    }
    for (double v : poles)
        p += ORV::gFormat(" -%g", v);
    for (double v : zeros)
        z += ORV::gFormat(" -%g", v);
    return ORV::gFormat("(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST %g)", dcDb) +
           "(CTLE_PARM_POLE \"" + p.substr(1) + "\")(CTLE_PARM_ZERO \"" + z.substr(1) + "\")";
}

double Gain(double db)
{
    return std::pow(10.0, db / 20.0);
}

std::string Ffe(double pre, double post1)
{
    return ORV::gFormat("(FFE_PARM_PRE1 %g)(FFE_PARM_POS1 %g)(FFE_PARM_POS2 0)(FFE_PARM_POS3 0)",
                        pre, post1);
}

struct TLink {
    const char* name;
    double baud;          // symbols per second (the bit time is its inverse)
    TSignal signal;
    TSamplesPerBit ratio;  // AMI_Init's bit time over its sample interval
    double lossDb;        // the channel's loss at half the symbol rate
    std::string chain;    // MDL_SUB_MODS
    std::string settings;
    std::size_t bits;
    int64_t block;        // samples per GetWave call
};

const char* ModType(TSignal signal)
{
    return signal == TSignal::PAM4        ? "MOD_TYPE_PAM4"
           : signal == TSignal::DUOBINARY ? "MOD_TYPE_DUO_BINARY"
                                          : "MOD_TYPE_NRZ";
}

// The least eye opening a row must show: a fifth of the distance between its levels.
const double kMinOpening = 0.2;

// One link: initialised, driven in its blocks, its eye opened at the sampling instants.
void CheckLink(const TLink& link)
{
    const double bitTime = 1.0 / link.baud;
    const double dt = bitTime / link.ratio.Value();
    const orvtest::TPoleChannel channel = orvtest::PoleChannel(link.lossDb, 2, bitTime, dt);
    const std::vector<double> symbols = orvtest::LinkSymbols(link.signal, link.bits);
    const std::vector<double> input =
        channel.Apply(orvtest::HeldSymbols(symbols, link.ratio));
    std::vector<double> impulse = channel.Impulse(dt);
    const std::string params = "(rx (MDL_SUB_MODS \"" + link.chain + "\")(MDL_MOD_TYPE " +
                               ModType(link.signal) + ")" + link.settings + ")";
    TModel model(params, impulse, dt, bitTime);
    ASSERT_EQ(model.InitResult(), 1) << params << "\n" << model.Message();
    std::vector<double> output, clocks;
    bool good = true, within = true;
    for (int64_t at = 0; at < int64_t(input.size()); at += link.block) {
        const int64_t n = std::min<int64_t>(link.block, int64_t(input.size()) - at);
        std::vector<double> wave(input.begin() + at, input.begin() + at + n);
        orvtest::THostClockArray array(at, n, link.ratio);
        good = model.GetWave(wave, array.Data()) == 1 && good;
        within = within && array.CanaryKept() && array.Terminated();
        output.insert(output.end(), wave.begin(), wave.end());
        const std::vector<double> times = array.Times();
        clocks.insert(clocks.end(), times.begin(), times.end());
    }
    EXPECT_TRUE(good);
    EXPECT_TRUE(within);
    const int64_t bits = HostBitsStarted(0, int64_t(input.size()), link.ratio);
    ASSERT_GE(int64_t(clocks.size()), bits - 20);
    ASSERT_LE(int64_t(clocks.size()), bits + 1);
    std::vector<double> times;
    orvtest::TEye eye;
    if (!ORV::OLDER_BUILD) {
        // The second half: a bit time apart, no gap, and the eye at clock + half a bit.
        const std::size_t half = clocks.size() / 2;
        double widest = 0.0;
        for (std::size_t k = half + 1; k < clocks.size(); ++k)
            widest = std::max(widest, clocks[k] - clocks[k - 1]);
        EXPECT_NEAR((clocks.back() - clocks[half]) / double(clocks.size() - 1 - half), bitTime,
                    1e-3 * bitTime);
        EXPECT_LT(widest, 1.5 * bitTime);
        for (std::size_t k = half; k < clocks.size(); ++k)
            times.push_back(clocks[k] + bitTime / 2.0);
        eye = orvtest::EyeAt(output, dt, bitTime, times, symbols,
                             orvtest::SignalLevels(link.signal));
    } else {
        // The host's grid: the best of 32 phases over the second half.
        for (int phase = 0; phase < 32; ++phase) {
            times.clear();
            for (std::size_t b = link.bits / 2; b + 1 < link.bits; ++b)
                times.push_back((double(b) + phase / 32.0) * bitTime);
            const orvtest::TEye at = orvtest::EyeAt(output, dt, bitTime, times, symbols,
                                                    orvtest::SignalLevels(link.signal));
            if (at.opening > eye.opening)
                eye = at;
        }
    }
    EXPECT_GE(eye.opening, kMinOpening) << "lag " << eye.lag;
}

TEST(RealisticLinks, InitialiseAndOpenTheEyeWithClocksABitTimeApart)
{
    const TSignal nrz = TSignal::NRZ, pam4 = TSignal::PAM4, duo = TSignal::DUOBINARY;
    const std::vector<TLink> links = {
        {"1 Gb/s, the example receiver", 1e9, nrz, {32, 1}, 3, "CTLE DFE",
         Peaking("AGC", 0.5, 1, 6) + Dfe(5, 1e-4, 0.5, 16) + Cdr("example"), 4000, 65536},
        {"2.5 Gb/s, 16 a bit", 2.5e9, nrz, {16, 1}, 8, "CTLE DFE",
         Peaking("AGC", 1.25, 3, 10) + Dfe(5, 0.2, 0.5, 10) + Cdr("tight"), 4000, 4096},
        {"5 Gb/s, 64 a bit, one-sample blocks", 5e9, nrz, {64, 1}, 10, "CTLE DFE",
         Peaking("AGC", 2.5, 6, 10) + Dfe(5, 0.1, 1, 100) + Cdr("public"), 4000, 1},
        {"8 Gb/s, a reference curve of -6 dB", 8e9, nrz, {32, 1}, 10, "CTLE DFE",
         PoleZero({2, 8}, {2 * Gain(-6)}, -6) + Dfe(1, 0.1, 0.5, 10) + Cdr("example"), 4000, 1280},
        {"8 Gb/s, a reference curve of -12 dB", 8e9, nrz, {32, 1}, 16, "CTLE DFE",
         PoleZero({2, 8}, {2 * Gain(-12)}, -12) + Dfe(2, 0.1, 0.25, 10) + Cdr("tight"), 4000, 8192},
        {"10 Gb/s, the example receiver, blocks of 1000", 10e9, nrz, {32, 1}, 3, "CTLE DFE",
         Peaking("AGC", 5, 10, 6) + Dfe(5, 1e-4, 0.5, 16) + Cdr("example"), 4000, 1000},
        {"10 Gb/s, a passive 20 dB curve, 33.4 a bit", 10e9, nrz, {167, 5}, 20, "CTLE DFE",
         Peaking("PASSIVE", 5, 12, 20) + Dfe(10, 0.05, 0.25, 10) + Cdr("tight"), 4000, 65536},
        {"10 Gb/s, a manual 0 dB curve, 12.8 a bit, blocks of 7", 10e9, nrz, {64, 5}, 2,
         "CTLE DFE", Peaking("MANUAL", 5, 10, 0, -3) + Dfe(5, 0.1, 0.35, 10) + Cdr("example"),
         4000, 7},
        {"10.3125 Gb/s, a transmitter FFE", 10.3125e9, nrz, {32, 1}, 15, "FFE CTLE DFE",
         Ffe(-0.1, -0.25) + Peaking("AGC", 5.15625, 10.3, 8) + Dfe(5, 0.1, 0.3, 16) +
             Cdr("example"),
         4000, 4096},
        {"16 Gb/s, a reference curve of -9 dB", 16e9, nrz, {16, 1}, 12, "CTLE DFE",
         PoleZero({4, 16}, {4 * Gain(-9)}, -9) + Dfe(10, 0.2, 0.25, 10) + Cdr("tight"), 4000,
         65536},
        {"25.78 Gb/s, a reference curve of -12 dB", 25.78125e9, nrz, {32, 1}, 20, "CTLE DFE",
         PoleZero({6.4453125, 25.78125}, {6.4453125 * Gain(-12)}, -12) + Dfe(14, 0.1, 0.25, 10) +
             Cdr("public"),
         4000, 65536},
        {"25.78 Gb/s, a reference curve of 0 dB, 20.5 a bit", 25.78125e9, nrz, {41, 2}, 5,
         "CTLE DFE",
         PoleZero({6.4453125, 25.78125}, {6.4453125}, 0) + Dfe(3, 0.2, 0.5, 10) + Cdr("example"),
         4000, 100000},
        {"28.05 Gb/s, a 14 dB curve, 8 a bit", 28.05e9, nrz, {8, 1}, 14, "CTLE DFE",
         Peaking("AGC", 14.025, 28, 14) + Dfe(16, 0.1, 0.25, 16) + Cdr("example"), 4000, 65536},
        {"32 Gb/s, a curve with a low-frequency shelf, 4 a bit", 32e9, nrz, {4, 1}, 18,
         "CTLE DFE",
         PoleZero({12.8, 32, 0.4}, {12.8 * Gain(-10), 0.4 * Gain(-3)}, -10) +
             Dfe(20, 0.1, 0.25, 10) + Cdr("example"),
         4000, 4096},
        {"56 Gb/s, the example receiver at its largest step", 56e9, nrz, {32, 1}, 6, "CTLE DFE",
         Peaking("AGC", 28, 56, 6) + Dfe(5, 1e-4, 0.5, 16) +
             "(CDR_PARM_DELTA 2.2)(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)(CDR_PARM_LOCTOL 2)"
             "(CDR_PARM_LOCLEN 8)",
         4000, 65536},
        {"56 Gb/s, 5.71 a bit", 56e9, nrz, {40, 7}, 6, "CTLE DFE",
         Peaking("AGC", 28, 56, 6) + Dfe(5, 0.1, 0.5, 16) + Cdr("example"), 4000, 65536},
        {"112 Gb/s NRZ", 112e9, nrz, {16, 1}, 8, "CTLE DFE",
         Peaking("AGC", 56, 112, 10) + Dfe(5, 0.1, 0.4, 10) + Cdr("tight"), 4000, 65536},
        {"53.125 Gb/s PAM4, a reference curve of -6 dB", 26.5625e9, pam4, {32, 1}, 8,
         "CTLE DFE",
         PoleZero({6.640625, 26.5625}, {6.640625 * Gain(-6)}, -6) + Dfe(5, 0.1, 0.5, 16) +
             Cdr("example"),
         4000, 65536},
        {"106.25 Gb/s PAM4, blocks of 1000", 53.125e9, pam4, {16, 1}, 6, "CTLE DFE",
         Peaking("AGC", 26.5625, 53.125, 8) + Dfe(10, 0.05, 0.5, 16) + Cdr("tight"), 4000, 1000},
        {"112 Gb/s PAM4, a transmitter FFE, 12.8 a bit", 56e9, pam4, {64, 5}, 5, "FFE CTLE DFE",
         Ffe(-0.05, -0.15) + Peaking("AGC", 28, 56, 6) + Dfe(8, 0.1, 0.5, 10) + Cdr("example"),
         4000, 65536},
        {"10 Gb/s duo-binary", 10e9, duo, {32, 1}, 3, "CTLE DFE",
         Peaking("AGC", 5, 10, 3) + Dfe(5, 0.05, 0.5, 16) + Cdr("example"), 4000, 65536},
        {"28 Gb/s duo-binary, the DFE alone", 28e9, duo, {16, 1}, 2, "DFE",
         Dfe(3, 0.1, 0.5, 10) + Cdr("tight"), 4000, 4096},
        {"10 Gb/s, 40 taps, 128 a bit, a block of 1,000,000", 10e9, nrz, {128, 1}, 15,
         "CTLE DFE", Peaking("AGC", 5, 10, 10) + Dfe(40, 0.1, 0.5, 100) + Cdr("public"), 8192,
         1000000},
        {"10 Gb/s, the CTLE disabled, one tap", 10e9, nrz, {32, 1}, 3, "CTLE DFE",
         Peaking("DISABLED", 5, 10, 6) + Dfe(1, 0.1, 0.5, 10) + Cdr("example"), 4000, 65536},
        // Gains a bound of 1 / (NTAP x LEVEL^2) refused (0.0625 at 16 taps, 0.0909 at 11, 0.05
        // at 20): 0.1 at LEVEL 1 averaging 100, and the public example receiver's gain of 0.1 at
        // an output of 1 V averaging 16. The slicer's levels of -1 and 1 V come from this test's
        // -0.5 and 0.5 by a gain of 2 before the DFE.
        {"10 Gb/s, 16 taps of gain 0.1 at LEVEL 1 averaging 100", 10e9, nrz, {32, 1}, 10,
         "CTLE PTH DFE",
         Peaking("AGC", 5, 10, 10) + Levels1V() + Dfe(16, 0.1, 1, 100) + Cdr("public"), 4000,
         65536},
        {"10.3125 Gb/s, the public example's DFE at 11 taps", 10.3125e9, nrz, {32, 1}, 12,
         "CTLE PTH DFE",
         Peaking("AGC", 5.15625, 10.3, 10) + Levels1V() + Dfe(11, 0.1, 1, 16) + Cdr("public"),
         4000, 4096},
        {"25.78 Gb/s, the public example's DFE at 20 taps, 16 a bit", 25.78125e9, nrz, {16, 1},
         16, "CTLE PTH DFE",
         Peaking("AGC", 12.890625, 25.78, 10) + Levels1V() + Dfe(20, 0.1, 1, 16) + Cdr("tight"),
         4000, 65536},
    };
    for (const TLink& link : links) {
        SCOPED_TRACE(link.name);
        CheckLink(link);
    }
}

}  // namespace
