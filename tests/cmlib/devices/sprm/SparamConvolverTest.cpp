// The history convolution of the S-parameter block: direct and partitioned forms against a plain
// sum, over many blocks, for several port counts and tap lengths.
#include "cmlib/devices/sprm/sparamConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace ORV;

// Each case draws random filters, pushes random samples and compares every output with sum over k
// and l of g_ik[l] * x_k[q - l], the sample just pushed being l = 0. The table also fixes what
// METHOD_AUTO picks: direct for 1 tap, partitioned from 1000 taps up.
TEST(SparamConvolver, MatchesThePlainSum)
{
    struct Case {
        int ports, taps;
        TSparamConvolver::EMethod method;
        bool partitioned;
    };
    const Case cases[] = {
        {1, 1, TSparamConvolver::METHOD_AUTO, false},
        {2, 7, TSparamConvolver::METHOD_DIRECT, false},
        {3, 300, TSparamConvolver::METHOD_DIRECT, false},
        {3, 300, TSparamConvolver::METHOD_PARTITIONED, true},
        {1, 1000, TSparamConvolver::METHOD_AUTO, true},
        {3, 1001, TSparamConvolver::METHOD_AUTO, true},
        {2, 4095, TSparamConvolver::METHOD_AUTO, true},
        {2, 4095, TSparamConvolver::METHOD_DIRECT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports, " << c.taps << " taps, method " << c.method);
        // The seed depends on ports and taps but not on the method, so the direct and partitioned
        // cases of 3 ports and 300 taps (seed 24057) run on the same filters and leading samples.
        std::mt19937 gen(unsigned(c.ports * 7919 + c.taps));
        std::normal_distribution<double> g(0.0, 1.0);
        const int n = c.ports, T = c.taps;
        // g_ik = g_ki
        std::vector<std::vector<double>> taps(size_t(n * n));
        for (int i = 0; i < n; ++i)
            for (int k = i; k < n; ++k) {
                std::vector<double> f(static_cast<size_t>(T));
                // &x - f.data() is the tap's index. The envelope falls from 1 to about e^-5 =
                // 0.0067, so the last taps still weigh enough for a lost tail to exceed the
                // tolerance.
                for (double& x : f)
                    x = g(gen) * std::exp(-5.0 * double(&x - f.data()) / T);
                taps[size_t(i * n + k)] = f;
                taps[size_t(k * n + i)] = f;
            }
        TSparamConvolver conv;
        ASSERT_TRUE(conv.Init(n, T, [&](int i, int k) { return taps[size_t(i * n + k)].data(); }, c.method));
        EXPECT_EQ(conv.Partitioned(), c.partitioned);
        // Runs past the full length of the filters and over several blocks, with 17 more pushes on
        // top. The max keeps the margin when the block size is below 1: with 1 tap that gives 1 +
        // 3 + 17 = 21 pushes.
        const int pushes = T + 3 * std::max(conv.BlockSize(), 1) + 17;
        std::vector<std::vector<double>> x(static_cast<size_t>(n));
        std::vector<double> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
        double worst = 0.0;
        for (int q = 0; q < pushes; ++q) {
            for (int k = 0; k < n; ++k) {
                in[size_t(k)] = g(gen);
                x[size_t(k)].push_back(in[size_t(k)]);
            }
            conv.Push(in.data(), out.data());
            for (int i = 0; i < n; ++i) {
                // The error is measured against the sum of the terms' magnitudes, because ref
                // itself can cancel to nearly zero. The condition l <= q treats the inputs before
                // the first push as zero.
                double ref = 0.0, scale = 0.0;
                for (int k = 0; k < n; ++k)
                    for (int l = 0; l < T && l <= q; ++l) {
                        ref += taps[size_t(i * n + k)][size_t(l)] * x[size_t(k)][size_t(q - l)];
                        scale += std::fabs(taps[size_t(i * n + k)][size_t(l)] * x[size_t(k)][size_t(q - l)]);
                    }
                worst = std::max(worst, std::fabs(out[size_t(i)] - ref) / (scale + 1e-300));
            }
        }
        EXPECT_LT(worst, 1e-13);
        // after a reset the history is empty
        conv.Reset();
        // A unit sample on port 0 alone must return tap 0 of each g_i0; any history left over
        // would add to it.
        for (int k = 0; k < n; ++k)
            in[size_t(k)] = k == 0 ? 1.0 : 0.0;
        conv.Push(in.data(), out.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(out[size_t(i)], taps[size_t(i * n)][0], 1e-15);
    }
}

// Channels that sum some of the terms: each port's own pair alone, the others together, and a
// channel of one filter on a port it is not the pair's, against the plain sums, direct and
// partitioned.
TEST(SparamConvolver, ChannelsOfSomeTerms)
{
    for (auto method : {TSparamConvolver::METHOD_DIRECT, TSparamConvolver::METHOD_PARTITIONED}) {
        SCOPED_TRACE(method);
        const int n = 3, T = 700;
        // Seeded anew for each method, so both see the same filters and samples.
        std::mt19937 gen(11);
        std::normal_distribution<double> g(0.0, 1.0);
        std::vector<std::vector<double>> filters;
        // One filter per unordered pair of ports, 6 for 3 ports.
        for (int p = 0; p < n * (n + 1) / 2; ++p) {
            filters.emplace_back(static_cast<size_t>(T));
            for (int l = 0; l < T; ++l)
                filters.back()[size_t(l)] = g(gen) * std::exp(-4.0 * l / T);
        }
        // Bare pointers into filters, taken once all are drawn; filters must stay unchanged while
        // they are in use.
        std::vector<const double*> f;
        for (const auto& x : filters)
            f.push_back(x.data());
        TSparamConvolver::TChannels channels;
        // Output 2 * i is port i's own term and 2 * i + 1 the sum of its others; with the extra
        // channel below that makes 7.
        for (int i = 0; i < n; ++i) {
            channels.push_back({{i, TSparamConvolver::PairIndex(n, i, i)}});
            std::vector<TSparamConvolver::TTerm> others;
            for (int k = 0; k < n; ++k)
                if (k != i)
                    others.push_back({k, TSparamConvolver::PairIndex(n, i, k)});
            channels.push_back(others);
        }
        channels.push_back({{2, 0}});
        TSparamConvolver conv;
        ASSERT_TRUE(conv.InitChannels(n, T, f, channels, method));
        ASSERT_EQ(conv.Channels(), int(channels.size()));
        std::vector<std::vector<double>> x(static_cast<size_t>(n));
        std::vector<double> in(static_cast<size_t>(n)), out(channels.size());
        double worst = 0.0;
        // From push 700 on, the sums span all 700 taps; the second half runs with a full history.
        for (int q = 0; q < 2 * T; ++q) {
            for (int k = 0; k < n; ++k)
                x[size_t(k)].push_back(in[size_t(k)] = g(gen));
            conv.Push(in.data(), out.data());
            for (size_t c = 0; c < channels.size(); ++c) {
                double ref = 0.0, scale = 1e-300;
                // The reference reads the same channel list as the convolver, so this checks the
                // summing and not which filter PairIndex assigns to a pair.
                for (const TSparamConvolver::TTerm& t : channels[c])
                    for (int l = 0; l < T && l <= q; ++l) {
                        const double v = filters[size_t(t.filter)][size_t(l)] * x[size_t(t.port)][size_t(q - l)];
                        ref += v;
                        scale += std::fabs(v);
                    }
                worst = std::max(worst, std::fabs(out[c] - ref) / scale);
            }
        }
        EXPECT_LT(worst, 1e-13);
    }
}
