// Lookup tables: PWL outside the data and clipping, the interval search from any cached start,
// natural and clamped splines against scipy, and rebuilds into the same slot.

#include <gtest/gtest.h>

#include "SplineReference.h"
#include "cmlib/interp/interpTable.h"

#include <cmath>
#include <random>
#include <vector>

using namespace ORV;

namespace {

// Owns one table slot for a test. ASSERT macros return from the test body on failure, so the
// destructor is what frees the table on every way out. The slot starts null, and after a refused
// build it is freed while still null.
struct TTable {
    interpTable* t = nullptr;
    ~TTable() { interpTableFree(&t); }
};

} // namespace

TEST(InterpTable, PwlOutsideTheDataFollowsTheEndSegmentsOrClips)
{
    const double x[] = {0.0, 1.0, 3.0}, y[] = {0.0, 2.0, 1.0};
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 3, INTERP_PWL, nullptr), 0);
    struct Case {
        double at, value, clipped, slope;
    };
    // Segment slopes are (2 - 0) / 1 = 2 and (1 - 2) / 2 = -0.5. At 5.0 the last segment gives 1 -
    // 0.5 * 2 = 0, while clipping holds the end value 1. The knot at 1.0 takes the slope of the
    // segment to its right, and the last knot that of the segment to its left.
    const Case cases[] = {
        {-1.0, -2.0, 0.0, 2.0}, {0.0, 0.0, 0.0, 2.0},  {0.5, 1.0, 1.0, 2.0}, {1.0, 2.0, 2.0, -0.5},
        {2.0, 1.5, 1.5, -0.5},  {3.0, 1.0, 1.0, -0.5}, {5.0, 0.0, 1.0, -0.5},
    };
    for (int clip : {0, 1}) {
        // Clipping is a plain field read at evaluation, so it can be switched without a rebuild.
        // The slope expectation is the same for both settings.
        tab.t->clip = clip;
        for (const Case& c : cases) {
            EXPECT_DOUBLE_EQ(interpTableValue(tab.t, c.at), clip ? c.clipped : c.value) << c.at;
            EXPECT_DOUBLE_EQ(interpTableSlope(tab.t, c.at), c.slope) << c.at;
        }
    }
}

TEST(InterpTable, LocateFromAnyCachedIntervalAgreesWithAPlainSearch)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(0.01, 1.0);
    std::vector<double> x(37), y(37, 0.0);
    x[0] = -2.0;
    // Steps of at least 0.01 keep x strictly ascending, which a build requires.
    for (size_t i = 1; i < x.size(); ++i)
        x[i] = x[i - 1] + step(rng);
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, x.data(), y.data(), int(x.size()), INTERP_PWL, nullptr), 0);
    const int n = int(x.size());
    // Reference result: 0 below the data, n above it, otherwise the 1-based number of the
    // interval. A knot belongs to the interval on its right, except x[n - 1], which stays in the
    // last interval, n - 1.
    auto plain = [&](double v) {
        if (v < x[0])
            return 0;
        if (v > x[n - 1])
            return n;
        int i = 0;
        // The bound n - 2 stops the scan at the last interval, so v == x[n - 1] yields n - 1 and
        // not n.
        while (i < n - 2 && v >= x[i + 1])
            ++i;
        return i + 1;
    };
    std::uniform_real_distribution<double> where(x[0] - 1.0, x[n - 1] + 1.0);
    std::vector<double> probes = {x[n - 1], x[0], x[1], x[n - 2], x[17]};
    // Every fifth probe is an exact knot. As 5 and 37 share no factor, the 400 such probes reach
    // all 37 knots.
    for (int i = 0; i < 2000; ++i)
        probes.push_back(i % 5 == 0 ? x[size_t(i) % x.size()] : where(rng));
    for (double v : probes)
        for (int start : {0, 1, n / 2, n - 2}) {
            // Set before each call because a lookup moves the cached interval, as the check after
            // the loop shows.
            tab.t->cached = start;
            ASSERT_EQ(interpTableLocate(tab.t, v), plain(v)) << v << " from " << start;
        }
    tab.t->cached = 3;
    EXPECT_EQ(interpTableLocate(tab.t, x[n - 1]), n - 1);
    // The cache counts intervals from 0 and the result from 1, so the last interval is n - 2 here
    // and n - 1 above.
    EXPECT_EQ(tab.t->cached, n - 2);
}

