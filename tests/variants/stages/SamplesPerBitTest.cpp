// The stages that depend on the bits, at few samples per bit and at ratios that are no whole
// number, against closed forms: the FFE's response against its taps one bit apart, the CTLE's
// gain at half the bit rate against its curve, the DFE's clock and output on clean data. Where a
// stage cannot be right AMI_Init refuses the ratio, naming it and what the stage needs. Through the
// deliverable library of the build under test.
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "common/LinkWave.h"
#include "common/TempDir.h"
#include "foundation/Number.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::TSamplesPerBit;

const double kBitTime = 1e-10;

// The response at f (Hz) of samples dt apart.
std::complex<double> ResponseAt(const std::vector<double>& taps, double dt, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k)
        sum += taps[k] * std::polar(1.0, -2.0 * M_PI * f * double(k) * dt);
    return sum;
}

// What AMI_Init makes of a unit sample: the chain's taps, or none when it fails.
std::vector<double> ChainTaps(const std::string& params, TSamplesPerBit ratio, long& init,
                              std::string& message, std::size_t length = 8192)
{
    std::vector<double> impulse = UnitImpulse(length);
    TModel model(params, impulse, kBitTime / ratio.Value(), kBitTime);
    init = model.InitResult();
    message = model.Message();
    return init == 1 ? impulse : std::vector<double>();
}

// The refusal AMI_Init logs in the full build (the older build captures no log).
void ExpectRefused(long init, const std::string& message, const std::string& refusal)
{
    EXPECT_EQ(init, 0);
    if (!ORV::OLDER_BUILD)
        EXPECT_TRUE(Contains(message, refusal)) << message;
}

// The peaking curve in its automatic mode (GHz, dB).
std::string Peaking(double peak, double bandwidth, double boost)
{
    return ORV::gFormat("(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
                        "(CTLE_PARM_PEAK %g)(CTLE_PARM_BW %g)(CTLE_PARM_BOOST %g)",
                        peak, bandwidth, boost);
}

const TSamplesPerBit kRatios[] = {{1, 1}, {3, 2}, {2, 1}, {5, 2}, {3, 1}, {10, 3}, {4, 1},
                                  {28, 5}, {64, 5}, {161, 5}, {167, 5}};

// The FFE's taps one bit apart: exact on a whole number of samples per bit; between samples each
// tap is shared between the two around it, within the error of that sharing (at most theta^2 / 8
// of a tap at theta = 2 pi f dt) from 4 samples per bit on; between 1 and 4 refused.
TEST(SamplesPerBit, FfeTapsLieOneBitApart)
{
    const double w[] = {-0.1, 0.6, -0.2, -0.05, -0.05};
    const std::string params = "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)"
                               "(FFE_PARM_POS2 -0.05)(FFE_PARM_POS3 -0.05))";
    for (TSamplesPerBit ratio : kRatios) {
        const double r = ratio.Value();
        SCOPED_TRACE(std::to_string(r) + " samples per bit");
        long init = 0;
        std::string message;
        const std::vector<double> taps = ChainTaps(params, ratio, init, message);
        const bool whole = ratio.num % ratio.den == 0;
        if (!whole && r < 4.0) {
            ExpectRefused(init, message, "FFE: " + ORV::gFormat("%g", r) + " samples per bit");
            if (!ORV::OLDER_BUILD)
                EXPECT_TRUE(Contains(message, "it takes a whole number of samples per bit, or at "
                                              "least 4")) << message;
            continue;
        }
        ASSERT_EQ(init, 1) << message;
        const double dt = kBitTime / r;
        for (int i = 0; i <= 20; ++i) {
            const double f = i / 40.0 / kBitTime;  // up to half the bit rate
            std::complex<double> want = 0.0;
            for (int k = 0; k < 5; ++k)
                want += w[k] * std::polar(1.0, -2.0 * M_PI * f * k * kBitTime);
            const double theta = 2.0 * M_PI * f * dt;
            const double bound = whole ? 1e-12 : 1.0 * theta * theta / 8.0 + 1e-12;
            EXPECT_LE(std::abs(ResponseAt(taps, dt, f) - want), bound) << f << " Hz";
        }
    }
}

