// The host's bits in samples against the same grid counted in integers: ratios whole and not,
// as a double written directly and as a host forms it from its bit time and sample interval, at
// the first bits and beyond 10^12 samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "foundation/BitGrid.h"

namespace ORV {
namespace {

struct TRatio {
    int64_t num, den;  // samples per bit, num / den
};

int64_t start(int64_t bit, TRatio r)
{
    return (bit * r.num + r.den - 1) / r.den;
}

int64_t before(int64_t sample, TRatio r)
{
    return sample <= 0 ? 0 : ((sample - 1) * r.den) / r.num + 1;
}

TEST(BitGrid, StartsAndCountsAsIntegersGiveThem)
{
    const std::vector<TRatio> ratios = {{1, 1},   {4, 1},   {16, 1},  {32, 1},   {161, 5},
                                        {167, 5}, {3, 2},   {129, 4}, {100, 99}, {99999, 100000}};
    std::mt19937_64 random(11);
    for (TRatio r : ratios) {
        const double exact = double(r.num) / double(r.den);
        const double bitTime = 1e-10;
        // Both ways a host forms the ratio: written as a number, or bit time over the interval.
        for (double ratio : {exact, bitTime / (bitTime / exact)}) {
            SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den) + " as " +
                         std::to_string(ratio));
            const TBitGrid grid(ratio);
            ASSERT_TRUE(grid.Valid());
            for (int64_t b = 0; b < 20000; ++b)
                ASSERT_EQ(grid.BitStart(b), start(b, r)) << b;
            // Far out a double resolves a start to 2e-3 samples: the fractions of these ratios
            // are 0.2 or more.
            for (int64_t far : {int64_t(1) << 40, int64_t(999999999937)}) {
                for (int64_t b = far; r.den <= 5 && b < far + 2000; ++b)
                    ASSERT_EQ(grid.BitStart(b), start(b, r)) << b;
            }
            for (int64_t m = 0; m < 5000; ++m)
                ASSERT_EQ(grid.BitsBefore(m), before(m, r)) << m;
            for (int i = 0; i < 20000; ++i) {
                const int64_t at = int64_t(random() % (int64_t(1) << (r.den <= 5 ? 41 : 30)));
                const int64_t count = int64_t(random() % 200000);
                ASSERT_EQ(grid.BitsStarted(at, count), before(at + count, r) - before(at, r))
                    << at << " " << count;
            }
        }
    }
}

TEST(BitGrid, NoBitOnAGridWithoutARatio)
{
    for (double ratio : {0.0, -32.0, std::nan(""), HUGE_VAL}) {
        const TBitGrid grid(ratio);
        EXPECT_FALSE(grid.Valid());
        EXPECT_EQ(grid.BitsStarted(0, 1000), 0);
        EXPECT_EQ(grid.BitStart(1), std::numeric_limits<int64_t>::max());
    }
    // A block of no samples starts no bit; nor does one beyond the counter's range.
    const TBitGrid grid(32.0);
    EXPECT_EQ(grid.BitsStarted(64, 0), 0);
    EXPECT_EQ(grid.BitsStarted(64, -5), 0);
    EXPECT_EQ(grid.BitStart(int64_t(1) << 62), std::numeric_limits<int64_t>::max());
    EXPECT_GE(grid.BitsStarted(std::numeric_limits<int64_t>::max() - 10, 100), 0);
}

}  // namespace
}  // namespace ORV
