// The checks and repairs of a mesher input before the mesher runs.
#include "fsvr/mesh/FSvrTriInputGuards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"

namespace ORV {

namespace {

bool finite(const double* values, long count)
{
    if (count <= 0) return true;
    if (!values) return false;
    for (long i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Every coordinate the mesher reads must be finite (it loops or crashes on NaN).
bool inputFinite(const triangulateio& in)
{
    const long np = in.numberofpoints;
    return np >= 0 && finite(in.pointlist, 2 * np) &&
           finite(in.pointattributelist, np * std::max(0, in.numberofpointattributes)) &&
           finite(in.holelist, 2L * in.numberofholes) &&
           finite(in.regionlist, 4L * in.numberofregions);
}

// The mesher's arithmetic must neither overflow nor lose its points: coordinates within 1e60 in
// magnitude (its in-circle test takes fourth powers of coordinate differences, which overflow
// beyond some 1e77 and leave a triangulation its point location walks out of), and no two of its
// points (vertices, holes and region points) closer along either axis than 1e-15 of the extent
// of the vertices (a few steps of a coordinate that large), though not equal, wherever the input
// lies. Finer features are lost: a triangle of 1e-8 in a square of 1e12 came out with a vertex
// made twice (edges of zero length) and refined for minutes; beyond some thirty orders the bad-
// triangle queue, filed by the exponent of the shortest edge, ran past its array, segment
// insertion recursed without end, an input 1e31 wide with edges of 1e-12 refined up to the point
// bound, and subnormal differences broke the exactness of the orientation tests.
bool inputScaled(const triangulateio& in)
{
    std::vector<double> xs, ys;
    double largest = 0.0;
    auto take = [&](const double* v, long n, long stride) {
        for (long i = 0; v && i < n; ++i) {
            xs.push_back(v[stride * i]);
            ys.push_back(v[stride * i + 1]);
            largest = std::max({largest, std::fabs(v[stride * i]), std::fabs(v[stride * i + 1])});
        }
    };
    take(in.pointlist, in.numberofpoints, 2);
    const std::size_t vertices = xs.size();
    take(in.holelist, in.numberofholes, 2);
    take(in.regionlist, in.numberofregions, 4);
    if (largest > 1e60) return false;
    if (vertices == 0) return true;
    const auto xr = std::minmax_element(xs.begin(), xs.begin() + static_cast<long>(vertices));
    const auto yr = std::minmax_element(ys.begin(), ys.begin() + static_cast<long>(vertices));
    const double least = 1e-15 * std::max(*xr.second - *xr.first, *yr.second - *yr.first);
    for (std::vector<double>* axis : {&xs, &ys}) {
        std::sort(axis->begin(), axis->end());
        for (std::size_t k = 1; k < axis->size(); ++k) {
            const double gap = (*axis)[k] - (*axis)[k - 1];
            if (gap > 0.0 && gap < least) return false;
        }
    }
    return true;
}

// The input's segments as the mesher gets them (segments from a vertex to itself left out), and
// whether one names a vertex that is repeated: the mesher drops repeats and then follows a stale
// pointer for such a segment.
struct Segments {
    std::vector<int> list, markers;
    int distinct = 0;  // distinct vertices
    bool changed = false;
    bool namesRepeat = false;
    std::vector<char> repeated;  // per vertex: its coordinates occur more than once
};

Segments prepareSegments(const triangulateio& in)
{
    Segments out;
    const int np = in.numberofpoints;
    std::vector<int> order(static_cast<std::size_t>(np));
    for (int i = 0; i < np; ++i) order[i] = i;
    auto key = [&](int i) { return std::make_pair(in.pointlist[2 * i], in.pointlist[2 * i + 1]); };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    std::vector<char>& repeated = out.repeated;
    repeated.assign(static_cast<std::size_t>(np), 0);
    for (int k = 0; k < np; ++k) {
        if (k > 0 && key(order[k]) == key(order[k - 1])) {
            repeated[order[k]] = repeated[order[k - 1]] = 1;
        } else {
            ++out.distinct;
        }
    }
    const int ns = in.segmentlist ? in.numberofsegments : 0;
    for (int k = 0; k < ns; ++k) {
        const int a = in.segmentlist[2 * k], b = in.segmentlist[2 * k + 1];
        const bool valid = a >= 0 && b >= 0 && a < np && b < np;
        if (valid && a == b) {
            out.changed = true;
            continue;
        }
        if (valid && (repeated[a] || repeated[b])) out.namesRepeat = true;
        out.list.push_back(a);
        out.list.push_back(b);
        out.markers.push_back(in.segmentmarkerlist ? in.segmentmarkerlist[k] : 0);
    }
    return out;
}

long double orient(const double* a, const double* b, const double* c)
{
    return (static_cast<long double>(b[0]) - a[0]) * (static_cast<long double>(c[1]) - a[1]) -
           (static_cast<long double>(b[1]) - a[1]) * (static_cast<long double>(c[0]) - a[0]);
}

// The points (x, y pairs, stride apart) of list that lie strictly inside the convex hull of the
// input points: the mesher ignores the others by design, and locating them can send it through
// freed triangles.
std::vector<double> insideHull(const triangulateio& in, const double* list, int count, int stride)
{
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < in.numberofpoints; ++i) p.emplace_back(in.pointlist[2 * i], in.pointlist[2 * i + 1]);
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    std::vector<double> kept;
    if (p.size() < 3) return kept;
    auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                    const std::pair<double, double>& b) {
        const double oa[2] = {o.first, o.second}, aa[2] = {a.first, a.second}, bb[2] = {b.first, b.second};
        return orient(oa, aa, bb);
    };
    std::vector<std::pair<double, double>> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {  // lower hull
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {  // upper hull
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    hull.resize(k - 1);
    for (int i = 0; list && i < count; ++i) {
        const std::pair<double, double> q{list[stride * i], list[stride * i + 1]};
        bool inside = hull.size() >= 3;
        for (std::size_t e = 0; inside && e < hull.size(); ++e)
            inside = cross(hull[e], hull[(e + 1) % hull.size()], q) > 0;
        if (inside) kept.insert(kept.end(), list + stride * i, list + stride * i + stride);
    }
    return kept;
}

// Two segments cross in their interiors (the mesher's own intersection handling is not safe on
// every input, so such graphs are refused).
bool properCross(const double* pts, const int* s, const int* t)
{
    if (s[0] == t[0] || s[0] == t[1] || s[1] == t[0] || s[1] == t[1]) return false;
    const double *a = pts + 2 * s[0], *b = pts + 2 * s[1], *c = pts + 2 * t[0], *d = pts + 2 * t[1];
    const long double o1 = orient(a, b, c), o2 = orient(a, b, d);
    const long double o3 = orient(c, d, a), o4 = orient(c, d, b);
    return ((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) && ((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0));
}

// A uniform grid over the boxes of the valid segments (both ends named and distinct).
struct SegmentGrid {
    std::vector<int> valid;  // segment numbers
    int cells = 1;
    double x0 = 1e308, x1 = -1e308, y0 = 1e308, y1 = -1e308, wx = 1.0, wy = 1.0;

    SegmentGrid(const triangulateio& in, const std::vector<int>& segs)
    {
        const int np = in.numberofpoints, ns = static_cast<int>(segs.size() / 2);
        for (int k = 0; k < ns; ++k) {
            const int* s = segs.data() + 2 * k;
            if (s[0] < 0 || s[1] < 0 || s[0] >= np || s[1] >= np || s[0] == s[1]) continue;
            valid.push_back(k);
            for (int e : {s[0], s[1]}) {
                x0 = std::min(x0, in.pointlist[2 * e]), x1 = std::max(x1, in.pointlist[2 * e]);
                y0 = std::min(y0, in.pointlist[2 * e + 1]), y1 = std::max(y1, in.pointlist[2 * e + 1]);
            }
        }
        cells = std::max(1, std::min(256, static_cast<int>(std::sqrt(double(valid.size())))));
        wx = (x1 - x0) > 0 ? (x1 - x0) / cells : 1.0;
        wy = (y1 - y0) > 0 ? (y1 - y0) / cells : 1.0;
    }
    int cell(double v, double lo, double w) const
    {
        const double c = std::floor((v - lo) / w);
        return static_cast<int>(std::max(0.0, std::min(double(cells - 1), c)));
    }
    // Calls f(cell number) for every cell the box [xa, xb] x [ya, yb] meets until f returns true;
    // whether one did.
    template <class F>
    bool anyCell(double xa, double ya, double xb, double yb, F f) const
    {
        const int cx0 = cell(std::min(xa, xb), x0, wx), cx1 = cell(std::max(xa, xb), x0, wx);
        const int cy0 = cell(std::min(ya, yb), y0, wy), cy1 = cell(std::max(ya, yb), y0, wy);
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int cy = cy0; cy <= cy1; ++cy)
                if (f(static_cast<std::size_t>(cx) * cells + cy)) return true;
        return false;
    }
};

// Whether any two valid segments cross.
bool segmentsCross(const triangulateio& in, const std::vector<int>& segs)
{
    const SegmentGrid grid(in, segs);
    if (grid.valid.size() < 2) return false;
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(grid.cells) * grid.cells);
    for (int k : grid.valid) {
        const int* s = segs.data() + 2 * k;
        const double *a = in.pointlist + 2 * s[0], *b = in.pointlist + 2 * s[1];
        if (grid.anyCell(a[0], a[1], b[0], b[1], [&](std::size_t c) {
                for (int other : lists[c])
                    if (properCross(in.pointlist, s, segs.data() + 2 * other)) return true;
                lists[c].push_back(k);
                return false;
            }))
            return true;
    }
    return false;
}

// Splits every valid segment at the input vertices lying in its interior (within 1e-12 of its
// length): in conforming mode the mesher splits a segment through a vertex down to coincident
// points, and its quality queue then indexes past its end. A repeated vertex on a segment is
// reported as a segment at a repeated vertex.
void splitAtVertices(const triangulateio& in, const std::vector<char>& repeated, Segments* segs)
{
    const SegmentGrid grid(in, segs->list);
    if (grid.valid.empty()) return;
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(grid.cells) * grid.cells);
    for (int k : grid.valid) {
        const int* s = segs->list.data() + 2 * k;
        const double *a = in.pointlist + 2 * s[0], *b = in.pointlist + 2 * s[1];
        grid.anyCell(a[0], a[1], b[0], b[1], [&](std::size_t c) {
            lists[c].push_back(k);
            return false;
        });
    }
    std::vector<std::vector<std::pair<double, int>>> cuts(segs->markers.size());
    bool any = false;
    for (int v = 0; v < in.numberofpoints; ++v) {
        const double* p = in.pointlist + 2 * v;
        if (p[0] < grid.x0 || p[0] > grid.x1 || p[1] < grid.y0 || p[1] > grid.y1) continue;
        for (int k : lists[static_cast<std::size_t>(grid.cell(p[0], grid.x0, grid.wx)) * grid.cells +
                           grid.cell(p[1], grid.y0, grid.wy)]) {
            const int* s = segs->list.data() + 2 * k;
            if (v == s[0] || v == s[1]) continue;
            const double *a = in.pointlist + 2 * s[0], *b = in.pointlist + 2 * s[1];
            const long double dx = static_cast<long double>(b[0]) - a[0], dy = static_cast<long double>(b[1]) - a[1];
            const long double len2 = dx * dx + dy * dy;
            const long double t = ((p[0] - static_cast<long double>(a[0])) * dx + (p[1] - static_cast<long double>(a[1])) * dy) / len2;
            if (!(t > 0 && t < 1) || std::fabs(orient(a, b, p)) > 1e-12L * len2) continue;
            if ((p[0] == a[0] && p[1] == a[1]) || (p[0] == b[0] && p[1] == b[1])) continue;
            if (repeated[static_cast<std::size_t>(v)]) segs->namesRepeat = true;
            cuts[static_cast<std::size_t>(k)].emplace_back(static_cast<double>(t), v);
            any = true;
        }
    }
    if (!any) return;
    std::vector<int> list, markers;
    for (std::size_t k = 0; k < segs->markers.size(); ++k) {
        std::vector<std::pair<double, int>>& c = cuts[k];
        std::sort(c.begin(), c.end());
        int from = segs->list[2 * k];
        for (const auto& cut : c) {
            list.push_back(from);
            list.push_back(cut.second);
            markers.push_back(segs->markers[k]);
            from = cut.second;
        }
        list.push_back(from);
        list.push_back(segs->list[2 * k + 1]);
        markers.push_back(segs->markers[k]);
    }
    segs->list.swap(list);
    segs->markers.swap(markers);
    segs->changed = true;
}

}  // namespace

int32_t fsvrTriPrepareInput(const triangulateio& in, const char* switches, FSvrTriPrepared* prepared)
{
    if (!inputFinite(in)) {
        fsvrMessage("Error: mesher input holds a missing or non-finite coordinate.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    Segments segs;
    bool crossing = false;
    try {
        if (!inputScaled(in)) {
            fsvrMessage("Error: mesher input coordinates span too many orders of magnitude.\n");
            return FSvrCode::GEOMETRY_ERR;
        }
        segs = prepareSegments(in);
        prepared->holes = insideHull(in, in.holelist, in.numberofholes, 2);
        prepared->regions = insideHull(in, in.regionlist, in.numberofregions, 4);
        const bool planar = segs.distinct >= 3 && std::strchr(switches, 'p') && !std::strchr(switches, 'r');
        crossing = planar && segmentsCross(in, segs.list);
        if (planar && !crossing) splitAtVertices(in, segs.repeated, &segs);
    } catch (const std::bad_alloc&) {
        fsvrMessage("Error:  Out of memory during triangulation.\n");
        return FSvrCode::MEMORY;
    }
    // The mesher recurses without end on fewer than three distinct vertices.
    if (segs.distinct < 3) {
        fsvrMessage("Error: mesher input has fewer than three distinct vertices.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    if (crossing) {
        fsvrMessage("Error: mesher input has segments that cross.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    if (segs.namesRepeat && std::strchr(switches, 'p')) {
        fsvrMessage("Error: mesher input has a segment at a repeated vertex.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    prepared->segmentsChanged = segs.changed;
    prepared->segments.swap(segs.list);
    prepared->markers.swap(segs.markers);
    return 0;
}

}  // namespace ORV