// The gain of the CTLE's curves at half the bit rate: their causal filters are refused below 2
// samples per bit (at 1 they give that frequency the curve's gain at infinity) and lie within
// 1 dB of the curve from 2 on; a response table is right at any ratio. The older build keeps its
// own CTLE, which takes every ratio.
TEST(SamplesPerBit, CtleCurvesAreRefusedBelowTwoSamplesPerBit)
{
    const double fN = 0.5 / kBitTime;
    auto peaking = [](double peakGHz, double bwGHz, double boostDb) {
        return [=](double f) {
            const std::complex<double> s(0.0, 2.0 * M_PI * f);
            const double pp = -2.0 * M_PI * peakGHz * 1e9, pb = -2.0 * M_PI * bwGHz * 1e9;
            const double z = pp / std::pow(10.0, boostDb / 20.0);
            return std::abs((s - z) / ((s - pp) * (s - pb)) * (pp * pb / -z));
        };
    };
    struct TCurve {
        const char* name;
        std::string settings;
        std::function<double(double)> gain;  // the curve's gain at f
        bool curve;                          // a curve (else a table)
    };
    orvtest::TempDir dir;
    // The 20 dB curve as a table of real and imaginary parts every 10 MHz to 50 GHz.
    std::string table = "FREQ,REAL,IMAG\n";
    for (int i = 0; i <= 5000; ++i) {
        const double f = i * 1e7;
        const std::complex<double> s(0.0, 2.0 * M_PI * f);
        const double pp = -2.0 * M_PI * 5e9, pb = -2.0 * M_PI * 10e9, z = pp / 10.0;
        const std::complex<double> h = (s - z) / ((s - pp) * (s - pb)) * (pp * pb / -z);
        table += ORV::gFormat("%.9g,%.12g,%.12g\n", f, h.real(), h.imag());
    }
    orvtest::WriteFile(dir.File("ctle.csv"), table);
    const std::vector<TCurve> curves = {
        {"peaking, 6 dB at 5 GHz", Peaking(5, 10, 6), peaking(5, 10, 6), true},
        {"peaking, 20 dB at 2.5 GHz", Peaking(2.5, 5, 20), peaking(2.5, 5, 20), true},
        {"a reference receiver's poles and zero, -12 dB",
         ORV::OLDER_BUILD ? "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_POLE \"2.5e9,1e10,1e12\")"
                            "(CTLE_PARM_ZERO \"6.28e8,1e12\")"
                          : "(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST -12)"
                            "(CTLE_PARM_POLE \"-2.5 -10\")(CTLE_PARM_ZERO \"-0.628\")",
         [](double f) {
             const std::complex<double> jf(0.0, f);
             return std::abs(std::pow(10.0, -12.0 / 20.0) * (1.0 + jf / 6.28e8) /
                             ((1.0 + jf / 2.5e9) * (1.0 + jf / 1e10)));
         },
         true},
        {"a table of the 20 dB curve",
         "(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_FILE \"" + dir.File("ctle.csv") +
             "\")(CTLE_PARM_INDX 1)",
         peaking(5, 10, 20), false},
    };
    for (const TCurve& c : curves) {
        for (TSamplesPerBit ratio : kRatios) {
            const double r = ratio.Value();
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(r) + " samples per bit");
            long init = 0;
            std::string message;
            const std::vector<double> taps =
                ChainTaps("(rx (MDL_SUB_MODS CTLE)" + c.settings + ")", ratio, init, message);
            if (!ORV::OLDER_BUILD && c.curve && r < 2.0) {
                ExpectRefused(init, message,
                              "CTLE: " + ORV::gFormat("%g", r) +
                                  " sample" + (r == 1.0 ? "" : "s") + " per bit");
                EXPECT_TRUE(Contains(message, "it takes at least 2 samples per bit")) << message;
                continue;
            }
            ASSERT_EQ(init, 1) << message;
            if (ORV::OLDER_BUILD)
                continue;
            const double dB = 20.0 * std::log10(std::abs(ResponseAt(taps, kBitTime / r, fN)) /
                                                c.gain(fN));
            EXPECT_LT(std::fabs(dB), 1.0);
        }
    }
}

