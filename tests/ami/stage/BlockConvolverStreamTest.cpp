// The block convolver across changes between blocks: new taps of the same length, a new length,
// and block sizes that change the transform length.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ami/stage/TBlockConvolver.h"
#include "common/RandomVector.h"

namespace ORV {
namespace {

using orvtest::RandomVector;

// The stream convolved block by block with the taps given for each block (the earlier inputs
// apply to the new taps).
std::vector<double> Reference(const std::vector<double>& x, const std::vector<std::size_t>& blocks,
                              const std::vector<std::vector<double>>& taps)
{
    std::vector<double> y(x.size());
    std::size_t at = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<double>& h = taps[b];
        for (std::size_t k = at; k < at + blocks[b]; ++k) {
            long double sum = 0;
            for (std::size_t i = 0; i < h.size() && i <= k; ++i)
                sum += (long double)h[i] * x[k - i];
            y[k] = double(sum);
        }
        at += blocks[b];
    }
    return y;
}

TEST(BlockConvolverStream, ChangesBetweenBlocksTakeEffect)
{
    const std::vector<double> a = RandomVector(300, 1), c = RandomVector(40, 3);
    std::vector<double> b = a;
    b[150] += 1e-9;  // one tap changed a little: the kernel spectrum must be made again
    struct TCase {
        const char* label;
        TBlockConvolver::Method method;
        std::vector<std::size_t> blocks;
        std::vector<std::vector<double>> taps;
    };
    const std::vector<TCase> cases = {
        {"fft, one tap changed", TBlockConvolver::METHOD_FFT, {5000, 5000, 5000}, {a, b, a}},
        {"fft, one tap and blocks of one and two samples", TBlockConvolver::METHOD_FFT,
         {1, 2, 1, 2}, {{0.5}, {0.5}, {-2}, {-2}}},
        {"direct, one tap changed", TBlockConvolver::METHOD_DIRECT, {700, 700, 700}, {a, b, a}},
        {"auto, fewer taps", TBlockConvolver::METHOD_AUTO, {3000, 20, 3000}, {a, c, c}},
        // Blocks of other sizes take other transform lengths: each with its own kernel spectrum.
        {"fft, block sizes alternate", TBlockConvolver::METHOD_FFT,
         {1000, 40000, 1000, 40000, 333, 1000}, {a, a, b, b, a, a}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.label);
        std::size_t total = 0;
        for (std::size_t n : t.blocks)
            total += n;
        const std::vector<double> x = RandomVector(total, 2);
        const std::vector<double> expected = Reference(x, t.blocks, t.taps);
        TBlockConvolver conv;
        conv.SetMethod(t.method);
        std::vector<double> y = x;
        std::size_t at = 0;
        std::vector<int> sizes;
        for (std::size_t i = 0; i < t.blocks.size(); ++i) {
            ASSERT_TRUE(conv.Process(y.data() + at, int(t.blocks[i]), t.taps[i].data(),
                                     int(t.taps[i].size())));
            sizes.push_back(conv.LastFftSize());
            at += t.blocks[i];
        }
        double err = 0;
        for (std::size_t k = 0; k < total; ++k)
            err = std::max(err, std::fabs(y[k] - expected[k]));
        EXPECT_LT(err, 1e-11);
        if (std::string(t.label) == "fft, block sizes alternate")
            EXPECT_NE(sizes[0], sizes[1]);
    }
}

TEST(BlockConvolverStream, MethodFollowsTheCost)
{
    struct TCase {
        std::size_t taps;
        int block;
        TBlockConvolver::Method expected;
    };
    const std::vector<TCase> cases = {
        {8, 65536, TBlockConvolver::METHOD_DIRECT},
        {2000, 65536, TBlockConvolver::METHOD_FFT},
        {2000, 1, TBlockConvolver::METHOD_DIRECT},  // one output: a transform cannot pay
        {1, 2, TBlockConvolver::METHOD_DIRECT},     // a block far shorter than any transform
    };
    for (const auto& c : cases) {
        const std::vector<double> h = RandomVector(c.taps, 4);
        std::vector<double> x = RandomVector(std::size_t(c.block), 5);
        TBlockConvolver conv;
        ASSERT_TRUE(conv.Process(x.data(), c.block, h.data(), int(h.size())));
        EXPECT_EQ(conv.LastMethod(), c.expected) << c.taps << " taps, block " << c.block;
    }
}

}  // namespace
}  // namespace ORV
