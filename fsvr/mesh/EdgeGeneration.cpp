/*
 * Cuts segments apart pair by pair until no two cross, overlap or meet inside one another.
 * EFEMEdgeGeneration copies and checks the input, drops segments without extent and repeats, then
 * scans the pairs: a crossing is tried first, then a touch or overlap with the pair in both
 * orders. The helpers edit the shared vectors in place, mark dead segments with -1 and append new
 * pieces, so positions hold until RemoveIllegalSegment compacts the list. A change is therefore
 * followed by that removal and a new scan from the first pair.
 */
#include "fsvr/mesh/EdgeGeneration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/mesh/PlanarGeom.h"

namespace ORV {

namespace {

// Changes after which a graph that keeps changing is refused.
constexpr int kMaxChanges = 20000;
// Largest graph the generation builds.
constexpr std::size_t kMaxItems = 200000;

Point2D at(const std::vector<acisNode>& p, int32_t i) { return {p[i].x, p[i].y}; }

// The segment stays in the vector, so positions held by the caller still name the same segments
// until the removal pass.
void markIllegal(acisEdge& s) { s.node1 = s.node2 = -1; }

bool illegal(const acisEdge& s) { return s.node1 < 0 || s.node2 < 0; }

// j becomes x-y: one end of j replaced when no x-y segment exists, else j is illegal.
void become(int32_t j, int32_t x, int32_t y, std::vector<acisEdge>& segments)
{
    // With a and c the same point at 0, d at 1 and b at 2 on a line, shortening j to a-d finds k
    // already there: j is dropped rather than doubled, and the caller adds only d-b.
    const int32_t found = EFEMFindSegment(x, y, segments);
    if (found == j) return;
    if (found < 0 && x != y) {
        segments[j].node1 = x;
        segments[j].node2 = y;
    } else {
        markIllegal(segments[j]);
    }
}

// Appends x-y unless a segment joining them exists.
void add(int32_t x, int32_t y, std::vector<acisEdge>& segments)
{
    if (x == y || EFEMFindSegment(x, y, segments) >= 0) return;
    acisEdge e{};
    e.node1 = x;
    e.node2 = y;
    e.id = static_cast<int32_t>(segments.size());
    segments.push_back(e);
}

// Point p lies on segment x-y and is not one of its ends: 1, 0, or -1 for a degenerate segment.
int onSegment(int32_t p, int32_t x, int32_t y, const std::vector<acisNode>& points)
{
    // Ends do not count, so two segments that merely share an end are left alone.
    if (p == x || p == y) return 0;
    return Point2DBetween(at(points, x), at(points, y), at(points, p));
}

// Expects p between a and b, so that its distance from a over the length is the fraction
// travelled. A zero length yields the value at a instead of dividing by zero.
double interpolate(const std::vector<acisNode>& points, int32_t a, int32_t b, const Point2D& p)
{
    const double len = Point2DDistance(at(points, a), at(points, b));
    const double f = len > 0.0 ? Point2DDistance(at(points, a), p) / len : 0.0;
    return points[a].value + (points[b].value - points[a].value) * f;
}

}  // namespace

int32_t EFEMFindPoint(double x, double y, const std::vector<acisNode>& points)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (nearlyEqual(points[i].x, x) && nearlyEqual(points[i].y, y)) return static_cast<int32_t>(i);
    return -1;
}

int32_t EFEMFindSegment(int32_t i, int32_t j, const std::vector<acisEdge>& segments)
{
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const acisEdge& s = segments[k];
        if ((s.node1 == i && s.node2 == j) || (s.node1 == j && s.node2 == i))
            return static_cast<int32_t>(k);
    }
    return -1;
}

