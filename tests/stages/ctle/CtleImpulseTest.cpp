// The CTLE's impulse responses against an independent scipy and numpy computation
// (CtleDcReference.h, make_ctle_reference.py), the point-by-point peaking curve against its array form, and the
// refusal of responses whose impulse response would be too long.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <numeric>
#include <sstream>

#include "CtleDcReference.h"
#include "common/TempDir.h"
#include "foundation/TLogger.h"
#include "stages/ctle/CtleResponse.h"
#include "stages/ctle/TCTLE.h"
#include "common/LinTestUtil.h"

namespace ORV {
namespace {

// A model of the CTLE alone with the settings.
struct TCtleModel : lintest::TModelFixture {
    TCtleModel(const std::string& items, double dt)
        : TModelFixture("(MDL_SUB_MODS CTLE)" + items, dt, 1e-10)
    {
    }
    TCTLE* Ctle() const { return As<TCTLE>(); }
};

double GainDb(const std::vector<double>& h, double f, double dt)
{
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar(1.0, -2 * M_PI * f * double(k) * dt);
    return 20 * std::log10(std::abs(sum));
}

// The taps are those of scipy's bilinear transform of the analytic curves (numpy's causal form of
// the table): same length, sum and taps. They sum to H(0) within 0.1 % (the tail rule) at every
// sample interval, strongly peaking curves too, and keep the closed form's gain at 5 GHz within
// 0.05 dB up to 3.125 ps and 0.3 dB at 10 ps.
TEST(CtleImpulse, CausalFilterKeepsTheDcGainAgainstScipy)
{
    orvtest::TempDir dir;
    const std::string table = dir.File("ctle.csv");
    orvtest::WriteFile(table, CtleDcReference::kTable);
    for (const auto& c : CtleDcReference::kCases) {
        SCOPED_TRACE(std::string(c.name) + " at dt " + std::to_string(c.dt * 1e12) + " ps");
        std::string items = c.items;
        if (std::string(c.name) == "file")
            items += "(CTLE_PARM_FILE \"" + table + "\")";
        TCtleModel m(items, c.dt);
        ASSERT_NE(m.Ctle(), nullptr);
        ASSERT_TRUE(m.Ctle()->Setup());
        const std::vector<double>& h = m.Ctle()->ImpulseResponse();
        ASSERT_EQ(h.size(), c.kept);
        const double sum = std::accumulate(h.begin(), h.end(), 0.0);
        EXPECT_NEAR(sum, c.keptSum, 1e-9 * c.dcGain);
        EXPECT_NEAR(sum, c.dcGain, 1e-3 * std::fabs(c.dcGain));
        EXPECT_NEAR(h[0], c.tap0, 1e-9 * std::fabs(c.tap0) + 1e-15);
        EXPECT_NEAR(h[1], c.tap1, 1e-9 * std::fabs(c.tap1) + 1e-15);
        EXPECT_NEAR(h[h.size() / 2], c.tapMid, 1e-9 * std::fabs(c.tapMid) + 1e-15);
        EXPECT_NEAR(GainDb(h, 5e9, c.dt), c.gain5, 1e-6);
        EXPECT_NEAR(GainDb(h, 5e9, c.dt), c.closedGain5, c.dt > 3.2e-12 ? 0.3 : 0.05);

        // The builders' closed form is untouched (its 0.1 ps peaking grid is 10^7 points long).
        if (c.dt < 1e-12)
            continue;
        std::vector<double> response;
        ASSERT_TRUE(m.Ctle()->BuildResponse(response));
        const std::size_t n = response.size() / 3;
        std::size_t at5 = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (std::fabs(response[k] - 5e9) < std::fabs(response[at5] - 5e9))
                at5 = k;
        const std::complex<double> v(response[n + 2 * at5], response[n + 2 * at5 + 1]);
        EXPECT_NEAR(20 * std::log10(std::abs(v)), c.closedGain5, 1e-9);
    }
}

// A table of the AGC closed form (PEAK 5, BW 20, BOOST 10) every 10 MHz, ending at 20 or 40 GHz
// where the curve is still above its DC value: the taps sum to it within 0.5 % and keep the gain
// at 5 GHz within 0.1 dB (a brick wall at the last row gave sums of 0.26 to 1.09).
TEST(CtleImpulse, TableEndingAboveItsDcValueKeepsTheDcGain)
{
    orvtest::TempDir dir;
    const double pp = -2 * M_PI * 5e9, pb = -2 * M_PI * 20e9, z = pp / std::pow(10.0, 0.5);
    auto agc = [&](double f) {
        const std::complex<double> s(0.0, 2 * M_PI * f);
        return (s - z) / ((s - pp) * (s - pb)) * std::fabs(pp * pb / z);
    };
    for (double last : {20e9, 40e9}) {
        const std::string path = dir.File("agc.csv");
        std::ostringstream text;
        text.precision(17);
        text << "FREQ,RE,IM\n";
        for (long k = 0; k * 1e7 <= last * (1 + 1e-12); ++k) {
            const std::complex<double> v = agc(double(k) * 1e7);
            text << double(k) * 1e7 << "," << v.real() << "," << v.imag() << "\n";
        }
        orvtest::WriteFile(path, text.str());
        for (double dt : {1e-13, 1e-12, 3.125e-12, 1e-11}) {
            SCOPED_TRACE(std::to_string(last * 1e-9) + " GHz at " + std::to_string(dt * 1e12) + " ps");
            TCtleModel m("(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)(CTLE_PARM_FILE \"" +
                             path + "\")",
                         dt);
            ASSERT_NE(m.Ctle(), nullptr);
            ASSERT_TRUE(m.Ctle()->Setup());
            const std::vector<double>& h = m.Ctle()->ImpulseResponse();
            EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 5e-3);
            EXPECT_NEAR(GainDb(h, 5e9, dt), 20 * std::log10(std::abs(agc(5e9))), 0.1);
        }
    }
}

// The peaking curve goes to the conversion point by point; the array form of the same curve
// (what the dump writes) must give the same taps.
TEST(CtleImpulse, PeakingGridEqualsItsArrayForm)
{
    struct TCase {
        int mode;
        double dt;
    };
    // 1.21212 ps: the prime period 825,001 (chirp-z); 1 ps: 1,000,000 (FFTW directly).
    const std::vector<TCase> cases = {{CTLE_MODE_AGC, 1.21212e-12},      {CTLE_MODE_PASSIVE, 1.21212e-12},
                                      {CTLE_MODE_MANUAL, 1.21212e-12},   {CTLE_MODE_DISABLED, 1.21212e-12},
                                      {CTLE_MODE_PASSIVE, 1e-12},        {CTLE_MODE_AGC, 3.125e-12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.dt));
        std::vector<double> response, expected, taps;
        ASSERT_TRUE(gCtlePeakingResponse(12.9, 30, 8, 2, c.mode, c.dt, response));
        ASSERT_TRUE(FreqRespToImpulse(response, expected, c.dt, 1e-3));
        TCtlePeakingGrid grid(12.9, 30, 8, 2, c.mode, c.dt);
        ASSERT_EQ(gResponseToImpulse(grid, taps, c.dt, 1e-3), IMPULSE_OK);
        for (double& t : taps)
            t *= grid.Scale();
        ASSERT_EQ(taps.size(), expected.size());
        double peak = 0, err = 0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            peak = std::max(peak, std::fabs(expected[k]));
            err = std::max(err, std::fabs(taps[k] - expected[k]));
        }
        EXPECT_LT(err, 1e-12 * peak);
    }
}

