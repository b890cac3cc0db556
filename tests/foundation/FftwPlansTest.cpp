// The process's FFTW plan table: one plan per kind, length and layout, made only for users and
// destroyed when the last user lets go, also with users in several threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "foundation/fft/FftwPlans.h"

namespace ORV {
namespace {

TEST(FftwPlans, OnePlanPerLengthAndLayoutWhileHeld)
{
    ASSERT_EQ(gFftwPlanUsers(), 0);
    TFftBuffer<double> in;
    TFftBuffer<std::complex<double>> out;
    ASSERT_TRUE(in.Reserve(256) && out.Reserve(129));
    EXPECT_EQ(gFftwPlan(FFTW_KIND_R2C, 256, in.Data(), out.Data()), nullptr);  // for no one
    {
        const TFftwPlanUser user;
        const fftw_plan a = gFftwPlan(FFTW_KIND_R2C, 256, in.Data(), out.Data());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(gFftwPlan(FFTW_KIND_R2C, 256, in.Data(), out.Data()), a);
        EXPECT_NE(gFftwPlan(FFTW_KIND_R2C, 128, in.Data(), out.Data()), a);
        EXPECT_NE(gFftwPlan(FFTW_KIND_FORWARD, 128, out.Data(), out.Data()), nullptr);
        EXPECT_EQ(gFftwPlanCount(), 3u);
        EXPECT_EQ(gFftwPlan(FFTW_KIND_R2C, 0, in.Data(), out.Data()), nullptr);
        {
            const TFftwPlanUser copy(user);
            EXPECT_EQ(gFftwPlanUsers(), 2);
        }
        EXPECT_EQ(gFftwPlanCount(), 3u);  // the first user still holds them
        gFftwPlansHold();
    }
    EXPECT_EQ(gFftwPlanCount(), 3u);
    gFftwPlansDrop();
    EXPECT_EQ(gFftwPlanUsers(), 0);
    EXPECT_EQ(gFftwPlanCount(), 0u);
    // a transform outside any user is its own user: right, and nothing kept after it
    for (int k = 0; k < 256; ++k)
        in[size_t(k)] = std::cos(2.0 * M_PI * 5.0 * k / 256.0);
    ASSERT_TRUE(gFftwR2C(256, in.Data(), out.Data()));
    EXPECT_NEAR(out[5].real(), 128.0, 1e-9);
    EXPECT_EQ(gFftwPlanCount(), 0u);
}

// Threads that come and go, each a user transforming lengths of its own and shared ones: every
// result is right, and the plans are gone when the last one ends.
TEST(FftwPlans, UsersInManyThreads)
{
    ASSERT_EQ(gFftwPlanUsers(), 0);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([w, &wrong] {
            for (int round = 0; round < 40; ++round) {
                const TFftwPlanUser user;
                const int n = round % 2 ? 64 * (1 + w) : 512;
                TFftBuffer<double> x;
                TFftBuffer<std::complex<double>> X;
                if (!x.Reserve(size_t(n)) || !X.Reserve(size_t(n) / 2 + 1)) {
                    ++wrong[size_t(w)];
                    continue;
                }
                const int bin = 1 + (w + round) % 7;
                for (int k = 0; k < n; ++k)
                    x[size_t(k)] = std::sin(2.0 * M_PI * bin * k / n);
                if (!gFftwR2C(n, x.Data(), X.Data()) || std::fabs(X[size_t(bin)].imag() + n / 2.0) > 1e-9 * n)
                    ++wrong[size_t(w)];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int w = 0; w < 8; ++w)
        EXPECT_EQ(wrong[size_t(w)], 0) << w;
    EXPECT_EQ(gFftwPlanUsers(), 0);
    EXPECT_EQ(gFftwPlanCount(), 0u);
}

}  // namespace
}  // namespace ORV
