#include "fsvr/fem/FSvrMeshEstimate.h"

#include <algorithm>
#include <cmath>

#include "fsvr/mesh/FSvrTriSegmentSplit.h"

namespace ORV {

namespace {

// Points per square of edge L where the mesher's triangles are bounded by L, graded by the
// distance to the conductors or in the band, and per square of a gap's width between two
// segments (calibrated on meshes of lone and many traces, open and closed, and thin layers).
constexpr double kPointsGraded = 3.4, kPointsInBand = 2.9, kPointsPerGap = 2.2;
// A layer with segments on both faces: the mesher splits a face segment between the domain's
// sides until its pieces are no longer than the layer's thickness over tan(20 deg) (the quality
// triangles across the layer need no more), halving a piece between two points it placed and
// cutting a piece at a segment's end at a power of two from that end, so its count doubles at
// some thicknesses. A face segment from a side to a conductor is split so only where the sides
// are two domain heights from the conductors; five heights away its pieces follow the thickness,
// about kCutRatio thicknesses long, and the larger count is taken. Each piece brings its point on
// the face and some in the grading out from the face (calibrated on layers 0.05-0.3 um thick
// across 0.1-5 mm, cut by a trace or not).
constexpr double kFaceRatio = 2.7474774194546216, kCutRatio = 1.64, kPointsPerFacePiece = 1.9;

// A region the mesher fills with triangles no longer than its width d, with the points per unit
// area it takes there and the owner they count to.
struct Gap {
    double xl, xr, yb, yt, d;
    std::size_t owner;
    double density;
    MeshGap note;
};

void addGap(std::vector<Gap>* gaps, double xl, double xr, double yb, double yt, double d, std::size_t owner,
            MeshGapKind kind = MeshGapKind::Layer, int facing = MeshGap::kFacesEdge)
{
    MeshGap note;
    note.kind = kind;
    note.facing = facing;
    note.d = d;
    note.length = kind == MeshGapKind::Beside ? yt - yb : xr - xl;
    gaps->push_back({xl, xr, yb, yt, d, owner, kPointsPerGap / (d * d), note});
}

// The layers with segments on both faces (interfaces, or the domain's edge), each a gap of its
// thickness whose points are those its face pieces bring, spread over its area outside the
// conductors.
void layerGaps(const MeshGeometry& g, std::vector<Gap>* gaps)
{
    auto segmentAt = [&g](double y, bool edge) {
        return edge || std::find(g.interfaces.begin(), g.interfaces.end(), y) != g.interfaces.end();
    };
    const std::size_t nc = g.conductors.size();
    for (std::size_t j = 0; j < g.layers.size(); ++j) {
        const MeshGeometry::Layer& l = g.layers[j];
        if (!segmentAt(l.bottom, j == 0) || !segmentAt(l.top, j + 1 == g.layers.size())) continue;
        const double d = l.top - l.bottom;
        addGap(gaps, g.left, g.right, l.bottom, l.top, d, nc + j);
        const double points = fsvrFacePoints(g, l, d);
        double area = (g.right - g.left) * d;
        for (const MeshGeometry::Box& b : g.conductors)
            area -= (b.right - b.left) * std::max(0.0, std::min(b.top, l.top) - std::max(b.bottom, l.bottom));
        if (points > 0.0 && area > 0.0) gaps->back().density = points / area;
    }
}

// The space between each conductor's faces and what faces them: below and above the nearest
// face (an interface, a plane, the domain's edge) or conductor over its span, and on its left the
// nearest conductor beside it, where their heights overlap.
void conductorGaps(const MeshGeometry& g, std::vector<Gap>* gaps)
{
    const double y0 = g.layers.front().bottom, y1 = g.layers.back().top;
    std::vector<double> faces{y0, y1};
    faces.insert(faces.end(), g.interfaces.begin(), g.interfaces.end());
    const std::size_t nb = g.conductors.size();
    for (std::size_t k = 0; k < nb; ++k) {
        const MeshGeometry::Box& b = g.conductors[k];
        const double l = b.left, r = b.right, yb = b.bottom, yt = b.top;
        double below = y0, above = y1;
        int belowBy = MeshGap::kFacesEdge, aboveBy = MeshGap::kFacesEdge;
        for (double f : faces) {
            const int by = f == y0 || f == y1 ? MeshGap::kFacesEdge : MeshGap::kFacesInterface;
            if (f <= yb - g.tolerance && f > below) {
                below = f;
                belowBy = by;
            }
            if (f >= yt + g.tolerance && f < above) {
                above = f;
                aboveBy = by;
            }
        }
        std::size_t left = nb;  // the nearest conductor beside k on its left
        for (std::size_t m = 0; m < nb; ++m) {
            if (m == k) continue;
            const MeshGeometry::Box& o = g.conductors[m];
            if (o.right <= l || o.left >= r) {
                const double nr = left < nb ? g.conductors[left].right : -1e300;
                if (o.right <= l && std::min(yt, o.top) > std::max(yb, o.bottom) && o.right > nr) left = m;
                continue;
            }
            if (o.top <= yb && o.top > below) {
                below = o.top;
                belowBy = static_cast<int>(m);
            }
            if (o.bottom >= yt && o.bottom < above) {
                above = o.bottom;
                aboveBy = static_cast<int>(m);
            }
        }
        if (left < nb) {
            const MeshGeometry::Box& o = g.conductors[left];
            const double lo = std::max(yb, o.bottom), hi = std::min(yt, o.top);
            if (l - o.right > 0.0)
                addGap(gaps, o.right, l, lo, hi, l - o.right, k, MeshGapKind::Beside, static_cast<int>(left));
        }
        if (yb - below > 0.0) addGap(gaps, l, r, below, yb, yb - below, k, MeshGapKind::Below, belowBy);
        if (above - yt > 0.0) addGap(gaps, l, r, yt, above, above - yt, k, MeshGapKind::Above, aboveBy);
    }
}

// The nearest conductor of a point: the owner of the graded points there.
std::size_t nearestConductor(const MeshGeometry& g, double x, double y)
{
    std::size_t best = 0;
    double bd = 1e300;
    for (std::size_t k = 0; k < g.conductors.size(); ++k) {
        const MeshGeometry::Box& b = g.conductors[k];
        const double dx = std::max({b.faceLeft - x, 0.0, x - b.faceRight});
        const double dy = std::max({b.bottom - y, 0.0, y - b.top});
        const double d = dx * dx + dy * dy;
        if (d < bd) {
            bd = d;
            best = k;
        }
    }
    return best;
}

// Counts the points of the cells of a quadtree over the domain, each split until it is no longer
// than the triangles there (the refinement test's bound, or the narrowest gap it meets that is
// narrower), into est, up to limit.
void countCells(const MeshGeometry& g, const FSvrTriangulateIo& rec, double density, double limit,
                std::vector<Gap>& gaps, MeshEstimate* est)
{
    struct Cell {
        double x, y, s;
    };
    const double x0 = g.left, x1 = g.right;
    const double y0 = g.layers.front().bottom, y1 = g.layers.back().top;
    // The domain's columns of cells one domain height wide, taken from the right; held a block at
    // a time (their x made again from the block's first), so that a wide domain costs memory by
    // the block and time only until the count passes the limit.
    constexpr std::size_t kBlock = 1024;
    const double s0 = y1 - y0;
    std::vector<double> blockStarts;
    std::size_t columns = 0;
    for (double x = x0; x < x1; x += s0, ++columns)
        if (columns % kBlock == 0) blockStarts.push_back(x);
    std::vector<Cell> stack;
    const double tiny = 1e-12 * s0;
    for (std::size_t block = blockStarts.size(); block-- > 0 && !est->over;) {
        double x = blockStarts[block];
        for (std::size_t k = block * kBlock; k < columns && k < (block + 1) * kBlock; ++k, x += s0)
            stack.push_back({x, y0, s0});
        while (!stack.empty()) {
            const Cell c = stack.back();
            stack.pop_back();
            const double cr = std::min(c.x + c.s, x1), ct = std::min(c.y + c.s, y1);
            const double cx = (c.x + cr) / 2, cy = (c.y + ct) / 2;
            bool banded = false;
            const double L = std::cbrt(fsvrTriSizeBound(&rec, density, cx, cy, &banded));
            Gap* gap = nullptr;
            for (Gap& gp : gaps) {
                if (c.x >= gp.xr || cr <= gp.xl || c.y >= gp.yt || ct <= gp.yb) continue;
                if (gp.d < L && (!gap || gp.d < gap->d)) gap = &gp;
            }
            if (c.s > (gap ? gap->d : L) && c.s > tiny) {
                const double h = c.s / 2;
                for (const Cell& q : {Cell{c.x, c.y, h}, Cell{c.x + h, c.y, h}, Cell{c.x, c.y + h, h},
                                      Cell{c.x + h, c.y + h, h}})
                    if (q.x < x1 && q.y < y1) stack.push_back(q);
                continue;
            }
            if (g.Inside(cx, cy)) continue;
            const double area = (cr - c.x) * (ct - c.y);
            double inGap = 0.0, gapPoints = 0.0;
            if (gap) {
                inGap = (std::min(cr, gap->xr) - std::max(c.x, gap->xl)) *
                        (std::min(ct, gap->yt) - std::max(c.y, gap->yb));
                gapPoints = gap->density * inGap;
                est->owners[gap->owner] += gapPoints;
                gap->note.points += gapPoints;
            }
            const double graded = (banded ? kPointsInBand : kPointsGraded) * (area - inGap) / (L * L);
            est->owners[nearestConductor(g, cx, cy)] += graded;
            est->points += gapPoints + graded;
            if (est->points > limit) {
                est->over = true;
                break;
            }
        }
    }
}

}  // namespace

bool MeshGeometry::Inside(double x, double y) const
{
    for (const Box& b : conductors)
        if (x > b.left && x < b.right && y > b.bottom && y < b.top) return true;
    return false;
}

double fsvrFacePoints(const MeshGeometry& g, const MeshGeometry::Layer& layer, double d)
{
    double pieces = 0.0;
    for (const MeshGeometry::FaceSegment& f : layer.faces) {
        const double halved = fsvrTriSegmentPieces(f.length, true, true, kFaceRatio * d);
        if (f.toConductor && !g.sidesNear)
            pieces += std::max(halved, f.length / (kCutRatio * d));
        else
            pieces += halved;
    }
    return kPointsPerFacePiece * pieces;
}

MeshEstimate fsvrEstimateMesh(const MeshGeometry& g, const FSvrTriangulateIo& rec, double density,
                              double limit)
{
    MeshEstimate est;
    est.owners.assign(g.conductors.size() + g.layers.size(), 0.0);
    if (g.layers.empty()) return est;
    if (!(g.right > g.left) || !(g.layers.back().top > g.layers.front().bottom)) return est;
    std::vector<Gap> gaps;
    layerGaps(g, &gaps);
    conductorGaps(g, &gaps);
    countCells(g, rec, density, limit, gaps, &est);
    // Each owner's gap that takes most points, and the points of all its gaps.
    est.gaps.assign(est.owners.size(), MeshGap{});
    est.gapPoints.assign(est.owners.size(), 0.0);
    for (const Gap& gp : gaps) {
        est.gapPoints[gp.owner] += gp.note.points;
        if (gp.note.points > est.gaps[gp.owner].points) est.gaps[gp.owner] = gp.note;
    }
    return est;
}

}  // namespace ORV