TEST(InterpTable, NaturalSplineMatchesScipyAndHasFlatCurvatureAtBothEnds)
{
    const int n = int(sizeof splineref::kX / sizeof(double));
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, splineref::kX, splineref::kY, n, INTERP_SPLINE, nullptr), 0);
    for (size_t i = 0; i < sizeof splineref::kAt / sizeof(double); ++i) {
        const double at = splineref::kAt[i];
        EXPECT_NEAR(interpTableValue(tab.t, at), splineref::kValue[i], 1e-12) << at;
        EXPECT_NEAR(interpTableSlope(tab.t, at), splineref::kSlope[i], 1e-12) << at;
    }
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(interpTableValue(tab.t, splineref::kX[i]), splineref::kY[i], 1e-14);
    EXPECT_NEAR(interpTableCurvature(tab.t, splineref::kX[0]), 0.0, 1e-12);
    EXPECT_NEAR(interpTableCurvature(tab.t, splineref::kX[n - 1]), 0.0, 1e-12);
}

TEST(InterpTable, ThreePointSplineContinuesAlongItsEndTangents)
{
    const double x[] = {0.0, 1.0, 2.0}, y[] = {0.0, 1.0, 0.0};
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 3, INTERP_SPLINE, nullptr), 0);
    // Natural spline through the points: S(x) = 1.5 x - 0.5 x^3 on [0, 1], mirrored.
    EXPECT_NEAR(interpTableValue(tab.t, 0.5), 0.6875, 1e-15);
    EXPECT_NEAR(interpTableCurvature(tab.t, 0.0), 0.0, 1e-15);
    EXPECT_NEAR(interpTableCurvature(tab.t, 2.0), 0.0, 1e-15);
    // S'(x) = 1.5 - 1.5 x^2 gives 1.5 at x = 0, and by symmetry -1.5 at x = 2. Outside the data
    // the value runs along these tangents: 0 - 1.5 * 1 at x = 3 and 0 + 1.5 * (-2) = -3 at x = -2.
    const double end = interpTableSlope(tab.t, 2.0);
    EXPECT_NEAR(end, -1.5, 1e-15);
    EXPECT_NEAR(interpTableValue(tab.t, 3.0), -1.5, 1e-15);
    EXPECT_NEAR(interpTableSlope(tab.t, 3.0), -1.5, 1e-15);
    EXPECT_NEAR(interpTableValue(tab.t, -2.0), -3.0, 1e-15);
    tab.t->clip = 1;
    EXPECT_EQ(interpTableValue(tab.t, 3.0), 0.0);
    EXPECT_NEAR(interpTableSlope(tab.t, 3.0), -1.5, 1e-15);  // slopes are not clipped
}

TEST(InterpTable, ClampedSplineTakesTheGivenEndSlopes)
{
    const double x[] = {0.0, 0.4, 1.0, 1.7}, y[] = {1.0, 0.0, 0.5, 0.2};
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 4, INTERP_SPLINE, nullptr), 0);
    // End slopes are applied to a spline that is already built, replacing its natural ends.
    ASSERT_EQ(interpTableSetEndSlopes(tab.t, nullptr, 2.0, -3.0), 0);
    EXPECT_NEAR(interpTableSlope(tab.t, 0.0), 2.0, 1e-13);
    EXPECT_NEAR(interpTableSlope(tab.t, 1.7), -3.0, 1e-13);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(interpTableValue(tab.t, x[i]), y[i], 1e-14);
    // A cubic through its own end slopes is reproduced exactly.
    auto cubic = [](double v) { return 0.3 * v * v * v - v * v + 0.5; };
    auto dcubic = [](double v) { return 0.9 * v * v - 2.0 * v; };
    double cy[4];
    for (int i = 0; i < 4; ++i)
        cy[i] = cubic(x[i]);
    ASSERT_EQ(interpTableBuild(&tab.t, x, cy, 4, INTERP_SPLINE, nullptr), 0);  // refit in place
    // The refit needs its own end slopes, 0 and about -0.8. The cubic's second derivative is -2 at
    // x = 0, so a natural spline could not reproduce it.
    ASSERT_EQ(interpTableSetEndSlopes(tab.t, nullptr, dcubic(0.0), dcubic(1.7)), 0);
    for (double v : {0.1, 0.7, 1.3, 1.65})
        EXPECT_NEAR(interpTableValue(tab.t, v), cubic(v), 1e-13) << v;
}

