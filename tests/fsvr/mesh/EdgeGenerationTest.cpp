// Clean planar graphs from crossing, touching and overlapping segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/mesh/EdgeGeneration.h"
#include "fsvr/mesh/PlanarGeom.h"

using namespace ORV;

namespace {

// The node1 and node2 of a segment are positions in points.
struct Graph {
    std::vector<acisNode> points;
    std::vector<acisEdge> segments;
};

// The clean graph of the input; segments as sorted point pairs in coordinates.
int32_t Clean(std::vector<acisNode> p, std::vector<acisEdge> s, Graph* out)
{
    // The array records only borrow the vectors. These are by-value parameters, so the caller's
    // tables can't be altered through the pointers.
    const acisNodeArray ip{static_cast<int32_t>(p.size()), p.data()};
    const acisEdgeArray is{static_cast<int32_t>(s.size()), s.data()};
    acisNodeArray op{0, nullptr};
    acisEdgeArray os{0, nullptr};
    const int32_t code = EFEMEdgeGeneration(&ip, &is, &op, &os);
    if (code == 0) {
        // The results are copied out before the arrays are freed below. assign replaces earlier
        // content, so one Graph can serve several calls, and after a failure it keeps what it had.
        out->points.assign(op.elem, op.elem + op.count);
        out->segments.assign(os.elem, os.elem + os.count);
    }
    acisNodeArrayFree(&op);
    acisEdgeArrayFree(&os);
    return code;
}

acisNode N(double x, double y, double v = 0.0)
{
    acisNode n{};
    n.x = x;
    n.y = y;
    n.value = v;
    return n;
}

acisEdge E(int32_t a, int32_t b)
{
    acisEdge e{};
    e.node1 = a;
    e.node2 = b;
    return e;
}

// No two segments of the graph cross or overlap, and none repeats.
void ExpectClean(const Graph& g)
{
    std::set<std::pair<int, int>> seen;
    for (std::size_t j = 0; j < g.segments.size(); ++j) {
        const acisEdge& a = g.segments[j];
        // The ends are put in ascending order first, so 0-1 and 1-0 count as the same segment. A
        // failed insert means a repeat.
        EXPECT_TRUE(seen.insert({std::min(a.node1, a.node2), std::max(a.node1, a.node2)}).second);
        for (std::size_t k = j + 1; k < g.segments.size(); ++k) {
            const acisEdge& b = g.segments[k];
            const Point2D pa{g.points[a.node1].x, g.points[a.node1].y},
                pb{g.points[a.node2].x, g.points[a.node2].y},
                pc{g.points[b.node1].x, g.points[b.node1].y},
                pd{g.points[b.node2].x, g.points[b.node2].y};
            // Clean segments may still share an end point. The crossing test has to return false
            // for such neighbours, which occur in nearly all the graphs checked here.
            EXPECT_FALSE(Point2DSegSegCross(pa, pb, pc, pd)) << j << " " << k;
        }
    }
}

int Degree(const Graph& g, int32_t point)
{
    int d = 0;
    // Counts segment ends, so a segment from the point to itself would add two.
    for (const acisEdge& s : g.segments) d += (s.node1 == point) + (s.node2 == point);
    return d;
}

}  // namespace

TEST(EdgeGeneration, CrossingSegmentsMeetAtOneNewPoint)
{
    Graph g;
    // The diagonals of a 2 x 2 square cross at (1, 1). The four input points keep positions 0 to 3
    // and the crossing becomes point 4. Halfway along, the values are (1 + 3) / 2 = 2 and 5, and
    // the smaller one is kept.
    ASSERT_EQ(Clean({N(0, 0, 1.0), N(2, 2, 3.0), N(0, 2, 5.0), N(2, 0, 5.0)}, {E(0, 1), E(2, 3)}, &g), 0);
    ASSERT_EQ(g.points.size(), 5u);
    EXPECT_EQ(g.segments.size(), 4u);
    EXPECT_NEAR(g.points[4].x, 1.0, 1e-15);
    EXPECT_NEAR(g.points[4].y, 1.0, 1e-15);
    EXPECT_EQ(Degree(g, 4), 4);
    EXPECT_NEAR(g.points[4].value, 2.0, 1e-15);  // the smaller of the two interpolations
    ExpectClean(g);

    // A point already within tolerance of the crossing is reused.
    ASSERT_EQ(Clean({N(0, 0), N(2, 2), N(0, 2), N(2, 0), N(1.000001, 1)}, {E(0, 1), E(2, 3)}, &g), 0);
    // Still five points: the input's own point 4 takes the role of the crossing, so all four
    // halves end there.
    EXPECT_EQ(g.points.size(), 5u);
    EXPECT_EQ(Degree(g, 4), 4);
}