int EFEMSplitCrossing(int32_t j, int32_t k, std::vector<acisNode>& points,
                      std::vector<acisEdge>& segments)
{
    const int32_t a = segments[j].node1, b = segments[j].node2;
    const int32_t c = segments[k].node1, d = segments[k].node2;
    if (a < 0 || b < 0 || c < 0 || d < 0) return 0;
    const Point2D pa = at(points, a), pb = at(points, b), pc = at(points, c), pd = at(points, d);
    if (!Point2DSegSegCross(pa, pb, pc, pd)) return 0;
    // The crossing (computed also where the segments are too short for the parallel test).
    const double den = pa.x * (pd.y - pc.y) + pb.x * (pc.y - pd.y) + pd.x * (pb.y - pa.y) +
                       pc.x * (pa.y - pb.y);
    // Parallel lines have no single crossing; returning 0 passes the pair on to the touch and
    // overlap tests.
    if (den == 0.0) return 0;
    // s is the fraction of the way from a to b. For a (0,0), b (2,2), c (0,2), d (2,0), den is 8
    // and s is 4 / 8 = 0.5, which puts the crossing at (1,1).
    const double s = (pa.x * (pd.y - pc.y) + pc.x * (pa.y - pd.y) + pd.x * (pc.y - pa.y)) / den;
    const Point2D p = {pa.x + s * (pb.x - pa.x), pa.y + s * (pb.y - pa.y)};
    // An existing point at nearly the same place is reused, which may be an end of either segment.
    int32_t q = EFEMFindPoint(p.x, p.y, points);
    if (q < 0) {
        acisNode n{};
        n.x = p.x;
        n.y = p.y;
        // The two segments can disagree at the crossing, and the smaller value wins: 2 along a-b
        // and 8 along c-d gives 2.
        n.value = std::min(interpolate(points, a, b, p), interpolate(points, c, d, p));
        n.id = static_cast<int32_t>(points.size());
        points.push_back(n);
        q = n.id;
    }
    // Each segment keeps its slot for the piece x-q, and q-y is appended. If q is y, the segment
    // finds itself and stays whole. If q is x, it is marked illegal and then appended whole again
    // below, so nothing is lost.
    for (auto [seg, x, y] : {std::tuple<int32_t, int32_t, int32_t>{j, a, b}, {k, c, d}}) {
        const int32_t found = EFEMFindSegment(x, q, segments);
        if (found < 0 && q != x) {
            segments[seg].node1 = x;
            segments[seg].node2 = q;
        } else if (found != seg) {
            markIllegal(segments[seg]);
        }
        if (q != y && EFEMFindSegment(q, y, segments) < 0) add(q, y, segments);
    }
    return 1;
}

int SegmentIntersectImproperly(int32_t j, int32_t k, std::vector<acisNode>& points,
                               std::vector<acisEdge>& segments)
{
    const int32_t a = segments[j].node1, b = segments[j].node2;
    const int32_t c = segments[k].node1, d = segments[k].node2;
    if (a < 0 || b < 0 || c < 0 || d < 0) return 0;
    // Each flag tells whether that end lies inside the other segment. Two set flags, one from each
    // segment, mean a partial overlap.
    const int tc = onSegment(c, a, b, points), td = onSegment(d, a, b, points);
    const int ta = onSegment(a, c, d, points), tb = onSegment(b, c, d, points);
    if (tc < 0 || td < 0 || ta < 0 || tb < 0) return -1;
    // Partial overlap, here in the order a, c, b, d. With these at 0, 1, 2, 3, j becomes 0-1, k
    // becomes 2-3 and the shared part 1-2 is added. The next three branches do the same for the
    // other orders.
    if (tc && tb) {
        become(j, a, c, segments), become(k, b, d, segments), add(c, b, segments);
    } else if (td && tb) {
        become(j, a, d, segments), become(k, c, b, segments), add(d, b, segments);
    } else if (tc && ta) {
        become(j, c, b, segments), become(k, a, d, segments), add(c, a, segments);
    } else if (td && ta) {
        become(j, d, b, segments), become(k, c, a, segments), add(d, a, segments);
    } else if (td && !tc) {
        // Only one end of k lies inside j, so j is cut there and k keeps its ends.
        become(j, a, d, segments), add(d, b, segments);
    } else if (tc && !td) {
        become(j, a, c, segments), add(c, b, segments);
    } else if (tc && td) {
        // k lies wholly inside j and serves as the middle piece, so only the outer two are made.
        // The order of c and d along j decides which end of j goes with which.
        if (onSegment(c, a, d, points) == 1) {
            become(j, a, c, segments), add(d, b, segments);
        } else if (onSegment(d, a, c, points) == 1) {
            become(j, a, d, segments), add(c, b, segments);
        } else {
            fsvrMessage("Error: Wrong path in SegmentIntersectImproperly!\n");
            return -1;
        }
    } else {
        // Also reached when only ends of j lie on k; the caller's second call, with the pair
        // swapped, resolves that.
        return 0;
    }
    return 1;
}

int32_t RemoveIllegalSegment(std::vector<acisEdge>& segments)
{
    // Filled separately, so the error return leaves the caller's list as it was.
    std::vector<acisEdge> kept;
    kept.reserve(segments.size());
    for (const acisEdge& s : segments) {
        if (s.node1 < 0 && s.node2 < 0) continue;
        if (s.node1 < 0 || s.node2 < 0) {
            fsvrMessage("Error: Inconsistent setting for an illegal edge in ");
            fsvrMessage("RemoveIllegalSegment!\n");
            return FSvrCode::ERROR;
        }
        kept.push_back(s);
    }
    segments.swap(kept);
    return 0;
}

