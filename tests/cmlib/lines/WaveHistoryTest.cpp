// The wave history ring: brackets and interpolation, the cursor in both directions, pruning to
// what the longest delay needs, and growth keeping every entry.
#include "cmlib/lines/cmWaveHistory.h"
#include "cmlib/util/cmPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ORV;

namespace {

struct THistory {
    cmPool* pool = nullptr;
    cmWaveHistory h{};
    explicit THistory(int n, int capacity = 4)
    {
        cmPoolCreate(4096, &pool);
        cmWaveHistoryInit(&h, n, capacity, &pool);
    }
    ~THistory() { cmPoolFree(pool); }
    // Entry at t with near = value, far = -value in every mode.
    void Push(double t, double value)
    {
        double *nearV = nullptr, *farV = nullptr;
        ASSERT_EQ(0, cmWaveHistoryPush(&h, t, &nearV, &farV));
        for (int i = 0; i < h.n; ++i) {
            nearV[i] = value + i;
            farV[i] = -value - i;
        }
    }
    double Near(int i, double s)
    {
        double a = 0, b = 0;
        cmWaveHistoryAt(&h, i, s, &a, &b);
        EXPECT_EQ(-a, b);
        return a;
    }
};

} // namespace

TEST(WaveHistory, BracketsAndInterpolation)
{
    THistory t(2);
    EXPECT_EQ(0.0, t.Near(0, 1.0));  // empty
    t.Push(0.0, 1.0);
    EXPECT_EQ(1.0, t.Near(0, 5.0));  // one entry
    t.Push(1.0, 3.0);
    t.Push(2.0, 7.0);
    t.Push(4.0, 9.0);
    struct Case {
        double s;
        double value;  // mode 0
    };
    // times 0, 1, 2, 4 with values 1, 3, 7, 9
    const std::vector<Case> cases = {
        {-0.5, 1.0}, {0.0, 1.0}, {0.5, 2.0}, {1.0, 3.0}, {1.5, 5.0}, {3.0, 8.0},
        {4.0, 9.0},  {5.0, 10.0} /* extrapolated from the newest two */, {0.25, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.value, t.Near(0, c.s)) << c.s;
        EXPECT_DOUBLE_EQ(c.value + 1.0, t.Near(1, c.s)) << c.s;
    }
}

TEST(WaveHistory, PruneKeepsTheLowerBracket)
{
    THistory t(1);
    for (int k = 0; k <= 10; ++k)
        t.Push(double(k), double(10 * k));
    cmWaveHistoryPrune(&t.h, 6.5);
    ASSERT_EQ(5, cmWaveHistoryCount(&t.h));  // 6 (below 6.5) .. 10
    EXPECT_EQ(6.0, cmWaveHistoryTime(&t.h, 0));
    EXPECT_DOUBLE_EQ(65.0, t.Near(0, 6.5));
    EXPECT_DOUBLE_EQ(60.0, t.Near(0, 2.0));  // older than every entry: the oldest
    cmWaveHistoryPrune(&t.h, 6.0);
    EXPECT_EQ(5, cmWaveHistoryCount(&t.h));
}

TEST(WaveHistory, GrowthKeepsEntriesAndCursors)
{
    THistory t(3, 2);
    std::vector<double> seen;
    for (int k = 0; k < 200; ++k) {
        t.Push(0.1 * k, double(k));
        if (k > 3)
            seen.push_back(t.Near(2, 0.1 * (k - 2) + 0.05));  // between k-2 and k-1
        if (k % 50 == 49)
            cmWaveHistoryPrune(&t.h, 0.1 * (k - 20));
    }
    for (size_t j = 0; j < seen.size(); ++j)
        EXPECT_NEAR(double(j + 4 - 2) + 0.5 + 2.0, seen[j], 1e-9) << j;
    // back in time after having gone forward
    EXPECT_NEAR(190.5 + 0.0, t.Near(0, 19.05), 1e-9);
    EXPECT_NEAR(185.5, t.Near(0, 18.55), 1e-9);
    EXPECT_NEAR(199.0, t.Near(0, 19.9), 1e-9);
}