TEST(EdgeGeneration, TouchingAndOverlappingSegments)
{
    struct Case {
        const char* name;
        std::vector<acisNode> points;
        std::vector<acisEdge> segments;
        std::size_t cleanSegments;
    };
    // In the T case the crossbar becomes 0-1 and 1-2, plus the stem. The overlap of 0 to 2 with 1
    // to 3 yields three unit pieces, with the shared middle kept once. The nested case also leaves
    // three. A reversed duplicate and a zero-length segment simply disappear.
    const Case cases[] = {
        {"T-junction splits the crossbar", {N(0, 0), N(2, 0), N(1, 0), N(1, 1)}, {E(0, 1), E(2, 3)}, 3},
        {"overlap end to end", {N(0, 0), N(2, 0), N(1, 0), N(3, 0)}, {E(0, 1), E(2, 3)}, 3},
        {"one inside the other", {N(0, 0), N(3, 0), N(1, 0), N(2, 0)}, {E(0, 1), E(2, 3)}, 3},
        {"duplicate reversed", {N(0, 0), N(1, 1)}, {E(0, 1), E(1, 0)}, 1},
        {"segment from a point to itself", {N(0, 0), N(1, 1)}, {E(0, 1), E(1, 1)}, 1},
    };
    for (const Case& c : cases) {
        Graph g;
        ASSERT_EQ(Clean(c.points, c.segments, &g), 0) << c.name;
        EXPECT_EQ(g.segments.size(), c.cleanSegments) << c.name;
        ExpectClean(g);
    }
}

// Far more crossings than twice the input points: the arrays grow.
TEST(EdgeGeneration, ManyCrossingsGrowTheArrays)
{
    std::vector<acisNode> p;
    std::vector<acisEdge> s;
    // Builds a grid of six horizontal and six vertical lines at half-integer offsets, each
    // reaching from 0 to 7, so every horizontal line crosses every vertical one away from the
    // ends.
    for (int i = 0; i < 6; ++i) {
        p.push_back(N(0, i + 0.5));
        p.push_back(N(7, i + 0.5));
        // Joins the two points just added, which are the last two in the vector.
        s.push_back(E(static_cast<int32_t>(p.size()) - 2, static_cast<int32_t>(p.size()) - 1));
        p.push_back(N(i + 0.5, 0));
        p.push_back(N(i + 0.5, 7));
        s.push_back(E(static_cast<int32_t>(p.size()) - 2, static_cast<int32_t>(p.size()) - 1));
    }
    Graph g;
    ASSERT_EQ(Clean(p, s, &g), 0);
    EXPECT_EQ(g.points.size(), 24u + 36u);  // 36 crossings > 2 x 24
    // Six crossings cut each of the 12 lines into seven pieces, 84 in all.
    EXPECT_EQ(g.segments.size(), 12u * 7u);
    ExpectClean(g);
}

TEST(EdgeGeneration, RefusesSegmentsOutsideThePoints)
{
    struct Case {
        const char* name;
        std::vector<acisEdge> segments;
    };
    // With two points the valid positions are 0 and 1. Each case has one bad end and one good one,
    // so a single bad end is enough for refusal.
    const Case cases[] = {
        {"index past the points", {E(0, 5)}},
        {"one end marked illegal", {E(-1, 1)}},
    };
    for (const Case& c : cases) {
        Graph g;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Clean({N(0, 0), N(1, 1)}, c.segments, &g), FSvrCode::GEOMETRY_ERR) << c.name;
        // Checks only that an error was printed, not its exact wording.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Error:"), std::string::npos);
    }
    std::vector<acisEdge> bad{E(0, 1), E(-1, 2)};
    testing::internal::CaptureStdout();
    // Called directly, the step reports ERROR for a half-marked segment, whereas the complete
    // generation above returns GEOMETRY_ERR.
    EXPECT_EQ(RemoveIllegalSegment(bad), FSvrCode::ERROR);
    testing::internal::GetCapturedStdout();
}