int32_t EFEMEdgeGeneration(const acisNodeArray* inPoints, const acisEdgeArray* inSegments,
                           acisNodeArray* outPoints, acisEdgeArray* outSegments)
{
    if (!inPoints || !inSegments || !outPoints || !outSegments) return FSvrCode::ERROR;
    try {
        // Work is done on copies, and a negative count is read as an empty array.
        std::vector<acisNode> points(inPoints->elem, inPoints->elem + std::max(0, inPoints->count));
        std::vector<acisEdge> segments(inSegments->elem,
                                       inSegments->elem + std::max(0, inSegments->count));
        const int32_t n = static_cast<int32_t>(points.size());
        for (acisNode& p : points) {
            // Cleared so that the output carries no pointer copied from the input records.
            p.next = nullptr;
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                fsvrMessage("Error: Non-finite point in EFEMEdgeGeneration!\n");
                return FSvrCode::GEOMETRY_ERR;
            }
        }
        for (acisEdge& s : segments) {
            s.next = nullptr;
            if (illegal(s) && !(s.node1 < 0 && s.node2 < 0)) {
                fsvrMessage("Error: Inconsistent setting for an illegal edge in EFEMEdgeGeneration!\n");
                return FSvrCode::GEOMETRY_ERR;
            }
            // Must come before the coincidence test, which indexes points with these ends.
            // Negative ends are already excluded here.
            if (!illegal(s) && (s.node1 >= n || s.node2 >= n)) {
                fsvrMessage("Error: Segment names a point outside the input in EFEMEdgeGeneration!\n");
                return FSvrCode::GEOMETRY_ERR;
            }
            // A segment from a point to itself (or a coincident one) has no extent.
            if (!illegal(s) && (s.node1 == s.node2 ||
                                Point2DCoincident(at(points, s.node1), at(points, s.node2))))
                markIllegal(s);
        }
        // A repeated segment (either direction) goes too.
        for (std::size_t k = 0; k < segments.size(); ++k) {
            acisEdge& s = segments[k];
            if (illegal(s)) continue;
            // Only earlier segments are compared, so the first copy survives: of 3-7 and a later
            // 7-3, the second goes.
            for (std::size_t j = 0; j < k; ++j) {
                const acisEdge& t = segments[j];
                if ((t.node1 == s.node1 && t.node2 == s.node2) ||
                    (t.node1 == s.node2 && t.node2 == s.node1)) {
                    markIllegal(s);
                    break;
                }
            }
        }
        int32_t code = RemoveIllegalSegment(segments);
        for (int changes = 0; code == 0; ++changes) {
            bool changed = false;
            for (std::size_t j = 0; j < segments.size() && !changed; ++j) {
                for (std::size_t k = j + 1; k < segments.size() && !changed; ++k) {
                    const int32_t J = static_cast<int32_t>(j), K = static_cast<int32_t>(k);
                    int r = EFEMSplitCrossing(J, K, points, segments);
                    // Runs only when the pair did not cross, since a split has already changed the
                    // ends of both segments.
                    if (r == 0) r = SegmentIntersectImproperly(J, K, points, segments);
                    if (r == 0) r = SegmentIntersectImproperly(K, J, points, segments);
                    if (r < 0) return FSvrCode::GEOMETRY_ERR;
                    // Ends both loops at once, because the removal below shifts the positions they
                    // count through.
                    changed = r > 0;
                }
            }
            if (!changed) break;
            code = RemoveIllegalSegment(segments);
            // Tested only after a change, so a graph that has settled leaves the loop first. The
            // 20001st change is refused.
            if (changes >= kMaxChanges || points.size() > kMaxItems || segments.size() > kMaxItems) {
                fsvrMessage("Error: The edges do not settle in EFEMEdgeGeneration!\n");
                return FSvrCode::GEOMETRY_ERR;
            }
        }
        if (code != 0) return code;
        // At least one record is requested, since malloc may return null for zero bytes and an
        // empty graph would then look like a failed allocation.
        auto* p = static_cast<acisNode*>(std::malloc(std::max<std::size_t>(1, points.size()) * sizeof(acisNode)));
        auto* s = static_cast<acisEdge*>(std::malloc(std::max<std::size_t>(1, segments.size()) * sizeof(acisEdge)));
        // Whichever block was obtained is freed before the throw. The outputs are assigned only
        // after this point, so a failed call leaves them untouched.
        if (!p || !s) {
            std::free(p);
            std::free(s);
            throw std::bad_alloc();
        }
        std::copy(points.begin(), points.end(), p);
        std::copy(segments.begin(), segments.end(), s);
        *outPoints = {static_cast<int32_t>(points.size()), p};
        *outSegments = {static_cast<int32_t>(segments.size()), s};
        return 0;
    } catch (const std::bad_alloc&) {
        fsvrMessage("Error: Cannot allocate memory in EFEMEdgeGeneration!\n");
        return FSvrCode::MEMORY;
    }
}

}  // namespace ORV
