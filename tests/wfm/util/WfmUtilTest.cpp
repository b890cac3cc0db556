// Waveform measurements and interpolation formulas.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/util/TWfmUtil.h"

using namespace ORV;

// The exact comparisons fix the order of the floating-point operations as well as the result, so
// an algebraically equal rewrite of the formula can fail here.
TEST(WfmUtil, LinearInterp)
{
    EXPECT_EQ(15.0, TWfmUtil::LinearInterp(1.5, 1, 10, 2, 20));
    EXPECT_EQ(0.3, TWfmUtil::LinearInterp(1, 1, 0.3, 7, 99));
    // Equal x1 and x2 leave a zero span; the test expects a non-finite result, not a fallback to
    // y1 or y2.
    EXPECT_FALSE(std::isfinite(TWfmUtil::LinearInterp(2, 1, 10, 1, 20)));
    // the product first, then the division: (0.1 * 3) / 0.3 + 0
    EXPECT_EQ((0.1 * 3.0) / 0.3, TWfmUtil::LinearInterp(0.1, 0, 0, 0.3, 3));
    EXPECT_DOUBLE_EQ(2.5, TWfmUtil::BilinearInterp(1, 2, 3, 4, 0, 1, 0, 1, 0.5, 0.5));
    EXPECT_TRUE(TWfmUtil::IsValid(0.0));
    // BIG of either sign stands for a missing result in the measurements below, so IsValid has to
    // reject it just like NaN and infinity.
    EXPECT_FALSE(TWfmUtil::IsValid(TWfmUtil::BIG));
    EXPECT_FALSE(TWfmUtil::IsValid(-TWfmUtil::BIG));
    EXPECT_FALSE(TWfmUtil::IsValid(NAN));
    EXPECT_FALSE(TWfmUtil::IsValid(INFINITY));
}

TEST(WfmUtil, Crossings)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 0, 1};
    TWfmUtil u(x, y, 4);
    struct Case {
        double start;
        double at;
        int dir;
    };
    // The search is strictly after start: from 1.5, itself a crossing, the next one is 2.5, and
    // from 2.5 nothing is left. The 0 in the last row is a filler that is not compared.
    const std::vector<Case> after = {{0, 0.5, TWfmUtil::RISING}, {1, 1.5, TWfmUtil::FALLING},
                                     {1.5, 2.5, TWfmUtil::RISING}, {2.5, 0, TWfmUtil::NONE}};
    for (const Case& c : after) {
        double at = -1;
        EXPECT_EQ(c.dir, u.CrossingAfter(0.5, at, c.start)) << c.start;
        if (c.dir != TWfmUtil::NONE)
            EXPECT_DOUBLE_EQ(c.at, at) << c.start;
    }
    double at = 0;
    EXPECT_EQ(TWfmUtil::FALLING, u.CrossingBefore(0.5, at, 2.0));
    EXPECT_DOUBLE_EQ(1.5, at);
    EXPECT_EQ(3, u.CrossingCount(0.5, 0, 3));
    // The rising crossings are 0.5 and 2.5, so the second is 2.5; counting both directions the
    // second is 1.5. There is no third rising one, which gives BIG.
    EXPECT_DOUBLE_EQ(2.5, u.NthCrossing(0.5, 2, TWfmUtil::RISING, 0));
    EXPECT_DOUBLE_EQ(1.5, u.NthCrossing(0.5, 2, TWfmUtil::EITHER, 0));
    EXPECT_EQ(TWfmUtil::BIG, u.NthCrossing(0.5, 3, TWfmUtil::RISING, 0));
    // a sample on the level crosses at the sample, also on a level segment
    double xl[4] = {0, 1, 2, 3}, yl[4] = {0, 1, 1, 0};
    TWfmUtil l(xl, yl, 4);
    EXPECT_EQ(TWfmUtil::RISING, l.CrossingAfter(1.0, at, 0));
    EXPECT_EQ(1.0, at);
    EXPECT_EQ(TWfmUtil::NONE, l.CrossingAfter(1.0, at, 0.5));  // no non-level segment passed
    EXPECT_EQ(1.0, at);
}

