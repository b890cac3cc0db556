// The number of points the mesher will place, estimated before meshing from the refinement test's
// size bound and the thin gaps between segments, with the share of the point bound that many
// conductors leave each one; the refusal of a cross-section that needs more than the bound.
#include <algorithm>
#include <cmath>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

namespace {

// Points per square of edge L where the mesher's triangles are bounded by L, graded by the
// distance to the conductors or in the band, and per square of a gap's width between two
// segments (calibrated on meshes of lone and many traces, open and closed, and thin layers).
constexpr double kPointsGraded = 3.4, kPointsInBand = 2.9, kPointsPerGap = 2.2;
// A cross-section estimated within kPlainShare of the bound meshes at the plain grading (the
// estimate runs up to 8% under the mesh). Beyond it, the sized grading aims at kTargetShare; many
// conductors get a coarser grading, the refinement density raised up to kMaxShare (edges up to
// twice as long), before a cross-section is refused.
constexpr double kPlainShare = 0.9, kTargetShare = 0.7, kMaxShare = 8.0;

}  // namespace

TFSvrFinite::MeshEstimate TFSvrFinite::EstimateMesh(const FSvrTriangulateIo& rec, double limit) const
{
    MeshEstimate est;
    est.owners.assign(mConductors.size() + mLayers.size(), 0.0);
    if (!mGeometryClosed || mLayers.empty() || mPoints.size() < 2) return est;
    const FSvrSettings* st = sFSvrDat ? sFSvrDat->settings : nullptr;
    const double density = st ? st->refineDensity : 1.0;
    const double x0 = mPoints[0].x, x1 = mPoints[1].x;
    const double y0 = mLayers.front().bottom, y1 = mLayers.back().top;
    if (!(x1 > x0) || !(y1 > y0)) return est;

    // Gaps: a layer with segments on both faces, and the space between a conductor's face and
    // the segment (interface, plane, edge) or conductor facing it. Inside, triangles are no longer
    // than the gap.
    struct Gap {
        double xl, xr, yb, yt, d;
        std::size_t owner;
    };
    std::vector<Gap> gaps;
    auto addGap = [&gaps](double xl, double xr, double yb, double yt, double d, std::size_t owner) {
        gaps.push_back({xl, xr, yb, yt, d, owner});
    };
    auto segmentAt = [this](double y, bool edge) {
        return edge || std::find(mInterfaces.begin(), mInterfaces.end(), y) != mInterfaces.end();
    };
    const std::size_t nc = mConductors.size();
    for (std::size_t j = 0; j < mLayers.size(); ++j) {
        const FSvrFemLayer& l = mLayers[j];
        if (segmentAt(l.bottom, j == 0) && segmentAt(l.top, j + 1 == mLayers.size()))
            addGap(x0, x1, l.bottom, l.top, l.top - l.bottom, nc + j);
    }
    std::vector<double> faces{y0, y1};
    faces.insert(faces.end(), mInterfaces.begin(), mInterfaces.end());
    const std::size_t nb = mBoxes.size() / 8;
    auto boxX = [this](std::size_t k, double& l, double& r) {
        const double* b = mBoxes.data() + 8 * k;
        l = std::min(b[0], b[2]);
        r = std::max(b[4], b[6]);
    };
    for (std::size_t k = 0; k < nb && k < nc; ++k) {
        const double* b = mBoxes.data() + 8 * k;
        double l, r;
        boxX(k, l, r);
        const double yb = b[1], yt = b[3];
        double below = y0, above = y1;
        for (double f : faces) {
            if (f <= yb - mTol) below = std::max(below, f);
            if (f >= yt + mTol) above = std::min(above, f);
        }
        for (std::size_t m = 0; m < nb; ++m) {
            if (m == k) continue;
            const double* o = mBoxes.data() + 8 * m;
            double ol, orr;
            boxX(m, ol, orr);
            if (orr <= l || ol >= r) {
                // Beside: the gap between facing sides where their heights overlap.
                const double lo = std::max(yb, o[1]), hi = std::min(yt, o[3]);
                if (hi > lo && orr <= l && l - orr > 0.0)
                    addGap(orr, l, lo, hi, l - orr, k);
                continue;
            }
            if (o[3] <= yb) below = std::max(below, o[3]);
            if (o[1] >= yt) above = std::min(above, o[1]);
        }
        if (yb - below > 0.0) addGap(l, r, below, yb, yb - below, k);
        if (above - yt > 0.0) addGap(l, r, yt, above, above - yt, k);
    }

    // The nearest conductor of a point: the owner of the graded points there.
    auto nearest = [this, nb](double x, double y) {
        std::size_t best = 0;
        double bd = 1e300;
        for (std::size_t k = 0; k < nb; ++k) {
            const double* b = mBoxes.data() + 8 * k;
            const double dx = std::max({b[0] - x, 0.0, x - b[6]});
            const double dy = std::max({b[1] - y, 0.0, y - b[3]});
            const double d = dx * dx + dy * dy;
            if (d < bd) {
                bd = d;
                best = k;
            }
        }
        return best;
    };
    auto insideConductor = [this, nb](double x, double y) {
        for (std::size_t k = 0; k < nb; ++k) {
            const double* b = mBoxes.data() + 8 * k;
            if (x > std::min(b[0], b[2]) && x < std::max(b[4], b[6]) && y > b[1] && y < b[3])
                return true;
        }
        return false;
    };

    // Cells of a quadtree over the domain, split until no longer than the triangles there.
    struct Cell {
        double x, y, s;
    };
    std::vector<Cell> stack;
    const double s0 = y1 - y0;
    for (double x = x0; x < x1; x += s0) stack.push_back({x, y0, s0});
    const double tiny = 1e-12 * s0;
    while (!stack.empty()) {
        const Cell c = stack.back();
        stack.pop_back();
        const double cr = std::min(c.x + c.s, x1), ct = std::min(c.y + c.s, y1);
        const double cx = (c.x + cr) / 2, cy = (c.y + ct) / 2;
        bool banded = false;
        const double L = std::cbrt(fsvrTriSizeBound(&rec, density, cx, cy, &banded));
        const Gap* gap = nullptr;
        for (const Gap& g : gaps) {
            if (c.x >= g.xr || cr <= g.xl || c.y >= g.yt || ct <= g.yb) continue;
            if (g.d < L && (!gap || g.d < gap->d)) gap = &g;
        }
        if (c.s > (gap ? gap->d : L) && c.s > tiny) {
            const double h = c.s / 2;
            for (const Cell& q : {Cell{c.x, c.y, h}, Cell{c.x + h, c.y, h}, Cell{c.x, c.y + h, h},
                                  Cell{c.x + h, c.y + h, h}})
                if (q.x < x1 && q.y < y1) stack.push_back(q);
            continue;
        }
        if (insideConductor(cx, cy)) continue;
        const double area = (cr - c.x) * (ct - c.y);
        double inGap = 0.0, gapPoints = 0.0;
        if (gap) {
            inGap = (std::min(cr, gap->xr) - std::max(c.x, gap->xl)) *
                    (std::min(ct, gap->yt) - std::max(c.y, gap->yb));
            gapPoints = kPointsPerGap * inGap / (gap->d * gap->d);
            est.owners[gap->owner] += gapPoints;
        }
        const double graded = (banded ? kPointsInBand : kPointsGraded) * (area - inGap) / (L * L);
        est.owners[nearest(cx, cy)] += graded;
        est.points += gapPoints + graded;
        if (est.points > limit) {
            est.over = true;
            break;
        }
    }
    return est;
}