TEST(InterpTable, RebuildKeepsClipOnlyForTheSameKindAndCount)
{
    const double x[] = {0.0, 1.0, 2.0, 3.0}, y[] = {0.0, 1.0, 4.0, 9.0};
    TTable tab;
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 4, INTERP_PWL, nullptr), 0);
    tab.t->clip = 1;
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 4, INTERP_PWL, nullptr), 0);
    EXPECT_EQ(tab.t->clip, 1);
    // Only the count changes, from 4 to 3, and that alone resets clip to 0.
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 3, INTERP_PWL, nullptr), 0);
    EXPECT_EQ(tab.t->clip, 0);
    EXPECT_EQ(tab.t->count, 3);
    ASSERT_EQ(interpTableBuild(&tab.t, x, y, 3, INTERP_SPLINE, nullptr), 0);
    EXPECT_EQ(tab.t->kind, INTERP_SPLINE);
}

TEST(InterpTable, RefusesTablesItCannotFit)
{
    struct Case {
        const char* name;
        std::vector<double> x;
    };
    const Case cases[] = {
        {"one point", {1.0}},
        {"repeated x", {0.0, 1.0, 1.0, 2.0}},
        {"descending", {2.0, 1.0, 0.0}},
        {"NaN", {0.0, std::nan(""), 2.0}},
    };
    for (const Case& c : cases)
        for (int kind : {INTERP_PWL, INTERP_SPLINE}) {
            // The y values are all finite, so a refusal can only come from x or the number of
            // points.
            std::vector<double> y(c.x.size(), 1.0);
            TTable tab;
            EXPECT_NE(interpTableBuild(&tab.t, c.x.data(), y.data(), int(c.x.size()), kind, nullptr), 0)
                << c.name;
            EXPECT_EQ(tab.t, nullptr) << c.name;
        }
}

TEST(InterpTable, IndirectBuildGathersThroughAnySizeOfWorkspace)
{
    std::vector<double> x = {0.0, 0.3, 0.9, 1.4, 2.0}, y = {0.1, 0.4, -0.2, 0.8, 0.0};
    std::vector<double*> xp, yp;
    for (size_t i = 0; i < x.size(); ++i)
        xp.push_back(&x[i]), yp.push_back(&y[i]);
    TTable direct;
    ASSERT_EQ(interpTableBuild(&direct.t, x.data(), y.data(), 5, INTERP_SPLINE, nullptr), 0);
    // No workspace at all, one smaller than the 5 points, one that fits exactly and one with room
    // to spare must all give the same table.
    for (int capacity : {0, 2, 5, 101}) {
        solverWorkspace* ws = nullptr;
        if (capacity)
            solverWorkspaceManage(&ws, capacity, WS_VECTORS);
        TTable tab;
        ASSERT_EQ(interpTableBuildIndirect(&tab.t, xp.data(), yp.data(), 5, INTERP_SPLINE, ws), 0);
        for (double v : {-0.5, 0.0, 0.6, 1.39, 2.0, 2.5})
            EXPECT_DOUBLE_EQ(interpTableValue(tab.t, v), interpTableValue(direct.t, v)) << capacity;
        // For capacity 0 this frees a null workspace. The table is destroyed after it, at the end
        // of the loop body.
        solverWorkspaceManage(&ws, 0, WS_FREE);
        EXPECT_EQ(ws, nullptr);
    }
}