// NRZ symbols through a first-order low-pass of time constant tau, sampled dt apart: the exact
// response to levels held over [b T, (b + 1) T).
std::vector<double> FirstOrderResponse(const std::vector<double>& symbols, double bitTime,
                                       double dt, double tau)
{
    const std::size_t n = std::size_t(double(symbols.size()) * bitTime / dt);
    std::vector<double> wave(n);
    double y = symbols[0], t = 0.0;
    std::size_t bit = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double until = double(k) * dt;
        while (t < until) {
            const double end = std::min(until, double(bit + 1) * bitTime);
            y = symbols[bit] + (y - symbols[bit]) * std::exp(-(end - t) / tau);
            t = end;
            if (t >= double(bit + 1) * bitTime && bit + 1 < symbols.size())
                ++bit;
        }
        wave[k] = y;
    }
    return wave;
}

// The DFE on clean NRZ data (a first-order low-pass of a tenth of a bit time, whose every
// crossing lies tau ln 2 after its bit's edge): from 2 samples per bit on its clock recovery locks
// with the clock times a bit time apart and within a sample interval of the crossings (its phase
// detector takes the samples nearest), its decisions right so the taps stay off; below 2 (no
// sample lies between two decisions) AMI_Init refuses.
TEST(SamplesPerBit, DfeNeedsASampleBetweenTwoDecisions)
{
    const std::string params =
        "(rx (MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_NTAP 5)(DFE_PARM_GAIN 0.1)"
        "(DFE_PARM_LEVEL 0.5)(DFE_PARM_NAVE 10)(CDR_PARM_DELTA 0.5)(CDR_PARM_ALPHA 1)"
        "(CDR_PARM_LOCK 64)(CDR_PARM_LOCTOL 2)(CDR_PARM_LOCLEN 8))";
    const TSamplesPerBit ratios[] = {{1, 1},  {3, 2},   {19999, 10000}, {2, 1},  {11, 5},
                                     {5, 2},  {14, 5},  {3, 1},         {7, 2},  {4, 1},
                                     {28, 5}, {161, 5}};
    const std::size_t bits = 3000;
    const double tau = 0.1 * kBitTime, crossing = tau * std::log(2.0);
    const std::vector<double> symbols = orvtest::LinkSymbols(orvtest::TSignal::NRZ, bits);
    for (TSamplesPerBit ratio : ratios) {
        const double r = ratio.Value();
        SCOPED_TRACE(std::to_string(r) + " samples per bit");
        const double dt = kBitTime / r;
        std::vector<double> impulse = UnitImpulse(64);
        TModel model(params, impulse, dt, kBitTime);
        if (r < 2.0) {
            ExpectRefused(model.InitResult(), model.Message(),
                          "DFE: " + ORV::gFormat("%g", r) + " sample" + (r == 1.0 ? "" : "s") +
                              " per bit");
            if (!ORV::OLDER_BUILD)
                EXPECT_TRUE(Contains(model.Message(), "at least 2 samples per bit"));
            continue;
        }
        ASSERT_EQ(model.InitResult(), 1) << model.Message();
        std::vector<double> wave = FirstOrderResponse(symbols, kBitTime, dt, tau);
        orvtest::THostClockArray array(0, int64_t(wave.size()), ratio);
        ASSERT_EQ(model.GetWave(wave, array.Data()), 1);
        ASSERT_TRUE(array.CanaryKept());
        for (double v : wave)
            ASSERT_LT(std::fabs(v), 0.55);
        if (ORV::OLDER_BUILD)
            continue;  // its clock times are the host's bit grid
        const std::vector<double> clocks = array.Times();
        ASSERT_GE(clocks.size(), bits - 20);
        const std::size_t half = clocks.size() / 2;
        EXPECT_NEAR((clocks.back() - clocks[half]) / double(clocks.size() - 1 - half), kBitTime,
                    1e-3 * kBitTime);
        double worst = 0.0;
        for (std::size_t k = half; k < clocks.size(); ++k) {
            const double off = (clocks[k] - crossing) / kBitTime;
            worst = std::max(worst, std::fabs(off - std::nearbyint(off)) * kBitTime);
        }
        EXPECT_LE(worst, dt + 0.02 * kBitTime);
    }
}

}  // namespace
