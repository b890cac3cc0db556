// The product of spectra against each bin written as (ar br - ai bi, ar bi + ai br), rounded
// after each operation: every bin count (the vector's two bins and the one behind them), values
// of all magnitudes, signed zeros and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/fft/BinProduct.h"

namespace ORV {
namespace {

std::vector<double> spectrum(std::size_t bins, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<double> v(2 * bins);
    for (double& x : v)
        x = std::ldexp(mantissa(rng), exponent(rng) / 10);
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0, -0.0, inf, -inf, 1e300, -1e-300};
    for (std::size_t i = 0; i < v.size(); i += 7)
        v[i] = special[(i / 7 + seed) % 6];
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(BinProduct, EachBinIsRoundedAsItsFormulaReads)
{
    for (std::size_t bins : {0, 1, 2, 3, 4, 5, 8, 769, 1025}) {
        SCOPED_TRACE(bins);
        const std::vector<double> a = spectrum(bins, 1), b = spectrum(bins, 2);
        std::vector<double> expected = a, got = a, fused = a;
        for (std::size_t k = 0; k < 2 * bins; k += 2) {
            const double p = a[k] * b[k], q = a[k + 1] * b[k + 1];
            const double r = a[k] * b[k + 1], s = a[k + 1] * b[k];
            expected[k] = p - q;
            expected[k + 1] = r + s;
            fused[k] = std::fma(a[k], b[k], -q);
            fused[k + 1] = std::fma(a[k], b[k + 1], s);
        }
        gMultiplySpectrum(got.data(), b.data(), bins);
        EXPECT_TRUE(sameBits(got, expected));
        // The values tell a product rounded once (a fused multiply-add) from the one above.
        if (bins >= 769)
            EXPECT_FALSE(sameBits(fused, expected));
    }
}

}  // namespace
}  // namespace ORV
