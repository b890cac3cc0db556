// Tolerant comparison, line readers, point arrays and lists, predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/mesh/PlanarGeom.h"

using namespace ORV;

TEST(PlanarGeom, NearlyEqualUsesAbsoluteAndRelativeTolerance)
{
    struct Case {
        double a, b;
        bool equal, loose;
    };
    // The rows separate the two tolerances. 0 and 2e-5 differ by too much in absolute terms, while
    // -3 and -3.00002 have the same gap but pass, since it is only about 7e-6 of their size.
    const Case cases[] = {
        {1e-8, -1e-8, true, true},
        {1.0, 1.0001, false, false},
        {0.0, 1e-6, true, true},
        {1.0, 1.00001, true, true},
        {0.0, 2e-5, false, false},
        {1e-6, 3e-6, false, true},  // both below 1e-5: only the loose form calls them equal
        {-3.0, -3.00002, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearlyEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(nearlyEqualLoose(c.a, c.b), c.loose) << c.a << " " << c.b;
    }
}

TEST(PlanarGeom, LineReadersKeepEveryByteAndSkipCommentLines)
{
    // The byte 0xff becomes -1 in a signed char, the usual value of EOF, so a reader that narrows
    // too early would stop there. The literal is split after \xff because the b would otherwise be
    // read as another hex digit.
    const std::string text = std::string("a\xff" "b\r\n") + "# one\n" + "  #two\n" + "\n" +
                             std::string(300, 'x') + "\nlast";
    // The stream reads straight from the string's storage, so text must stay unchanged until
    // fclose. Mode "r" never writes, which makes the const_cast harmless.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(f, nullptr);
    char buf[256];
    // Three bytes remain, a, 0xff and b: the carriage return is dropped along with the newline.
    EXPECT_EQ(readLine(f, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "a\xff" "b");
    EXPECT_EQ(skipCommentLines(f), 0);
    EXPECT_EQ(readLine(f, buf, sizeof buf), 0);  // the empty line, after both comment lines
    EXPECT_EQ(readDataLine(f, buf, sizeof buf), 255);  // cut to the buffer, the rest dropped
    // The last line has no newline and is still delivered whole. Only the read after it gives -1,
    // which keeps the end of the file distinct from an empty line's 0.
    EXPECT_EQ(readDataLine(f, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf), "last");
    EXPECT_EQ(readDataLine(f, buf, sizeof buf), -1);
    std::fclose(f);
}

TEST(PlanarGeom, RandomPointsRepeatAndStayInTheirBox)
{
    Point2DArray a{0, nullptr}, b{0, nullptr};
    // The arguments are the count, the x range and the y range. Each call starts the generator
    // afresh, so a and b receive the same points.
    ASSERT_EQ(Point2DArrayRandom(500, -2.0, 3.0, 10.0, 11.0, &a), 0);
    ASSERT_EQ(Point2DArrayRandom(500, -2.0, 3.0, 10.0, 11.0, &b), 0);
    // The classic 15-bit generator seeded with 1 draws 16838 then 5758.
    EXPECT_DOUBLE_EQ(a.elem[0].x, 16838.0 * 5.0 / 32767.0 - 2.0);
    // Each point takes its x from the first draw and its y from the second, scaled by 32767 onto
    // the range: x = 16838 * 5 / 32767 - 2, about 0.569, and y = 5758 / 32767 + 10, about 10.176.
    EXPECT_DOUBLE_EQ(a.elem[0].y, 5758.0 / 32767.0 + 10.0);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(a.elem[i].x, b.elem[i].x);
        EXPECT_GE(a.elem[i].x, -2.0);
        // The bounds are inclusive, since a draw of 32767 lands exactly on the upper end and a
        // draw of 0 on the lower.
        EXPECT_LE(a.elem[i].x, 3.0);
        EXPECT_GE(a.elem[i].y, 10.0);
        EXPECT_LE(a.elem[i].y, 11.0);
    }
    Point2DArray merged{0, nullptr};
    ASSERT_EQ(Point2DArrayMerge(&a, &b, &merged), 0);
    EXPECT_EQ(merged.count, 1000);
    testing::internal::CaptureStdout();
    // 1000 points do not fit the 500 places offered, so the copy is refused. The rotation check
    // below relies on a still holding its own first point.
    EXPECT_EQ(Point2DArrayCopy(&merged, &a, a.count), FSvrCode::ERROR);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Point2DArrayCopy"), std::string::npos);
    Point2DArrayRotate(&a, M_PI / 2);
    // A quarter turn takes (x, y) to (-y, x). The unturned twin b supplies the expected value, and
    // the tolerance covers the cosine of M_PI / 2 not being exactly zero.
    EXPECT_NEAR(a.elem[0].x, -b.elem[0].y, 1e-12);
    Point2DArrayRelease(&a);
    Point2DArrayRelease(&b);
    Point2DArrayRelease(&merged);
}

TEST(PlanarGeom, PointListCountsItsNodes)
{
    Point2DList list;
    Point2DListInit(&list);
    ASSERT_EQ(Point2DListInsert({1, 1}, &list), 0);
    ASSERT_EQ(Point2DListInsert({2, 2}, &list), 0);
    // Removal matches points with a tolerance: a difference of 1e-6 still finds (1, 1). A point
    // that matches nothing, as (5, 5) below, leaves the list and its count alone.
    Point2DListRemove({1.000001, 1}, &list);
    EXPECT_EQ(list.count, 1);
    Point2DListRemove({5, 5}, &list);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(Point2DListRelease(&list), 0);
    // The released list takes a new point without another Point2DListInit.
    Point2DListInsert({3, 3}, &list);
    // The count is falsified on purpose: one node is linked but four are claimed, which the
    // release must notice.
    list.count = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Point2DListRelease(&list), FSvrCode::ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Wrong number of list elements in Point2DListRelease!\n");
}

TEST(PlanarGeom, PredicatesAndMeasures)
{
    const Point2D o{0, 0}, e{1, 0};
    // A point 1e-6 past the end still counts as between, while 0.1 past it, or 0.1 off the line,
    // does not.
    EXPECT_EQ(Point2DBetween(o, e, {1.000001, 0}), 1);
    EXPECT_EQ(Point2DBetween(o, e, {1.1, 0}), 0);
    EXPECT_EQ(Point2DBetween(o, e, {0.5, 0.1}), 0);
    testing::internal::CaptureStdout();
    // The result has three values, so a caller that tests it as a plain truth value would take the
    // error -1 for a yes.
    EXPECT_EQ(Point2DBetween(o, {0, 1e-7}, {0, 0}), -1);  // overlapping ends: an error, no exit
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Points overlap in Point2DBetween!\n");
    EXPECT_TRUE(Point2DSegSegCross(o, {1, 1}, {0, 1}, {1, 0}));
    // A shared end point is no crossing but is an intersection, so the two predicates cannot stand
    // in for each other.
    EXPECT_FALSE(Point2DSegSegCross(o, e, {1, 0}, {2, 1}));
    EXPECT_TRUE(Point2DSegSegIntersect(o, e, {1, 0}, {2, 1}));
    // Touching at an end: not an inner crossing, but the point is written.
    Point2D p{-9, -9};
    EXPECT_EQ(Point2DSegSegIntersection(o, e, {1, 0}, {1, 1}, &p), 0);
    EXPECT_NEAR(p.x, 1.0, 1e-15);
    EXPECT_NEAR(p.y, 0.0, 1e-15);
    p = {-9, -9};
    EXPECT_EQ(Point2DSegSegIntersection(o, e, {0, 1}, {1, 1}, &p), 0);  // parallel
    // The preset -9 survives, so for parallel segments the point is not written. The return value
    // is 0 here and in the touching case alike and cannot tell them apart.
    EXPECT_EQ(p.x, -9);
    Point2D c;
    // In a right triangle the centre is the middle of the longest side, here (1, 1), at distance
    // sqrt(2) from the corners.
    EXPECT_NEAR(Point2DCircumcircle(o, {2, 0}, {0, 2}, &c), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(c.x, 1.0, 1e-15);
    EXPECT_NEAR(Point2DMinAngle(o, {1, 0}, {0.5, std::sqrt(3.0) / 2}), M_PI / 3, 1e-12);
    EXPECT_NEAR(Point2DMinAngle(o, {1, 0}, {0, 1}), M_PI / 4, 1e-12);
    // Two corners only 1e-6 apart count as one, and the answer is exactly 0 instead of the tiny
    // true angle.
    EXPECT_EQ(Point2DMinAngle(o, {1e-6, 0}, {0, 1}), 0.0);
    EXPECT_NEAR(Point2DShortestEdge(o, {3, 0}, {0, 4}), 3.0, 1e-15);
    EXPECT_TRUE(xorBool(0, 5));
    // The operands are compared as truth values: 2 and 5 are both true, although their bitwise xor
    // is 7.
    EXPECT_FALSE(xorBool(2, 5));
}

TEST(PlanarGeom, AdjustMovesAnEndOntoTheOtherSegment)
{
    // The end c lies 3e-6 above the segment a-b, near enough to be pulled onto it: its y becomes
    // exactly 0 and its x stays. The printed "p3=" refers to c, the third argument.
    Point2D a{0, 0}, b{2, 0}, c{1, 3e-6}, d{1, 2};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Point2DAdjustSegSegIntersection(&a, &b, &c, &d), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.x, 1.0);
    EXPECT_NE(out.find("p3="), std::string::npos);
    Point2D e{0, 1}, f{2, 1};
    testing::internal::CaptureStdout();
    // These segments are parallel and one unit apart, so there is nothing to adjust and the call
    // fails instead of moving an end.
    EXPECT_EQ(Point2DAdjustSegSegIntersection(&a, &b, &e, &f), FSvrCode::GEOMETRY_ERR);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("paralell"), std::string::npos);
}
