// Impulse responses of the S-parameter block: their grid, sums and symmetry, the window and band
// edge, the transform against a direct evaluation, and where an ideal delay puts its weight.
#include "cmlib/devices/sprm/sparamData.h"
#include "cmlib/devices/sprm/sparamSettings.h"
#include "foundation/Number.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> C;
const double kPi = 3.14159265358979323846;

// n-port data on F points from f0 to fmax GHz, element values s(i, j, f).
SparamData network(int n, int F, double f0, double fmax, std::function<C(int, int, double)> s)
{
    SparamData d;
    d.portCount = n;
    d.pointCount = F;
    for (int k = 0; k < F; ++k)
        d.freq.push_back(F == 1 ? fmax : f0 + (fmax - f0) * k / (F - 1));
    d.elements.resize(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (double f : d.freq) {
                const C v = s(i, j, f);
                d.at(i, j).points.push_back(v.real());
                d.at(i, j).points.push_back(v.imag());
            }
    return d;
}

C delay(double f, double tau) { return std::exp(C(0.0, -2.0 * kPi * f * tau)); }

// A lossy, delayed coupled pair (S11 = S22 small, S21 = S12 through, a little crosstalk).
C pair(int i, int j, double f)
{
    if (i == j)
        return C(0.05, 0.02 * f / 20.0) * std::exp(-f / 40.0);
    return 0.9 * std::exp(-f / 30.0) * delay(f, 0.3);
}

} // namespace