// A table whose frequency step is far finer than the sample interval can resolve (two rows, 0 and
// 1 Hz) would need an impulse response of about a second: refused with a message, instead of a
// filter of millions of taps.
TEST(CtleImpulse, ResponseTooLongForTheCapIsRefused)
{
    orvtest::TempDir dir;
    struct TCase {
        const char* label;
        const char* table;
        bool accepted;
    };
    const std::vector<TCase> cases = {
        {"1 Hz step", "F,MA,PH\n0,1,0\n1,1,0\n", false},
        {"1 kHz step", "F,MA,PH\n0,1,0\n1000,0.5,-10\n", false},
        {"100 MHz step", "F,MA,PH\n0,1,0\n1e8,1,-10\n2e8,0.9,-20\n3e10,0.1,-90\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.File("t.csv");
        orvtest::WriteFile(path, c.table);
        TCtleModel m(std::string("(CTLE_PARM_TYPE CTLE_DATA_FILE)(CTLE_PARM_INDX 1)"
                                 "(CTLE_PARM_FILE \"") + path + "\")",
                     1e-12);
        ASSERT_NE(m.Ctle(), nullptr);
        bool ok = false;
        std::string refusal;
        try {
            ok = m.Ctle()->Setup();
        } catch (const std::string& text) {
            refusal = text;
        }
        EXPECT_EQ(ok, c.accepted) << refusal;
        if (c.accepted) {
            EXPECT_FALSE(m.Ctle()->ImpulseResponse().empty());
            EXPECT_LT(m.Ctle()->ImpulseResponse().size(), MAX_IMPULSE_TAPS);
        } else {
            // Refused naming the table and the sample interval.
            EXPECT_TRUE(m.Ctle()->ImpulseResponse().empty());
            EXPECT_EQ(refusal, "CTLE: the curve of CTLE_PARM_FILE " + path +
                                   " would need an impulse response longer than 1048576 samples "
                                   "of 1e-12 s (MDL_SAMP_INT)");
        }
    }
}

}  // namespace
}  // namespace ORV
