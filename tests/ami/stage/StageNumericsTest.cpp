// Numerics of the stage base: block convolution, the transforms and the frequency-response
// conversion. Reference figures marked "scipy" were computed with scipy.fft.irfft
// (make_single_pole_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ami/stage/FreqRespToImpulse.h"
#include "ami/stage/TBlockConvolver.h"
#include "ami/stage/TSubStage.h"
#include "ami/stage/fft/TRealInverseDft.h"
#include "common/RandomVector.h"

namespace ORV {
namespace {

using orvtest::RandomVector;

// y[k] = sum_i h[i] x[k - i] over the whole stream, in long double.
std::vector<double> Reference(const std::vector<double>& x, const std::vector<double>& h)
{
    std::vector<double> y(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        long double sum = 0;
        for (std::size_t i = 0; i < h.size() && i <= k; ++i)
            sum += (long double)h[i] * x[k - i];
        y[k] = double(sum);
    }
    return y;
}

double MaxDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(Convolve, SingleBlockRules)
{
    const std::vector<double> x = {1, 2, 3, 4};
    std::vector<double> h(10);
    for (int i = 0; i < 10; ++i)
        h[i] = i + 1;
    std::vector<double> y(4, -7);
    ASSERT_TRUE(Convolve(x.data(), y.data(), 4, h.data(), 10));
    EXPECT_EQ(y, (std::vector<double>{1, 4, 10, 20}));
    const double one[] = {2.5};
    ASSERT_TRUE(Convolve(x.data(), y.data(), 4, one, 1));
    EXPECT_EQ(y, (std::vector<double>{2.5, 5, 7.5, 10}));
    EXPECT_FALSE(Convolve(nullptr, y.data(), 4, one, 1));
    EXPECT_FALSE(Convolve(x.data(), y.data(), 0, one, 1));
    EXPECT_FALSE(Convolve(x.data(), y.data(), 4, one, 0));
}

// The output of a stream does not depend on where it is cut into blocks, for both methods.
TEST(BlockConvolver, BlockCutsDoNotChangeTheOutput)
{
    struct TCase {
        const char* label;
        std::size_t taps;
        TBlockConvolver::Method method;
        std::vector<std::size_t> blocks;
        double tolerance;
    };
    const std::vector<TCase> cases = {
        {"direct, short taps", 25, TBlockConvolver::METHOD_DIRECT, {1, 2, 3, 100, 7, 4000}, 1e-12},
        {"direct, blocks shorter than the taps", 300, TBlockConvolver::METHOD_DIRECT,
         {5, 17, 299, 301, 1, 3000}, 1e-12},
        {"fft, long taps", 2000, TBlockConvolver::METHOD_FFT, {1, 1999, 2001, 10000, 3, 6000},
         1e-11},
        {"fft, one long block", 2000, TBlockConvolver::METHOD_FFT, {20000}, 1e-11},
        {"auto", 2000, TBlockConvolver::METHOD_AUTO, {4096, 4096, 4096, 4096, 3616}, 1e-11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t total = 0;
        for (std::size_t b : c.blocks)
            total += b;
        const std::vector<double> x = RandomVector(total, 1);
        const std::vector<double> h = RandomVector(c.taps, 2);
        const std::vector<double> expected = Reference(x, h);
        TBlockConvolver conv;
        conv.SetMethod(c.method);
        std::vector<double> y = x;
        std::size_t at = 0;
        for (std::size_t b : c.blocks) {
            ASSERT_TRUE(conv.Process(y.data() + at, int(b), h.data(), int(h.size())));
            at += b;
        }
        EXPECT_LT(MaxDiff(y, expected), c.tolerance);
    }
}

TEST(BlockConvolver, ClearStartsAfreshAndAutoPicksFftForLongTaps)
{
    const std::vector<double> h = RandomVector(2000, 3);
    const std::vector<double> x = RandomVector(8192, 4);
    TBlockConvolver conv;
    std::vector<double> first = x, second = x;
    conv.Process(first.data(), int(first.size()), h.data(), int(h.size()));
    EXPECT_EQ(conv.LastMethod(), TBlockConvolver::METHOD_FFT);
    conv.Clear();
    conv.Process(second.data(), int(second.size()), h.data(), int(h.size()));
    EXPECT_LT(MaxDiff(first, second), 1e-13);

    // A sparse response (five non-zero taps over 2000) is convolved directly.
    std::vector<double> sparse(2000, 0.0);
    sparse[0] = 1;
    sparse[500] = -0.5;
    sparse[1999] = 0.25;
    std::vector<double> y = x;
    conv.Clear();
    conv.Process(y.data(), int(y.size()), sparse.data(), int(sparse.size()));
    EXPECT_EQ(conv.LastMethod(), TBlockConvolver::METHOD_DIRECT);
    EXPECT_LT(MaxDiff(y, Reference(x, sparse)), 1e-14);
}

// x[k] = sum_j X_j exp(2 pi i jk / N) of a Hermitian spectrum, k = 0 .. N/2, in long double.
std::vector<double> InverseByDefinition(const std::vector<std::complex<double>>& half, std::size_t n)
{
    std::vector<long double> c(n), s(n), re(n), im(n);
    for (std::size_t j = 0; j < n; ++j) {
        const long double a = 2.0L * M_PIl * (long double)j / n;
        c[j] = std::cos(a);
        s[j] = std::sin(a);
        const std::size_t m = std::min(j, n - j);
        re[j] = half[m].real();
        im[j] = (m == 0 || 2 * m == n) ? 0.0L : (j == m ? 1 : -1) * (long double)half[m].imag();
    }
    std::vector<double> x(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        long double sum = 0;
        for (std::size_t j = 0, kj = 0; j < n; ++j, kj = (kj + k) % n)
            sum += re[j] * c[kj] - im[j] * s[kj];
        x[k] = double(sum);
    }
    return x;
}

TEST(RealInverseDft, MatchesTheDefinitionOnBothPaths)
{
    struct TCase {
        std::size_t n;
        bool chirp;
    };
    // FFTW directly while the largest prime factor is small, the chirp-z above: odd and even
    // lengths on both paths, and the smallest ones.
    const std::vector<TCase> cases = {{1, false},   {2, false},    {3, false},    {8, false},
                                      {12, false},  {97, false},   {254, false},  {323, false},
                                      {131, true},  {262, true},   {1009, true},  {2018, true},
                                      {4099, true}, {3 * 1031, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::size_t bins = c.n / 2 + 1;
        const std::vector<double> re = RandomVector(bins, 5), im = RandomVector(bins, 6);
        std::vector<std::complex<double>> half(bins);
        for (std::size_t i = 0; i < bins; ++i)
            half[i] = {re[i], im[i]};
        const std::vector<double> expected = InverseByDefinition(half, c.n);
        TRealInverseDft dft(c.n);
        EXPECT_EQ(dft.UsesChirp(), c.chirp);
        std::complex<double>* in = dft.Bins();
        ASSERT_NE(in, nullptr);
        std::copy(half.begin(), half.end(), in);
        const double* x = dft.Run();
        ASSERT_NE(x, nullptr);
        double err = 0, peak = 0;
        for (std::size_t k = 0; k < bins; ++k) {
            err = std::max(err, std::fabs(x[k] - expected[k]));
            peak = std::max(peak, std::fabs(expected[k]));
        }
        EXPECT_LT(err, 1e-13 * std::max(1.0, peak)) << "peak " << peak;
        // Run consumes the bins: a second Run without Bins gives nothing.
        EXPECT_EQ(dft.Run(), nullptr);
    }
}

// The kept length: scanning from the end, the first length whose dropped tail sums to more than
// threshold times the kept taps' sum (both in magnitude) stops the scan.
TEST(KeptLength, TailSumAgainstTheKeptPart)
{
    struct TCase {
        const char* label;
        std::vector<double> x;
        double threshold;
        std::size_t kept;
    };
    const std::vector<TCase> cases = {
        {"one tap", {1, 0, 0, 0}, 1e-3, 1},
        {"all zero", {0, 0, 0}, 1e-3, 0},
        // Taps each below 1e-3 count together: behind 4 taps the tail is 1.2e-3 <= 1e-3 * 1.2008,
        // behind 3 it is 1.6e-3 (a threshold per tap would keep 2).
        {"small taps count together", {1, 0.2, 4e-4, 4e-4, 4e-4, 4e-4, 4e-4}, 1e-3, 4},
        {"cut behind the last large tap", {1, 0.2, 0.5, 1e-4, 1e-4, 1e-4}, 1e-3, 3},
        // Alternating taps above 1e-3 each, whose tails sum to at most 1.2e-3 (< 1e-3 * 1.5).
        {"alternating tail", {1, 0.5, 1.2e-3, -1.2e-3, 1.2e-3, -1.2e-3}, 1e-3, 2},
        // A tail that cancels as a whole but not behind every length is kept whole.
        {"tail that cancels only as a whole", {1, 0.5, 0.01, 0.01, -0.02}, 1e-3, 5},
        {"negative response", {-1, -0.5, -1e-5}, 1e-3, 2},
        // The kept taps sum to 0.15 (absolutely to 1.95): a tail of 2e-4 is too much.
        {"the kept taps' own sum is the measure", {1, -0.9, 0.05, 2e-4}, 1e-3, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gKeptLength(c.x.data(), c.x.size(), c.threshold), c.kept) << c.label;
}

// Frequency response on the grid k / (M dt), k = 0 .. points - 1.
std::vector<double> Response(std::size_t points, double binStep,
                             const std::function<std::complex<double>(double)>& h)
{
    std::vector<double> r(3 * points);
    for (std::size_t k = 0; k < points; ++k) {
        const double f = double(k) * binStep;
        const std::complex<double> v = h(f);
        r[k] = f;
        r[points + 2 * k] = v.real();
        r[points + 2 * k + 1] = v.imag();
    }
    return r;
}

double Sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Least-squares slope of log h over samples 16..128 (-1 / time constant of a decay, in samples).
double LogSlope(const std::vector<double>& h)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int k = 16; k <= 128; ++k, ++n) {
        const double y = std::log(h[k]);
        sx += k;
        sy += y;
        sxx += double(k) * k;
        sxy += k * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(FreqRespToImpulse, SinglePoleAgainstScipy)
{
    struct TCase {
        const char* label;
        std::size_t period;
        double dt;
        std::size_t points;
        double pole;
        std::vector<double> head;  // scipy
        std::size_t probe;
        double probeValue;  // scipy
        double keptSum;     // scipy: sum of the causal half
    };
    const std::vector<TCase> cases = {
        {"even period", 100, 1e-11, 51, 5e9,
         {0.14711211395040685, 0.25853851798599453, 0.15208064340071092, 0.13288563192687522,
          0.08154752240895237, 0.07158864235483123},
         20, -0.0007809920632596062, 1.0178644434581974},
        {"prime period", 1009, 1e-12, 505, 20e9,
         {0.0612327061090526, 0.12224464512772068, 0.09157426901155864, 0.09038028135426943},
         100, -0.00012878893006711177, 1.007370149918749},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const double step = 1.0 / (double(c.period) * c.dt);
        const auto r = Response(c.points, step, [&](double f) {
            return 1.0 / std::complex<double>(1.0, f / c.pole);
        });
        std::vector<double> h;
        ASSERT_TRUE(FreqRespToImpulse(r, h, c.dt, 1e-15));
        ASSERT_EQ(h.size(), c.period / 2 + 1);
        for (std::size_t i = 0; i < c.head.size(); ++i)
            EXPECT_NEAR(h[i], c.head[i], 1e-12) << i;
        EXPECT_NEAR(h[c.probe], c.probeValue, 1e-12);
        EXPECT_NEAR(Sum(h), c.keptSum, 1e-10);
    }
}

TEST(FreqRespToImpulse, ClosedForms)
{
    const double dt = 1e-12;
    const std::size_t period = 8192;
    const double step = 1.0 / (period * dt);
    const std::size_t points = period / 2 + 1;

    // Flat: one tap of 1 (the scale holds at the sample interval).
    {
        const auto r = Response(points, step, [](double) { return std::complex<double>(1, 0); });
        std::vector<double> h;
        ASSERT_TRUE(FreqRespToImpulse(r, h, dt, 1e-3));
        ASSERT_EQ(h.size(), 1u);
        EXPECT_NEAR(h[0], 1.0, 1e-12);
    }
    // A delay of 10 samples with gain 0.8.
    {
        const double delay = 10 * dt;
        const auto r = Response(points, step, [&](double f) {
            return 0.8 * std::polar(1.0, -2 * M_PI * f * delay);
        });
        std::vector<double> h;
        ASSERT_TRUE(FreqRespToImpulse(r, h, dt, 1e-3));
        ASSERT_EQ(h.size(), 11u);
        EXPECT_NEAR(h[10], 0.8, 1e-12);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(h[i], 0.0, 1e-12);
    }
    // A single pole with a time constant of 32 samples: sum H(0) = 2 and exponential decay.
    {
        const double tau = 32 * dt;
        const double fc = 1.0 / (2 * M_PI * tau);
        const auto r = Response(points, step, [&](double f) {
            return 2.0 / std::complex<double>(1.0, f / fc);
        });
        std::vector<double> h;
        ASSERT_TRUE(FreqRespToImpulse(r, h, dt, 1e-9));
        EXPECT_NEAR(Sum(h), 2.0, 2e-2 * 2.0);  // the causal half of a band-limited response
        EXPECT_NEAR(-1.0 / LogSlope(h), 32.0, 0.16);
    }
}

TEST(FreqRespToImpulse, GridsThatAreNotThePeriod)
{
    // A 1 MHz grid up to the sampling rate (the CTLE's), period 825,001 samples (a prime): the
    // part above half the sampling rate is dropped and the taps sum to H(0).
    const double fs = 825000.5e6;
    const double dt = 1.0 / fs;
    const std::size_t points = std::size_t(std::ceil(fs / 1e6));
    const double fc = 2e9;
    const auto r = Response(points, 1e6, [&](double f) {
        return 1.0 / std::complex<double>(1.0, f / fc);
    });
    std::vector<double> h;
    ASSERT_TRUE(FreqRespToImpulse(r, h, dt, 1e-9));
    EXPECT_NEAR(Sum(h), 1.0, 1e-2);
    const double tauSamples = fs / (2 * M_PI * fc);
    EXPECT_NEAR(-1.0 / LogSlope(h), tauSamples, 0.005 * tauSamples);

    // A coarse grid that stops below half the sampling rate: zero above its last point.
    const double dt2 = 1e-12;
    const auto r2 = Response(400, 5e7, [&](double f) {
        return 1.0 / std::complex<double>(1.0, f / 2e9);
    });
    std::vector<double> h2;
    ASSERT_TRUE(FreqRespToImpulse(r2, h2, dt2, 1e-12));
    // The cut at the grid's end (|H| = 0.1 there) rings into the wrapped half of the period.
    EXPECT_NEAR(Sum(h2), 1.0, 4e-2);
}

TEST(FreqRespToImpulse, RejectsBadInput)
{
    const std::vector<double> good = {0, 1e9, 1, 0, 1, 0};
    std::vector<double> h = {1, 2, 3};
    struct TCase {
        const char* label;
        std::vector<double> r;
        double dt;
    };
    const double nan = std::nan("");
    const std::vector<TCase> cases = {
        {"too few values", {0, 1}, 1e-12},
        {"one point", {1e9, 1, 0}, 1e-12},
        {"last frequency not positive", {-2, 0, 1, 0, 1, 0}, 1e-12},
        {"frequencies not increasing", {0, 0, 1, 0, 1, 0}, 1e-12},
        {"not a number", {0, 1e9, 1, 0, nan, 0}, 1e-12},
        {"sample interval zero", good, 0.0},
        {"sample interval negative", good, -1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        h = {1, 2, 3};
        EXPECT_FALSE(FreqRespToImpulse(c.r, h, c.dt, 1e-3));
        EXPECT_TRUE(h.empty());
    }
}

TEST(RatioToCount, NearestWithinTextRoundingElseTruncated)
{
    const std::vector<std::pair<double, int>> cases = {
        {6.25e-11 / 1.95313e-12, 32},  // six-digit texts of 6.25e-11 and 6.25e-11 / 32
        {32.0, 32},
        {31.5, 31},
        {2.9999, 2},
        {-3.2, -3},
        {1e12, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gRatioToCount(c.first), c.second) << c.first;
}

TEST(FindName, UpperCasedTextAgainstGivenNames)
{
    const char* const names[] = {"MOD_TYPE_NRZ", "MOD_TYPE_DUO_BINARY", "MOD_TYPE_PAM4"};
    EXPECT_EQ(FindName("mod_type_nrz", names, 3), 0);
    EXPECT_EQ(FindName("Mod_Type_Pam4", names, 3), 2);
    EXPECT_EQ(FindName("", names, 3), -1);
    EXPECT_EQ(FindName("PAM4", names, 3), -1);
}

}  // namespace
}  // namespace ORV
