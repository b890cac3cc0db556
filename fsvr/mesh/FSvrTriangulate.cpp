// The mesher entry: the mesher's exit, console text and heap are routed back here, so a mesher
// error becomes a result code, its text goes through fsvrMessage (or its log file) and its heap is
// released.
#include "fsvr/mesh/FSvrTriangulateIo.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/mesh/FSvrTriangleHooks.h"

namespace ORV {

namespace {

// State of the running mesher call.
struct MesherCall {
    std::jmp_buf jump;
    bool armed = false;
    bool allocFailed = false;
    std::FILE* log = nullptr;
    FSvrTriangulateIo* input = nullptr;
    int64_t unsuitableCalls = 0;
    std::unordered_set<void*>* live = nullptr;  // blocks the mesher holds during the call
};

MesherCall gCall;

// Only trivially destructible objects live between setjmp and the mesher's exit.
int runMesher(char* switches, triangulateio* in, triangulateio* out, triangulateio* vorout)
{
    if (setjmp(gCall.jump) != 0) {
        gCall.armed = false;
        return 1;
    }
    gCall.armed = true;
    triangulate(switches, in, out, vorout);
    gCall.armed = false;
    return 0;
}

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

// The mesher's arithmetic must neither overflow nor underflow: coordinates within 1e60 in
// magnitude (its in-circle test takes fourth powers of coordinate differences, which overflow
// beyond some 1e77 and leave a triangulation its point location walks out of) and none (but 0)
// smaller than 1e-30 times the largest: refinement files bad triangles by the exponent of their
// shortest edge, an index that ran past its queue array on inputs spanning some sixty orders of
// magnitude, and segment insertion recursed without end cutting segments 1e57 long.
bool inputScaled(const triangulateio& in)
{
    double largest = 0.0;
    auto scan = [&](const double* v, long n, long stride, auto&& f) {
        for (long i = 0; v && i < n; ++i)
            for (long k = 0; k < 2; ++k) f(std::fabs(v[stride * i + k]));
    };
    auto top = [&](double a) { largest = std::max(largest, a); };
    scan(in.pointlist, in.numberofpoints, 2, top);
    scan(in.holelist, in.numberofholes, 2, top);
    scan(in.regionlist, in.numberofregions, 4, top);
    if (largest > 1e60) return false;
    bool ok = true;
    auto tiny = [&](double a) { ok = ok && (a == 0.0 || a >= largest * 1e-30); };
    scan(in.pointlist, in.numberofpoints, 2, tiny);
    scan(in.holelist, in.numberofholes, 2, tiny);
    scan(in.regionlist, in.numberofregions, 4, tiny);
    return ok;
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

// Nulls every list of rec that the mesher allocated in the failed call.
void dropMesherLists(triangulateio* rec)
{
    if (!rec) return;
    auto drop = [](auto*& p) {
        if (p && gCall.live->count(static_cast<void*>(p))) p = nullptr;
    };
    drop(rec->pointlist);
    drop(rec->pointattributelist);
    drop(rec->pointmarkerlist);
    drop(rec->trianglelist);
    drop(rec->triangleattributelist);
    drop(rec->trianglearealist);
    drop(rec->neighborlist);
    drop(rec->segmentlist);
    drop(rec->segmentmarkerlist);
    drop(rec->holelist);
    drop(rec->regionlist);
    drop(rec->edgelist);
    drop(rec->edgemarkerlist);
    drop(rec->normlist);
}

}  // namespace

const FSvrTriangulateIo* fsvrTriInputRecord() { return gCall.input; }

int64_t fsvrTriUnsuitableCalls() { return gCall.unsuitableCalls; }

int32_t fsvrTriangulate(const char* switches, FSvrTriangulateIo* in, FSvrTriangulateIo* out,
                        FSvrTriangulateIo* vorout, const char* logPath)
{
    // The mesher reads numbers in its switches ("-a0.01") with strtod and prints its log with
    // printf: both in the "C" locale, whatever the host set.
    const TClassicLocale numbers;
    if (!in || !out) {
        fsvrMessage("Error: mesher called without its input or output record.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    if (gCall.armed || gCall.input) {
        fsvrMessage("Error: the mesher is already running.\n");
        return FSvrCode::ERROR;
    }
    // A refused input makes no refinement calls (the count must not be an earlier mesh's).
    gCall.unsuitableCalls = 0;
    if (!switches) switches = "";
    if (std::strlen(switches) >= static_cast<std::size_t>(FSVR_MESH_SWITCH_SIZE)) {
        fsvrMessage("Error: mesh switches longer than %d characters.\n", FSVR_MESH_SWITCH_SIZE - 1);
        return FSvrCode::USAGE_ERR;
    }
    if (!inputFinite(in->io)) {
        fsvrMessage("Error: mesher input holds a missing or non-finite coordinate.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    const bool refines = std::strpbrk(switches, "qau") != nullptr;
    if (!inputScaled(in->io)) {
        fsvrMessage("Error: mesher input coordinates span too many orders of magnitude.\n");
        return FSvrCode::GEOMETRY_ERR;
    }
    Segments segs;
    std::vector<double> holes, regions;
    bool crossing = false;
    try {
        segs = prepareSegments(in->io);
        holes = insideHull(in->io, in->io.holelist, in->io.numberofholes, 2);
        regions = insideHull(in->io, in->io.regionlist, in->io.numberofregions, 4);
        const bool planar = segs.distinct >= 3 && std::strchr(switches, 'p') && !std::strchr(switches, 'r');
        crossing = planar && segmentsCross(in->io, segs.list);
        if (planar && !crossing) splitAtVertices(in->io, segs.repeated, &segs);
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
    const bool withLog = logPath && *logPath;
    char sw[FSVR_MESH_SWITCH_SIZE + 32];
    std::snprintf(sw, sizeof sw, "%s", switches);
    if (refines && !std::strchr(switches, 'S'))
        std::snprintf(sw + std::strlen(sw), sizeof sw - std::strlen(sw), "S%d",
                      static_cast<int>(FSVR_MESH_STEINER_BOUND));
    if (!withLog && !std::strchr(sw, 'Q')) std::strncat(sw, "Q", sizeof sw - std::strlen(sw) - 1);

    if (withLog) {
        gCall.log = std::fopen(logPath, "w");
        if (!gCall.log) {
            fsvrMessage("Error: Cannot open mesh log file in fsvrTriangulate.\n");
            return FSvrCode::FOPEN_ERR;
        }
        std::fprintf(gCall.log, "Triangle switches: %s\n\n", sw);
    }

    static std::unordered_set<void*> live;
    live.clear();
    gCall.live = &live;
    gCall.allocFailed = false;
    gCall.input = in;
    const int pointsIn = in->io.numberofpoints;

    // The mesher reads the prepared segments, holes and regions; the caller's record is put back
    // afterwards (and the output shares the caller's hole and region lists, as it would).
    const triangulateio user = in->io;
    if (segs.changed) {
        in->io.segmentlist = segs.list.data();
        in->io.segmentmarkerlist = segs.markers.data();
        in->io.numberofsegments = static_cast<int>(segs.markers.size());
    }
    in->io.holelist = holes.empty() ? nullptr : holes.data();
    in->io.numberofholes = static_cast<int>(holes.size() / 2);
    in->io.regionlist = regions.empty() ? nullptr : regions.data();
    in->io.numberofregions = static_cast<int>(regions.size() / 4);
    int32_t status = 0;
    const int failed = runMesher(sw, &in->io, &out->io, vorout ? &vorout->io : nullptr);
    in->io = user;
    if (out->io.holelist == holes.data() && !holes.empty()) out->io.holelist = user.holelist;
    if (out->io.regionlist == regions.data() && !regions.empty()) out->io.regionlist = user.regionlist;
    if (failed != 0) {
        dropMesherLists(&out->io);
        if (vorout) dropMesherLists(&vorout->io);
        for (void* block : live) std::free(block);
        triIoFree(out, 0);
        status = gCall.allocFailed ? FSvrCode::MEMORY : FSvrCode::GEOMETRY_ERR;
        fsvrMessage("Error: the mesher stopped on its input (%s).\n",
                    gCall.allocFailed ? "out of memory" : "bad input");
    } else if (refines && out->io.numberofpoints - pointsIn >= FSVR_MESH_STEINER_BOUND / 20 * 19) {
        // (The mesher may drop a few of the points it added, so the bound shows a little below.)
        triIoFree(out, 0);
        status = FSvrCode::INVALID_MESH;
        fsvrMessage("Error: mesh refinement stopped at %d added points.\n",
                    static_cast<int>(FSVR_MESH_STEINER_BOUND));
    }
    live.clear();
    gCall.live = nullptr;
    gCall.input = nullptr;
    if (gCall.log) {
        std::fclose(gCall.log);
        gCall.log = nullptr;
    }
    return status;
}

}  // namespace ORV

using ORV::gCall;

extern "C" {

void fsvrTriangleExit(int)
{
    if (gCall.armed) std::longjmp(gCall.jump, 1);
    std::abort();  // unreachable: the mesher runs only inside fsvrTriangulate
}

int fsvrTrianglePrintf(const char* format, ...)
{
    const ORV::TClassicLocale numbers;
    char text[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return 0;
    if (gCall.log) return std::fputs(text, gCall.log) < 0 ? 0 : n;
    return ORV::fsvrMessage("%s", text);
}

void* fsvrTriangleMalloc(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        gCall.allocFailed = true;
        return nullptr;
    }
    if (gCall.live) {
        try {
            gCall.live->insert(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            gCall.allocFailed = true;
            return nullptr;
        }
    }
    return block;
}

void fsvrTriangleFree(void* block)
{
    if (!block) return;
    if (gCall.live) gCall.live->erase(block);
    std::free(block);
}

// The mesher's user refinement test (compiled with EXTERNAL_TEST, so the link fails without it).
int triunsuitable(double* triorg, double* tridest, double* triapex, double area)
{
    ++gCall.unsuitableCalls;
    return ORV::fsvrTriUnsuitable(triorg, tridest, triapex, area);
}

}  // extern "C"