TEST(SparamImpulse, GridOfTheResponses)
{
    struct Case {
        const char* name;
        int F;
        double fmax;
        int rc, fftLength;
        double timeStep;
    };
    const Case cases[] = {
        {"20 GHz, 401 points", 401, 20.0, 0, 8192, 0.025},
        {"250 GHz", 101, 250.0, 0, 16384, 1.0 / 500.0},
        // the data's own response of 2 x 4999 samples (window 500 ns) fits whole
        {"5000 points to 10 GHz", 5000, 10.0, 0, 32768, 0.05},
        {"5000 points to 10 GHz, one 10 kHz off the grid", 5000, 10.0, 0, 16384, 0.05},
        {"one point at 1 GHz", 1, 1.0, 0, 8192, 0.5},
        {"a band below 0.5 Hz", 3, 2e-10, 4003, 0, 0.0},
        {"beyond 2^20 samples", 11, 60000.0, 4005, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(1, c.F, 0.0, c.fmax, [](int, int, double) { return C(0.3, 0.0); });
        if (std::string(c.name).find("off the grid") != std::string::npos)
            d.freq[1] += 1e-5;
        sparamBuildGrid(d);
        EXPECT_EQ(sparamToImpulse(d, 0.75), c.rc);
        if (c.rc != 0)
            continue;
        EXPECT_EQ(d.fftLength, c.fftLength);
        EXPECT_NEAR(d.timeStep, c.timeStep, 1e-15);
        EXPECT_EQ(d.at(0, 0).impulse.size(), size_t(c.fftLength / 2));
    }
    SparamData empty;
    EXPECT_EQ(sparamToImpulse(empty, 0.75), 4003);
}

// Every element's weights sum to the real part of its first point; h_ij = h_ji.
TEST(SparamImpulse, SumsAndSymmetry)
{
    struct Case {
        const char* name;
        int n, F;
        double f0, fmax;
        std::function<C(int, int, double)> s;
    };
    const std::vector<Case> cases = {
        {"coupled pair from 0 Hz", 2, 401, 0.0, 20.0, pair},
        {"coupled pair from 50 MHz", 2, 400, 0.05, 20.0, pair},
        {"four ports, complex first point", 4, 300, 0.5, 30.0,
         [](int i, int j, double f) { return C(0.1 * (i + 1), 0.05 * (j + 1)) * delay(f, 0.1 * (i + j)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(c.n, c.F, c.f0, c.fmax, c.s);
        for (int i = 0; i < c.n; ++i)  // the block is reciprocal: the upper triangle is used
            for (int j = 0; j < i; ++j)
                d.at(i, j).points = d.at(j, i).points;
        ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j) {
                const std::vector<double>& h = d.at(i, j).impulse;
                double sum = 0.0;
                for (double x : h)
                    sum += x;
                EXPECT_NEAR(sum, d.re(i, j, 0), 1e-12) << i << j;
                EXPECT_EQ(h, d.at(j, i).impulse) << i << j;
            }
    }
}

// The weights against the transform evaluated directly from the spectrum pairs: y_m of the
// 4N-point sequence with the +i kernel, the first pair's imaginary part in the slot at 2N, and
// h[t] = y(2t) + y(2t + 1) + y(-2t - 2) + y(-2t - 1) counted from t = 0.
TEST(SparamImpulse, TransformAgainstADirectSum)
{
    SparamData d = network(2, 201, 0.1, 20.0, pair);
    d.at(1, 0).points = d.at(0, 1).points;
    ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
    const int N = d.fftLength / 2, L = 2 * N, M = 4 * N;
    for (auto [i, j] : {std::pair<int, int>{0, 0}, {0, 1}}) {
        std::vector<double> pairs;
        sparamImpulseSpectrum(d, i, j, N, 0.75, sparamNoSignChange(d), pairs);
        std::vector<C> P(static_cast<size_t>(L));
        for (int k = 0; k <= N; ++k)
            P[size_t(k)] = C(pairs[2 * size_t(k)], pairs[2 * size_t(k) + 1]);
        for (int k = N + 1; k < L; ++k)
            P[size_t(k)] = std::conj(P[size_t(L - k)]);
        auto y = [&](long m) {
            m = ((m % M) + M) % M;
            double s = P[0].real() - ((m % 2) ? -1.0 : 1.0) * P[0].imag();
            for (int k = 1; k < L; ++k)
                s += 2.0 * (P[size_t(k)] * std::polar(1.0, 2.0 * kPi * double(k) * double(m) / M)).real();
            return s / M;
        };
        for (int t : {0, 1, 2, 23, 24, 25, 1000, N - 1}) {
            const double ref = y(2 * t) + y(2 * t + 1) + y(-2 * t - 2) + y(-2 * t - 1);
            EXPECT_NEAR(d.at(i, j).impulse[size_t(t)], ref, 1e-13) << i << j << " t " << t;
        }
    }
}

TEST(SparamImpulse, WindowAndBandEdge)
{
    struct Case {
        const char* name;
        double rho;
        std::function<C(int, int, double)> s;
        bool edgeKept;
    };
    const std::vector<Case> cases = {
        {"constant, roll-off 0.75", 0.75, [](int, int, double) { return C(0.4, 0.1); }, true},
        {"constant, roll-off 0.5", 0.5, [](int, int, double) { return C(0.4, 0.1); }, true},
        {"a real part changing sign", 0.75, [](int, int, double f) { return C(0.4 - 0.08 * f, 0.1); }, false},
        // the scan looks at the first half of the points only
        {"a sign change in the upper half only", 0.75,
         [](int, int, double f) { return C(f < 15.0 ? 0.4 : 0.4 - 0.2 * (f - 15.0), 0.1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(1, 201, 0.0, 20.0, c.s);
        EXPECT_EQ(sparamNoSignChange(d), c.edgeKept);
        const int N = 4096;
        std::vector<double> pairs;
        sparamImpulseSpectrum(d, 0, 0, N, c.rho, c.edgeKept, pairs);
        const int k0 = int(std::floor(N * c.rho));
        const double df = 20.0 / N;
        for (int k : {1, k0 / 2, k0 - 1}) {
            const C v = c.s(0, 0, k * df);
            EXPECT_NEAR(pairs[2 * size_t(k)], v.real(), 1e-12) << k;
            EXPECT_NEAR(pairs[2 * size_t(k) + 1], v.imag(), 1e-12) << k;
        }
        const int half = k0 + int((1.0 - c.rho) * N / 2);  // the cosine at its midpoint
        EXPECT_NEAR(pairs[2 * size_t(half)], 0.5 * c.s(0, 0, half * df).real(), 1e-3);
        EXPECT_NEAR(pairs[2 * size_t(N)], c.edgeKept ? c.s(0, 0, 20.0).real() : 0.0, 1e-12);
        EXPECT_EQ(pairs[2 * size_t(N) + 1], 0.0);
    }
    struct Filter {
        const char* env;
        double rho;
    };
    const Filter filters[] = {{nullptr, 0.75}, {"0.5", 0.5}, {"1.5", 0.75}, {"0.005", 0.75}, {"0.99", 0.99}};
    for (const Filter& f : filters)
        EXPECT_EQ(sparamFilter(0.75, f.env), f.rho) << (f.env ? f.env : "absent");
}

// An ideal delay of 1 ns on a 25 ps grid puts its weight at lag 40; the weights before it are
// the window's ripple, which has fallen below 0.5% eight lags away.
TEST(SparamImpulse, IdealDelayLandsOnItsLag)
{
    SparamData d = network(2, 401, 0.0, 20.0,
                           [](int i, int j, double f) { return i == j ? C() : delay(f, 1.0); });
    ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
    const std::vector<double>& h = d.at(0, 1).impulse;
    const auto peak = std::max_element(h.begin(), h.end()) - h.begin();
    EXPECT_EQ(peak, 40);
    EXPECT_GT(h[40], 0.8);
    double before = 0.0;
    for (int t = 0; t <= 32; ++t)
        before = std::max(before, std::fabs(h[size_t(t)]));
    EXPECT_LT(before, 0.005);
    for (double x : d.at(0, 0).impulse)
        EXPECT_EQ(x, 0.0);
}

// Below the first data point the grid runs from the value the data carry to 0 Hz (real, within
// their magnitude) to the first point, for data extended to 0 Hz (its grid points below the first,
// the delay's phase carried on) and for data given as they are: a passive spectrum stays passive
// however far the data start from 0 Hz.
TEST(SparamImpulse, BelowTheFirstPointStaysBounded)
{
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "as given");
        // 40 to 60 MHz with a phase turning quickly (a long delay), |S| = 0.9
        SparamData d = network(1, 1001, 0.04, 0.06, [](int, int, double f) { return 0.9 * delay(f, 70.0); });
        if (extended) {
            sparamExtendToDc(d);
            EXPECT_EQ(d.measuredFrom, 1);  // 2000 steps below the first point: 0 Hz alone
            EXPECT_NEAR(d.re(0, 0, 0), 0.9, 1e-9);  // the delay's phase is 0 at 0 Hz
        }
        const int N = 4096;
        std::vector<double> pairs;
        sparamImpulseSpectrum(d, 0, 0, N, 0.75, false, pairs);
        if (extended)
            EXPECT_EQ(pairs[1], 0.0);
        double largest = 0.0;
        for (int k = 0; k <= N; ++k)
            largest = std::max(largest, std::hypot(pairs[2 * size_t(k)], pairs[2 * size_t(k) + 1]));
        EXPECT_LE(largest, 0.9 + 1e-12);
    }
}

namespace {

// A shunt capacitor of c pF at a through node between 50-ohm ports: lossless, gain 1 everywhere.
C shunt(int i, int j, double f, double c)
{
    const C z(0.0, 2.0 * kPi * f * 1e9 * c * 1e-12 * 50.0);
    const C s21 = 2.0 / (2.0 + z);
    return i == j ? s21 - 1.0 : s21;
}

// The weights' response at f GHz.
C response(const std::vector<double>& h, double f, double dt)
{
    C s = 0.0;
    for (size_t t = 0; t < h.size(); ++t)
        s += h[t] * std::polar(1.0, -2.0 * kPi * f * double(t) * dt);
    return s;
}

} // namespace

// The taper spreads a causal response to both sides of time 0, and folding the part before 0 into
// positive time lifts the weights' gain above the data's (a lossless shunt 10 pF to 1.078, 1 pF to
// 1.22, scikit-rf's ntwk1.s2p to 1.05, its RS_ZNB8.s4p to 1.84): the weights are brought back, at
// every bin, within max(1, data gain), or the data's own interpolation there where a window's cut
// of the responses lifts it higher (up to 2e-3 above: the lossless 100 ohm line's 1.001 between
// its points; an interpolation within 1e-4 of the data's gain, the shunts', no cut, holds them
// within the data's gain alone), with their sums kept, nothing scaled, and the band below the taper still close to
// the data. Before, the rounds of the lossless 100 ohm line and of the LC stalled and every
// weight was scaled by 0.99946 (the line's step at port 2 0.72 mV low) and 0.99936; then, held
// within 1 between the points too, the rounds took 1e-3 off those bins (0.454 mV at port 2).
TEST(SparamImpulse, PassiveDataGivePassiveWeights)
{
    struct Case {
        const char* name;
        std::function<SparamData()> data;
        double inBand;  // largest |H - S| over the data points below 0.7 fmax
    };
    auto file = [](const char* path) {
        SparamData d;
        std::vector<SparamNotice> notes;
        sparamRead(path, d, notes);
        return d;
    };
    const std::string skrf = "/usr/lib/python3/dist-packages/skrf/";
    const std::vector<Case> cases = {
        {"shunt 10 pF", [] { return network(2, 401, 0.0, 20.0, [](int i, int j, double f) { return shunt(i, j, f, 10.0); }); }, 0.08},
        {"shunt 1 pF", [] { return network(2, 401, 0.0, 20.0, [](int i, int j, double f) { return shunt(i, j, f, 1.0); }); }, 0.2},
        // a series 25 ohm every 1 GHz to 16 GHz: an interpolation 4e-5 above its gain, the transform's
        {"series 25 ohm every 1 GHz", [] {
             SparamData d = network(2, 17, 0.0, 16.0, [](int i, int j, double) { return C(i == j ? 0.2 : 0.8); });
             sparamBuildGrid(d);
             return d;
         }, 0.01},
        {"ideal delay", [] { return network(2, 401, 0.0, 20.0, [](int i, int j, double f) { return i == j ? C() : delay(f, 1.013); }); }, 0.01},
        {"lossy pair", [] { return network(2, 401, 0.0, 20.0, pair); }, 0.02},
        // 81 degrees between points, interpolated with the bulk delay taken out
        {"delay of 2.25 ns every 100 MHz", [] {
             SparamData d = network(2, 201, 0.0, 20.0, [](int i, int j, double f) { return i == j ? C() : 0.996 * delay(f, 2.25); });
             sparamBulkDelays(d);
             return d;
         }, 0.01},
        // gain 1.0098 before the limit, 1.001 between the points below the taper
        {"lossless 100 ohm line of 1.234 ns every 100 MHz", [] {
             SparamData d = network(2, 201, 0.0, 20.0, [](int i, int j, double f) {
                 const double g = 1.0 / 3.0;
                 const C e = delay(f, 1.234), den = 1.0 - g * g * e * e;
                 return i == j ? g * (1.0 - e * e) / den : (1.0 - g * g) * e / den;
             });
             sparamBuildGrid(d);
             return d;
         }, 0.01},
        // 100 nH in series with 11.26 pF to ground seen from a 50 ohm port, resonating at 150 MHz
        // between the points (its response rings past the window)
        {"lossless series LC every 100 MHz", [] {
             SparamData d = network(1, 201, 0.0, 20.0, [](int, int, double f) {
                 const double w = 2.0 * kPi * f * 1e9, l = 100e-9, c = 1.0 / (std::pow(2.0 * kPi * 150e6, 2) * l);
                 const C z(0.0, w * l - 1.0 / (w * c));
                 return f == 0.0 ? C(1.0) : (z - 50.0) / (z + 50.0);
             });
             sparamBuildGrid(d);
             return d;
         }, -1.0},
        {"scikit-rf ntwk1.s2p", [&] { return file((skrf + "data/ntwk1.s2p").c_str()); }, 0.2},
        {"scikit-rf RS_ZNB8.s4p", [&] { return file((skrf + "tests/RS_ZNB8.s4p").c_str()); }, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = c.data();
        if (d.portCount == 0) {
            ADD_FAILURE() << "no data (scikit-rf's files missing?)";
            continue;
        }
        const double bound = std::max(1.0, sparamDataGain(d));
        ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
        std::vector<double> gains, interpolated;
        sparamWeightGain(d, &gains);
        ASSERT_TRUE(sparamInterpolationGains(d, d.fftLength / 2, interpolated));
        ASSERT_EQ(gains.size(), interpolated.size());
        double above = 0.0;  // the weights' largest gain beyond the data's
        const double excess = *std::max_element(interpolated.begin(), interpolated.end()) - bound;
        for (size_t k = 0; k < gains.size(); ++k) {
            // an interpolation within the floor of the data's gain is no cut of the window: the
            // bins stay within the data's gain (bounds the data do not need moved their levels)
            const double allowed = excess > SPARAM_INTERPOLATION_FLOOR
                                       ? std::max(bound, std::min(interpolated[k], bound + SPARAM_INTERPOLATION_SLACK))
                                       : bound;
            EXPECT_LE(gains[k], allowed * (1.0 + SPARAM_GAIN_SLACK)) << k;
            above = std::max(above, gains[k] - bound);
        }
        std::printf("%s: the weights' gain up to %.3g above the data's (their interpolation %.3g)\n", c.name, above,
                    excess);
        EXPECT_EQ(d.weightScale, 1.0);
        EXPECT_EQ(d.levelChange, 0.0);
        EXPECT_EQ(sparamLimitGain(d, bound, 0), 0);
        const int n = d.portCount;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (double x : d.at(i, j).impulse)
                    sum += x;
                EXPECT_NEAR(sum, d.re(std::min(i, j), std::max(i, j), 0), 1e-12) << i << j;
            }
        if (c.inBand < 0)
            continue;
        double worst = 0.0;
        for (int k = 0; k < d.pointCount && d.freq[size_t(k)] <= 0.7 * d.freq.back(); ++k)
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j)
                    worst = std::max(worst, std::abs(response(d.at(i, j).impulse, d.freq[size_t(k)], d.timeStep) *
                                                         delay(d.freq[size_t(k)], d.at(i, j).shift) -
                                                     C(d.re(i, j, k), d.im(i, j, k))));
        EXPECT_LT(worst, c.inBand);
    }
}

// The data's gain is the largest singular value at each point, also where reciprocal through
// paths make the largest ones nearly equal (real symmetric matrices, whose singular values are
// the eigenvalues' magnitudes: a block [[e, a], [a, 0]] has e/2 +- sqrt(e^2/4 + a^2)).
TEST(SparamImpulse, DataGainOfNearlyEqualSingularValues)
{
    struct Case {
        const char* name;
        int ports;
        std::vector<std::vector<double>> s;  // real symmetric
        double gain;
    };
    const double e = 1e-3, top = e / 2 + std::sqrt(e * e / 4 + 1.0);
    const std::vector<Case> cases = {
        {"three ports, one through pair", 3, {{e, 1, 0}, {1, 0, 0}, {0, 0, 0.5}}, top},
        {"four ports, two through pairs", 4,
         {{e, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}}, top},
        {"four ports, equal through pairs", 4,
         {{0, 0, 0.9, 0}, {0, 0, 0, 0.9}, {0.9, 0, 0, 0}, {0, 0.9, 0, 0}}, 0.9},
        {"three ports, weak reflections", 3,
         {{0.2, 0, 0}, {0, -0.7, 0}, {0, 0, 0.1}}, 0.7},
        {"three ports, a through pair of two equal values", 3, {{0, 0.9, 0}, {0.9, 0, 0}, {0, 0, 0.3}}, 0.9},
        {"three ports, all three equal", 3, {{0, 0.6, 0}, {0.6, 0, 0}, {0, 0, -0.6}}, 0.6},
        {"three ports, a pair and a smaller coupled port", 3,
         {{0.1, 0.8, 0.05}, {0.8, 0.1, 0.05}, {0.05, 0.05, 0.2}}, 0.55 + 0.5 * std::sqrt(0.51)},
        {"ten ports, five through pairs", 10, {}, top},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.s.empty()) {  // port k through to port k + n/2
            c.s.assign(size_t(c.ports), std::vector<double>(size_t(c.ports), 0.0));
            for (int k = 0; k < c.ports / 2; ++k)
                c.s[size_t(k)][size_t(k + c.ports / 2)] = c.s[size_t(k + c.ports / 2)][size_t(k)] = 1.0;
            c.s[0][0] = e;
        }
        // the same at every phase: e^{i phi} S has the singular values of S
        const SparamData d = network(c.ports, 3, 1.0, 3.0, [&](int i, int j, double f) {
            return c.s[size_t(i)][size_t(j)] * std::polar(1.0, 0.7 * f);
        });
        EXPECT_NEAR(sparamDataGain(d), c.gain, 1e-12 * c.gain);
    }
}

// The limit on weights given directly (one port, N = 64): within the bound nothing changes; above
// it the response comes down to the bound with the sum kept, unless the sum itself is above it.
// Out of rounds, a blend (1 - a) h[t] + a h[t - 1] brings an excess away from DC within the bound
// and keeps the sum; an excess at DC can only be scaled, the sum with it.
TEST(SparamImpulse, LimitOfTheGain)
{
    enum { WITHIN, BLENDED, SCALED };
    struct Case {
        const char* name;
        std::vector<double> h;
        bool unchanged;
        double sum;  // after the limit
        int once;    // with one round allowed: within the bound after it, blended or scaled
    };
    std::vector<double> nearDc(64, 0.0);  // 1.4 at a 32nd of the band, 1 at DC
    nearDc[0] = 1.0;
    nearDc[16] = -0.2;
    nearDc[32] = 0.2;
    const std::vector<Case> cases = {
        {"gain 1 at DC", {0.5, 0.5}, true, 1.0, WITHIN},
        {"gain 1.2 at the band edge", {0.5, -0.7}, false, -0.2, BLENDED},
        {"a delayed echo, gain 1.3", {0.0, 0.0, 0.0, 0.8, 0.0, -0.5}, false, 0.3, WITHIN},
        {"sum 1.8", {0.9, 0.9}, false, 1.0, WITHIN},
        {"gain 1.4 near DC", nearDc, false, 1.0, SCALED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(1, 2, 0.0, 1.0, [](int, int, double) { return C(); });
        d.fftLength = 128;
        d.timeStep = 0.5;
        std::vector<double>& h = d.at(0, 0).impulse;
        h = c.h;
        h.resize(64, 0.0);
        const std::vector<double> before = h;
        const int rounds = sparamLimitGain(d, 1.0, 500);
        if (c.unchanged) {
            EXPECT_EQ(rounds, 0);
            EXPECT_EQ(h, before);
        } else {
            EXPECT_GE(rounds, 1);
        }
        EXPECT_LE(sparamWeightGain(d), 1.0 + SPARAM_GAIN_SLACK);
        double sum = 0.0;
        for (double x : h)
            sum += x;
        EXPECT_NEAR(sum, c.sum, 1e-12);
        // Out of rounds (one allowed): blended, or every weight scaled into the bound, the factor
        // recorded and the sum with it.
        if (c.unchanged)
            continue;
        h = c.h;
        h.resize(64, 0.0);
        d.weightScale = 1.0;
        double given = 0.0;
        for (double x : h)
            given += x;
        EXPECT_EQ(sparamLimitGain(d, 1.0, 1), c.once == WITHIN ? 1 : -1);
        EXPECT_LE(sparamWeightGain(d), 1.0 + SPARAM_GAIN_SLACK);
        sum = 0.0;
        for (double x : h)
            sum += x;
        if (c.once != SCALED) {
            EXPECT_EQ(d.weightScale, 1.0);
            EXPECT_EQ(d.levelChange, 0.0);
            EXPECT_NEAR(sum, c.sum, 1e-12);
        } else {
            EXPECT_LT(d.weightScale, 1.0);
            EXPECT_NEAR(sum, d.weightScale * given, 1e-12);
            EXPECT_NEAR(d.levelChange, std::fabs(sum - given), 1e-12);
            EXPECT_GT(d.scaledGain, 1.0);
        }
        // a notice says by how much
        std::vector<SparamNotice> notices;
        EXPECT_EQ(sparamLevelCheck(d, notices, "weights.s1p"), c.once != SCALED);
        if (c.once == SCALED) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].code, SparamNotice::LEVELS_SCALED);
            EXPECT_NE(notices[0].text.find(gFormat("S-parameter file weights.s1p: the transient's responses reach a gain of %.6g",
                                                   d.scaledGain)),
                      std::string::npos)
                << notices[0].text;
            EXPECT_NE(notices[0].text.find(gFormat("every weight is scaled by %.6g, the level of S11 %.2g lower",
                                                   d.weightScale, d.levelChange)),
                      std::string::npos)
                << notices[0].text;
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// Data in the grid form: the weights are the data's own response (two paths on the 25 ps grid
// land on their lags, spread within 1 ns by the roll-off over the band's top 5 %), under the
// block's usual taper when "NG_SPARAM_FILTER" asks for one (which takes more off the lag itself);
// the sums are the 0 Hz values either way.
TEST(SparamImpulse, GridFormWeightsAreTheDataResponse)
{
    SparamData d = network(2, 201, 0.0, 20.0, [](int i, int j, double f) {
        return i == j ? C(0.1, 0.0) : 0.6 * delay(f, 2.25) + 0.3 * delay(f, 4.25);
    });
    ASSERT_TRUE(sparamBuildGrid(d));
    double untapered = 0.0;
    for (bool tapered : {false, true}) {
        SCOPED_TRACE(tapered ? "tapered" : "as the data give it");
        ASSERT_EQ(sparamToImpulse(d, 0.75, tapered), 0);
        EXPECT_EQ(d.fftLength, 8192);
        const std::vector<double>& h = d.at(0, 1).impulse;
        double rest = 0.0, sum = 0.0, first = 0.0, second = 0.0;
        for (size_t t = 0; t < h.size(); ++t) {
            sum += h[t];
            if (t >= 50 && t <= 130)
                first += h[t];
            else if (t > 130 && t <= 210)
                second += h[t];
            else
                rest = std::max(rest, std::fabs(h[t]));
        }
        EXPECT_NEAR(sum, 0.9, 1e-12);
        EXPECT_NEAR(first, 0.6, 2e-3 * 0.6);
        EXPECT_NEAR(second, 0.3, 2e-3 * 0.3);
        EXPECT_LT(rest, 1e-3);
        if (tapered)
            EXPECT_LT(h[90], untapered - 0.05);
        else
            EXPECT_GT(untapered = h[90], 0.97 * 0.6);
        EXPECT_EQ(d.at(1, 0).impulse, h);
    }
}

// "NG_SPARAM_FILTER" is read in the "C" locale whatever locale the host set: under a decimal-comma
// locale strtod read "0.5" as 0, out of range, so the taper silently started at 0.75.
TEST(SparamImpulse, FilterNumberInADecimalCommaLocale)
{
    orvtest::TempDir dir;
    const std::string make = "localedef -i de_DE -f UTF-8 " + dir.Path() + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE";
    const char* before = std::getenv("LOCPATH");
    const std::string saved = before ? before : "";
    setenv("LOCPATH", dir.Path().c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        before ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
        GTEST_SKIP() << "de_DE does not load";
    }
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);  // the fault's cause, in this locale
    const double half = sparamFilter(0.75, "0.5"), comma = sparamFilter(0.75, "0,5");
    std::setlocale(LC_NUMERIC, "C");
    before ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
    EXPECT_EQ(half, 0.5);
    EXPECT_EQ(comma, 0.75);  // not a number in the "C" locale: read as 0, out of range
}

// The block's environment settings are read whole: a number in range is taken, anything else
// (empty, blank, trailing text, out of range, not finite, hexadecimal) keeps the default with a
// warning naming the variable and the text as written.
TEST(SparamImpulse, SettingsReadWholeOrWarned)
{
    struct Case {
        const char* text;
        double filter;    // NG_SPARAM_FILTER's roll-off (the instance's 0.6 kept when refused)
        int interp;       // NG_SPARAM_INTERP
        int debug;        // NG_SPARAM_INTERP_DEBUG
        bool filterTaken, interpTaken, debugTaken;
    };
    const Case cases[] = {
        {"", 0.6, 0, 0, false, false, false},
        {" ", 0.6, 0, 0, false, false, false},
        {"abc", 0.6, 0, 0, false, false, false},
        {"0.5x", 0.6, 0, 0, false, false, false},
        {"2abc", 0.6, 0, 0, false, false, false},
        {"nan", 0.6, 0, 0, false, false, false},
        {"inf", 0.6, 0, 0, false, false, false},
        {"0x1", 0.6, 0, 0, false, false, false},
        {"1e-300", 0.6, 0, 0, false, false, false},
        {"1.5", 0.6, 0, 0, false, false, false},
        {"0.5", 0.5, 0, 0, true, false, false},
        {"0.01", 0.01, 0, 0, true, false, false},
        {"0.99", 0.99, 0, 0, true, false, false},
        {"0", 0.6, 0, 0, false, true, true},
        {"1", 0.6, 1, 1, false, true, true},
        {"2", 0.6, 2, 2, false, true, true},
        {"3", 0.6, 0, 3, false, false, true},
        {"-4", 0.6, 0, 0, false, false, true},
        {"5000000000", 0.6, 0, 1 << 30, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::string quoted = std::string("\"") + c.text + "\"";
        std::string warning;
        bool given = true;
        EXPECT_EQ(sparamFilter(0.6, c.text, &given, &warning), c.filter);
        EXPECT_EQ(given, c.filterTaken);
        EXPECT_EQ(warning.empty(), c.filterTaken) << warning;
        if (!c.filterTaken)
            EXPECT_EQ(warning.rfind("NG_SPARAM_FILTER " + quoted, 0), 0u) << warning;
        EXPECT_EQ(sparamInterpMode(c.text, &warning), c.interp);
        EXPECT_EQ(warning.empty(), c.interpTaken) << warning;
        if (!c.interpTaken)
            EXPECT_EQ(warning.rfind("NG_SPARAM_INTERP " + quoted, 0), 0u) << warning;
        EXPECT_EQ(sparamDebugElement(c.text, &warning), c.debug);
        EXPECT_EQ(warning.empty(), c.debugTaken) << warning;
        if (!c.debugTaken)
            EXPECT_EQ(warning.rfind("NG_SPARAM_INTERP_DEBUG " + quoted, 0), 0u) << warning;
    }
    std::string warning = "stale";
    bool given = true;
    EXPECT_EQ(sparamFilter(0.6, nullptr, &given, &warning), 0.6);
    EXPECT_FALSE(given);
    EXPECT_TRUE(warning.empty());
    EXPECT_EQ(sparamInterpMode(nullptr, &warning), 0);
    EXPECT_EQ(sparamDebugElement(nullptr, &warning), -1);
    EXPECT_TRUE(warning.empty());
}
