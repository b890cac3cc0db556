// Frequency-response builders of the CTLE against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "stages/ctle/CtleResponse.h"

namespace ORV {
namespace {

// The fifteen digits agree with pi to about 1e-15 relative, far below the tolerances of the checks
// that use it.
const double kPi = 3.14159265358979;

// A response vector holds n frequencies first and then n pairs of real and imaginary parts, 3n
// values in all. With 6 values n is 2, so point 1 is read from r[4] and r[5]. The caller must keep
// k below n.
std::complex<double> At(const std::vector<double>& r, size_t k)
{
    const size_t n = r.size() / 3;
    return {r[n + 2 * k], r[n + 2 * k + 1]};
}

double Db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

TEST(CtlePeaking, AgcModeMatchesClosedForm)
{
    std::vector<double> r;
    // A sample interval of 1e-12 s gives points 1 MHz apart up to just under 1/dt, so an index is
    // a frequency in MHz: 5000 is 5 GHz.
    ASSERT_TRUE(gCtlePeakingResponse(5, 20, 10, 0, CTLE_MODE_AGC, 1e-12, r));
    ASSERT_EQ(r.size(), 3u * 1000000u);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[999999], 999999e6);
    EXPECT_NEAR(std::abs(At(r, 0)), 1.0, 1e-12);

    const double a = std::pow(10.0, 10.0 / 20.0);
    // At the first pole the zero at 5/A GHz contributes sqrt(1 + A^2) and that pole 1/sqrt(2);
    // with A^2 = 10 this is 7.4036 dB. The 20 GHz pole takes off 0.2633 dB, which leaves 7.1403
    // dB.
    const double closed = 10 * std::log10((1 + a * a) / 2) + 20 * std::log10(20 / std::sqrt(25.0 + 400.0));
    EXPECT_NEAR(Db(At(r, 5000)), closed, 1e-9);
    EXPECT_NEAR(Db(At(r, 5000)), 7.140338, 5e-7);
    EXPECT_NEAR(Db(At(r, 20000)), 6.753470, 5e-7);