int32_t TFSvrFinite::SizeMesh(FSvrTriangulateIo* rec, bool fresh)
{
    const double bound = 0.95 * FSVR_MESH_STEINER_BOUND;
    double corner = rec->gradeScale;
    rec->gradeScale = 0.0;
    rec->shareDensity = 1.0;
    MeshEstimate est = EstimateMesh(*rec, 4.0 * bound);
    const double target = kTargetShare * bound;
    if (!est.over && est.points <= kPlainShare * bound) {
        mEstimatedPoints = est.points;
        return 0;
    }
    // Over one plane, each conductor's field returns to the plane within a few of its own sizes
    // however far the row spreads: the open domain follows the conductors, not the row.
    if (fresh && !mCompactOpen && mHasTop != mHasBack && mConductors.size() > 1) {
        const double span = ConductorSpan();
        mCompactOpen = true;
        if (ConductorSpan() < span) {
            triIoFree(rec, 1);
            *rec = FSvrTriangulateIo{};
            int32_t code = BuildStackGeometry();
            if (code == 0) code = CloseGeometry();
            if (code == 0) code = FillMesherInput(rec);
            if (code != 0) return code;
            corner = rec->gradeScale;
            rec->gradeScale = 0.0;
            rec->shareDensity = 1.0;
            est = EstimateMesh(*rec, 4.0 * bound);
        }
        if (!est.over && est.points <= kPlainShare * bound) {
            mEstimatedPoints = est.points;
            return 0;
        }
    }
    // Thin conductors grade their corners by the record's scale; then many conductors share the
    // bound: their grading coarsens (the graded points fall as the density's 2/3 power) until the
    // estimate meets the target, up to kMaxShare.
    if ((est.over || est.points > target) && corner > 0.0) {
        rec->gradeScale = corner;
        est = EstimateMesh(*rec, 4.0 * bound);
    }
    double share = 1.0;
    for (int pass = 0; pass < 3 && !est.over && est.points > target; ++pass) {
        double fixed = 0.0;
        for (std::size_t k = mConductors.size(); k < est.owners.size(); ++k) fixed += est.owners[k];
        const double graded = est.points - fixed;
        const double room = target - fixed;
        if (room <= 0.0 || graded <= 0.0) break;
        share = std::min(kMaxShare, share * std::pow(graded / room, 1.5));
        rec->shareDensity = share;
        est = EstimateMesh(*rec, 4.0 * bound);
        if (share >= kMaxShare) break;
    }
    mEstimatedPoints = est.points;
    if (!est.over && est.points <= bound) return 0;

    // Refused: name what takes the largest share of the points.
    const auto top = std::max_element(est.owners.begin(), est.owners.end());
    const std::size_t who = static_cast<std::size_t>(top - est.owners.begin());
    const double width = (mPoints[1].x - mPoints[0].x) * mS;
    if (who >= mConductors.size()) {
        const FSvrFemLayer& l = mLayers[who - mConductors.size()];
        fsvrMessage("Error: the layer from %g m to %g m is %g m thick across the domain's width of "
                    "%g m, with interfaces or edges on both faces: its mesh would take some %.0f "
                    "points, more than the mesher's bound of %d.\n",
                    l.bottom * mS, l.top * mS, (l.top - l.bottom) * mS, width, *top,
                    static_cast<int>(FSVR_MESH_STEINER_BOUND));
    } else {
        const Conductor& c = mConductors[who];
        fsvrMessage("Error: the cross-section's mesh would take some %.0f points, more than the "
                    "mesher's bound of %d: conductor %d (width %g m, thickness %g m) takes some "
                    "%.0f of them, %s.\n",
                    est.over ? 4.0 * bound : est.points,
                    static_cast<int>(FSVR_MESH_STEINER_BOUND), static_cast<int>(c.index) + 1, c.w,
                    c.t, *top,
                    mConductors.size() > 1 ? "each of its many conductors graded to its corners"
                                           : "graded to its corners and its gaps");
    }
    return FSvrCode::INVALID_MESH;
}

}  // namespace ORV