TEST(WfmUtil, ValuesAndWindows)
{
    double x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 0, 1};
    TWfmUtil u(x, y, 4, true);
    EXPECT_EQ(1, u.Ownership());
    // 3.5 lies past the last x of 3: ValueAt answers BIG, and IsAbove answers 2 instead of its 1
    // for "above".
    EXPECT_EQ(TWfmUtil::BIG, u.ValueAt(3.5));
    EXPECT_EQ(2, u.IsAbove(0.5, 3.5));
    EXPECT_DOUBLE_EQ(0.5, u.ValueAt(2.5));
    EXPECT_EQ(1, u.IsAbove(0.4, 2.5));
    EXPECT_DOUBLE_EQ(1.0, u.ValueAt(1.0));
    EXPECT_NEAR(-1.0, u.Slope(1.5), 1e-3);
    EXPECT_EQ(3.0, u.LastX());
    double v, vx;
    ASSERT_TRUE(u.Max(v, vx, 0, 3));
    EXPECT_EQ(1.0, v);
    EXPECT_EQ(1.0, vx);  // first of equal maxima
    ASSERT_TRUE(u.Min(v, vx, 0, 3));
    EXPECT_EQ(2.0, vx);  // last of equal minima
    EXPECT_FALSE(u.Max(v, vx, 3, 3));
    // the average is the trapezoidal area over the span
    EXPECT_DOUBLE_EQ(0.5, u.Average(0, 3));
    EXPECT_EQ(TWfmUtil::BIG, u.Average(3, 3));

    double x3[3] = {0, 1, 2}, y3[3] = {1, 1, 1};
    TWfmUtil flat(x3, y3, 3);
    EXPECT_DOUBLE_EQ(1.0, flat.Rms(0, 2));
    // Average marks an empty window with BIG, Rms with -1.0, which no root mean square can reach.
    EXPECT_EQ(-1.0, flat.Rms(2, 2));
    EXPECT_DOUBLE_EQ(1.0, flat.Average(0, 2));

    double xa[4] = {0, 1, 2, 3}, ya[4] = {0, -1, -1, 0};
    TWfmUtil a(xa, ya, 4);
    // The trapezoids of this dip add up to 0.5 + 1 + 0.5 = 2, yet 1.5 is expected, so a plain
    // trapezoidal sum cannot replace AreaBeyond. The last argument picks the side of the level:
    // false below, true above.
    EXPECT_DOUBLE_EQ(1.5, a.AreaBeyond(0, 3, 0, false));  // samples 1 and 2
    EXPECT_DOUBLE_EQ(0.0, a.AreaBeyond(0, 3, 0, true));
    EXPECT_DOUBLE_EQ(1.0, a.TimeOfArea(1.2, 0, 0));
    // An area that is not reached gives BIG with a minus sign, unlike ValueAt and Average.
    EXPECT_EQ(-TWfmUtil::BIG, a.TimeOfArea(100, 0, 0));

    double buffer[8];
    TWfmUtil b(x, y, 4, true, buffer);
    EXPECT_EQ(2, b.Ownership());
    // The buffer takes the x values first, then the y values: buffer[3] is x[3] and buffer[7] is
    // y[3].
    EXPECT_EQ(3.0, buffer[3]);
    EXPECT_EQ(1.0, buffer[7]);
    // Null arrays make an empty waveform even with a count of 5.
    TWfmUtil empty(nullptr, nullptr, 5);
    EXPECT_EQ(0, empty.CrossingCount(0, 0, 1));
    EXPECT_EQ(TWfmUtil::BIG, empty.ValueAt(0));
}

TEST(WfmUtil, ExtremesAndTheirTies)
{
    // Equal maxima go to the first sample, equal minima to the last; the abs forms alike.
    double x[5] = {0, 1, 2, 3, 4}, y[5] = {-2, 2, -1, -2, 2};
    TWfmUtil u(x, y, 5);
    typedef bool (TWfmUtil::*Extreme)(double&, double&, double, double) const;
    struct Case {
        const char* name;
        Extreme fn;
        double value, at;
    };
    // The abs forms compare magnitudes but return the signed sample: magnitude 2 occurs at 0, 1, 3
    // and 4, the first wins, and the value is -2.
    const std::vector<Case> cases = {
        {"Max", &TWfmUtil::Max, 2, 1},
        {"Min", &TWfmUtil::Min, -2, 3},
        {"MaxAbs", &TWfmUtil::MaxAbs, -2, 0},
        {"MinAbs", &TWfmUtil::MinAbs, -1, 2},
    };
    for (const Case& c : cases) {
        double v = 0, at = 0;
        ASSERT_TRUE((u.*c.fn)(v, at, 0, 4)) << c.name;
        EXPECT_EQ(c.value, v) << c.name;
        EXPECT_EQ(c.at, at) << c.name;
        EXPECT_FALSE((u.*c.fn)(v, at, 4, 4)) << c.name << " on an empty window";
    }
}