    size_t best = 0;
    // The maximum lies between the two poles, at 9.595 GHz, and not at the peak setting of 5 GHz,
    // which places the first pole.
    for (size_t k = 0; k < 1000000; ++k)
        if (std::abs(At(r, k)) > std::abs(At(r, best)))
            best = k;
    EXPECT_EQ(best, 9595u);
    EXPECT_NEAR(Db(At(r, best)), 8.173409, 5e-7);
}

TEST(CtlePeaking, ModesNormalise)
{
    struct Case {
        int mode;
        double offsetDb;
        double expectDc;    // |H(0)| expected, < 0: not checked
        double expectPeak;  // largest magnitude expected, < 0: not checked
    };
    // Without normalisation |H(0)| = |z| / (pp pb) = 1 / (A * 2 pi * BW * 1e9).
    const double raw = 1.0 / (std::pow(10.0, 0.5) * 2 * kPi * 20e9);
    const std::vector<Case> cases = {
        {CTLE_MODE_PASSIVE, 0, -1, 1.0},
        {CTLE_MODE_AGC, 0, 1.0, -1},
        {CTLE_MODE_MANUAL, 6, std::pow(10.0, 6.0 / 20.0), -1},
        {CTLE_MODE_AGC, 6, 1.0, -1},  // the offset counts in manual mode only
        {CTLE_MODE_DISABLED, 0, 1.0, 1.0},  // flat: the signal passes unchanged
        {CTLE_MODE_NONE, 0, raw, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<double> r;
        ASSERT_TRUE(gCtlePeakingResponse(5, 20, 10, c.offsetDb, c.mode, 1e-11, r));
        // The ratio makes the tolerance relative. The unnormalised case expects about 2.5e-12, so
        // an absolute 1e-9 would accept even a response of 0.
        if (c.expectDc >= 0)
            EXPECT_NEAR(std::abs(At(r, 0)) / c.expectDc, 1.0, 1e-9);
        if (c.expectPeak >= 0) {
            double peak = 0;
            for (size_t k = 0; k < r.size() / 3; ++k)
                peak = std::max(peak, std::abs(At(r, k)));
            EXPECT_NEAR(peak, c.expectPeak, 1e-12);
        }
    }
}

TEST(CtlePeaking, EqualPeakAndBandwidthIsTheLimitOfTheGeneralCase)
{
    // Two poles at exactly 5 GHz are compared with poles 1 kHz apart. A form that divides by the
    // difference of the poles would break down in the first case; the shift itself moves the gain
    // by only about 1e-6 dB.
    std::vector<double> equal, near;
    ASSERT_TRUE(gCtlePeakingResponse(5, 5, 6, 0, CTLE_MODE_AGC, 1e-11, equal));
    ASSERT_TRUE(gCtlePeakingResponse(5, 5.000001, 6, 0, CTLE_MODE_AGC, 1e-11, near));
    // (jw - z) / (jw - p)^2 at 5 GHz, normalised: 20 log10(sqrt(1 + A^2) / 2) dB.
    const double a = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(Db(At(equal, 5000)), 20 * std::log10(std::sqrt(1 + a * a) / 2), 1e-9);
    EXPECT_NEAR(Db(At(equal, 5000)), 0.952628, 5e-7);
    EXPECT_NEAR(Db(At(equal, 5000)), Db(At(near, 5000)), 1e-5);
}

TEST(CtlePeaking, GridSize)
{
    struct Case { double dt; long points; };
    // The count is 1/dt over 1 MHz. For 1.21212e-12 s that is 825000.8, which has to come out as
    // 825001 and not be cut to 825000.
    const std::vector<Case> cases = {
        {1e-12, 1000000}, {1.21212e-12, 825001}, {1e-6, 1}, {0.0, 0}, {-1e-12, 0},
        {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(gCtlePeakingPoints(c.dt), c.points) << c.dt;
    // Filled beforehand, so the check shows that a refused call empties the vector instead of
    // leaving old values behind.
    std::vector<double> r(3, 1.0);
    EXPECT_FALSE(gCtlePeakingResponse(5, 20, 10, 0, CTLE_MODE_AGC, 0.0, r));
    EXPECT_TRUE(r.empty());
}

TEST(CtlePeaking, ZeroPeakGivesNonFiniteValues)
{
    std::vector<double> r;
    // The builder returns true even for a peak at 0 GHz, so its result alone says nothing about
    // finite values; gAllFinite has to be asked separately.
    ASSERT_TRUE(gCtlePeakingResponse(0, 20, 10, 0, CTLE_MODE_AGC, 1e-10, r));
    EXPECT_FALSE(gAllFinite(r));
}

TEST(CtlePoleZero, FactorsGiveDcGainAndCausalPhase)
{
    const double g = std::pow(10.0, -3.0 / 20.0);
    struct Case {
        std::vector<double> poles, zeros;
    };
    const std::vector<Case> cases = {
        {{1e9}, {}},
        {{2e9, 8e9}, {1e9}},
        {{2e9, 8e9, 15e9}, {1e9, 3e9}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> r;
        gCtlePoleZeroResponse(g, c.poles, c.zeros, r);
        ASSERT_EQ(r.size(), 1200u);
        EXPECT_EQ(r[0], 0.0);
        EXPECT_EQ(r[399], 399 * 5e7);
        // Each factor is exactly 1 at 0 Hz, which is why the gain is compared without a tolerance.
        EXPECT_EQ(At(r, 0), std::complex<double>(g, 0.0));
        for (size_t k : {1, 20, 100, 399}) {
            const double f = r[k];
            std::complex<double> want(g, 0.0);
            // The sign of jf decides the phase: a pole turns it negative, which is a lag.
            // Conjugated values would have the right magnitude but fail the complex comparison
            // below.
            for (double p : c.poles) want *= p / std::complex<double>(p, f);
            for (double z : c.zeros) want *= std::complex<double>(z, f) / z;
            EXPECT_NEAR(std::abs(At(r, k) - want), 0.0, 1e-12 * std::abs(want)) << k;
        }
        // Low frequencies: gain close to g, a single pole lags.
        EXPECT_NEAR(std::abs(At(r, 1)), g, 0.05 * g);
    }
    std::vector<double> one;
    gCtlePoleZeroResponse(1.0, {1e9}, {}, one);
    EXPECT_NEAR(At(one, 20).real(), 0.5, 1e-12);  // 1 GHz: 1 / (1 + j)
    EXPECT_NEAR(At(one, 20).imag(), -0.5, 1e-12);
}

// A table from rows of cells.
TTable Table(const std::vector<std::vector<std::string>>& rows)
{
    TTable t;
    for (const auto& row : rows)
        t.push_back(TRow(row.begin(), row.end()));
    return t;
}

TEST(CtleTable, HeaderSelectsTheValueForm)
{
    struct Case {
        const char* header;
        std::string a, b;
        std::complex<double> want;
    };
    const double s = std::sqrt(0.5);
    // The pair is read from columns 1 and 2. For example, 20 dB at -90 degrees is magnitude 10
    // turned to -10j.
    const std::vector<Case> cases = {
        {"MAG", "2", "90", {0.0, 2.0}},
        {"magdb", "2", "90", {0.0, 2.0}},  // only the first two letters count, MA before DB
        {"dB", "20", "-90", {0.0, -10.0}},
        {"RE", "3", "4", {3.0, 4.0}},
        {"phase", "1", "0.78539816339744", {s, s}},  // magnitude and radians
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TTable t = Table({{"FREQ", c.header, "X"}, {"0", c.a, c.b}, {"1e9", c.a, c.b}});
        std::vector<double> r;
        std::string why;
        ASSERT_TRUE(gCtleTableResponse(t, 1, r, why)) << why;
        ASSERT_EQ(r.size(), 6u);  // 2 rows: 2 points
        EXPECT_NEAR(std::abs(At(r, 0) - c.want), 0.0, 1e-9);
        // Two points split [0, 1e9) into steps of 0.5e9; the last table frequency itself is not on
        // the grid.
        EXPECT_EQ(r[1], 0.5e9);
        EXPECT_NEAR(std::abs(At(r, 1) - c.want), 0.0, 1e-9);
    }
}

TEST(CtleTable, PowerOfTwoGridAndUnwrappedPhase)
{
    // Magnitude 1 + f/1e9, phase jumping from 179 to -179 degrees: unwrapped to 181.
    TTable t = Table({{"F", "MA", "PH"},
                      {"0", "1", "0"},
                      {"1e9", "2", "179"},
                      {"2e9", "3", "-179"},
                      {"3e9", "4", "-179"},
                      {"4e9", "5", "-179"}});
    std::vector<double> r;
    std::string why;
    ASSERT_TRUE(gCtleTableResponse(t, 1, r, why)) << why;
    ASSERT_EQ(r.size(), 24u);  // 5 rows: 8 points over [0, 4e9)
    for (size_t k = 0; k < 8; ++k) {
        const double f = k * 0.5e9;
        EXPECT_DOUBLE_EQ(r[k], f);
        // Magnitude and phase are interpolated separately. At 1.5 GHz that gives 2.5 at 180
        // degrees; with the raw jump from 179 to -179 the phase would pass through 0 and the sign
        // would flip.
        double deg = f <= 1e9 ? 179.0 * f / 1e9 : (f <= 2e9 ? 179.0 + 2.0 * (f - 1e9) / 1e9 : 181.0);
        std::complex<double> want = std::polar(1.0 + f / 1e9, deg / 180.0 * kPi);
        EXPECT_NEAR(std::abs(At(r, k) - want), 0.0, 1e-9) << k;
    }
    // The second argument is moved by a full turn to lie near the first: -179 after 179 becomes
    // 181, and the mirrored pair gives -181.
    EXPECT_NEAR(gCtleUnwrapPhase(179.0 / 180 * kPi, -179.0 / 180 * kPi), 181.0 / 180 * kPi, 1e-12);
    EXPECT_NEAR(gCtleUnwrapPhase(-179.0 / 180 * kPi, 179.0 / 180 * kPi), -181.0 / 180 * kPi, 1e-12);
    EXPECT_NEAR(gCtleUnwrapPhase(0.0, 0.5), 0.5, 1e-15);

    TTable eight = Table({{"F", "RE", "IM"}});
    for (int i = 0; i < 8; ++i)
        eight.push_back({std::to_string(i * 1e9), "1", "0"});
    ASSERT_TRUE(gCtleTableResponse(eight, 1, r, why));
    EXPECT_EQ(r.size(), 24u);
}

TEST(CtleTable, RefusesWhatCannotBeInterpolated)
{
    struct Case {
        const char* name;
        TTable table;
        int column;
        bool ok;
    };
    // The column index names the first of two neighbouring columns, so header and rows must reach
    // one column further. Equal frequencies would leave an interval of zero width to interpolate
    // over.
    const std::vector<Case> cases = {
        {"negative column", Table({{"F", "MA", "P"}, {"0", "1", "0"}, {"1", "1", "0"}}), -1, false},
        {"header lacks c + 1", Table({{"F", "MA"}, {"0", "1"}, {"1", "1"}}), 1, false},
        {"row lacks c + 1", Table({{"F", "MA", "P"}, {"0", "1", "0"}, {"1", "1"}}), 1, false},
        {"one row", Table({{"F", "MA", "P"}, {"0", "1", "0"}}), 1, false},
        {"equal frequencies", Table({{"F", "MA", "P"}, {"1", "1", "0"}, {"1", "1", "0"}}), 1, false},
        {"falling frequencies", Table({{"F", "MA", "P"}, {"2", "1", "0"}, {"1", "1", "0"}}), 1, false},
        {"comment rows skipped",
         Table({{}, {"F", "MA", "P"}, {"0", "1", "0"}, {}, {"1", "1", "0"}}), 1, true},
    };
    for (const Case& c : cases) {
        std::vector<double> r;
        std::string why;
        EXPECT_EQ(gCtleTableResponse(c.table, c.column, r, why), c.ok) << c.name;
        EXPECT_EQ(r.empty(), !c.ok) << c.name;
    }
    std::vector<double> r;
    std::string why;
    // A cell that is not a number is reported by throwing a std::string, unlike the structural
    // cases above, which return false.
    EXPECT_THROW(gCtleTableResponse(Table({{"F", "MA", "P"}, {"0", "x", "0"}, {"1", "1", "0"}}), 1, r, why),
                 std::string);
}

}  // namespace
}  // namespace ORV
