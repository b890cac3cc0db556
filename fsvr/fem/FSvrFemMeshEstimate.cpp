// The mesh estimate of the solver's closed geometry and the sizing of the grading by it: the
// compact domain, coarser corners and a grading shared out over the conductors, and the refusal
// of a cross-section that needs more than the mesher's point bound (FSvrFemMeshReport.cpp names
// what takes the points).
#include <algorithm>
#include <cmath>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

namespace {

// A cross-section estimated within kPlainShare of the bound meshes at the plain grading (the
// estimate runs from 20% under to 24% over the mesh). Beyond it, the sized grading aims at
// kTargetShare; many conductors get a coarser grading, the refinement density raised up to
// kMaxShare (edges up to twice as long), before a cross-section is refused.
constexpr double kPlainShare = 0.9, kTargetShare = 0.7, kMaxShare = 8.0;
// A cross-section estimated up to kRefuseShare of the bound is meshed (ReportMeshOwner names what
// took the points if the mesher stops at its bound); beyond it, it is refused before meshing.
constexpr double kRefuseShare = 1.1;

bool fitsPlain(const MeshEstimate& e) { return !e.over && e.points <= kPlainShare * kMeshPointBound; }

// The plain grading on the record: its corner scale taken off (returned) and no share.
double plainGrading(FSvrTriangulateIo* rec)
{
    const double corner = rec->gradeScale;
    rec->gradeScale = 0.0;
    rec->shareDensity = 1.0;
    return corner;
}

}  // namespace

MeshGeometry TFSvrFinite::EstimateGeometry() const
{
    MeshGeometry g;
    if (mPoints.size() >= 2) {
        g.left = mPoints[0].x;
        g.right = mPoints[1].x;
    }
    g.interfaces = mInterfaces;
    g.tolerance = mTol;
    g.sidesNear = mCompactOpen && mHasTop && mHasBack;
    for (std::size_t k = 0; k + 8 <= mBoxes.size(); k += 8) {
        const double* b = mBoxes.data() + k;
        g.conductors.push_back({std::min(b[0], b[2]), std::max(b[4], b[6]), b[1], b[3], b[0], b[6]});
    }
    for (const FSvrFemLayer& l : mLayers) {
        MeshGeometry::Layer layer{l.bottom, l.top, {}};
        const double thickness = l.top - l.bottom;
        for (const FSvrGeomSegment& s : mSegments) {
            const FSvrGeomPoint& a = mPoints[static_cast<std::size_t>(s.a)];
            const FSvrGeomPoint& b = mPoints[static_cast<std::size_t>(s.b)];
            if (a.y != b.y || (a.y != l.bottom && a.y != l.top)) continue;
            const double inward = a.y == l.bottom ? l.bottom + thickness / 2 : l.top - thickness / 2;
            if (g.Inside((a.x + b.x) / 2, inward)) continue;
            layer.faces.push_back({std::fabs(b.x - a.x), s.a >= mOutlinePoints || s.b >= mOutlinePoints});
        }
        g.layers.push_back(std::move(layer));
    }
    return g;
}

MeshEstimate TFSvrFinite::EstimateMesh(const FSvrTriangulateIo& rec, double limit) const
{
    if (!mGeometryClosed || mLayers.empty() || mPoints.size() < 2) {
        MeshEstimate est;
        est.owners.assign(mConductors.size() + mLayers.size(), 0.0);
        return est;
    }
    const FSvrSettings* st = sFSvrDat ? sFSvrDat->settings : nullptr;
    return fsvrEstimateMesh(EstimateGeometry(), rec, st ? st->refineDensity : 1.0, limit);
}

double TFSvrFinite::LeastMeshedThickness(const MeshEstimate& est, std::size_t j, bool meshed) const
{
    const std::size_t owner = mConductors.size() + j;
    if (owner >= est.owners.size()) return 0.0;
    const double d = mLayers[j].top - mLayers[j].bottom;
    // The points the rest of the cross-section takes stay (as far as the estimate counted them);
    // the layer's are those its face pieces bring (the estimate may have stopped inside it). Where
    // the mesher stopped at its bound although the estimate fit, its face pieces came one halving
    // finer than the estimate's: the layer's points count twice (else the layer's own thickness
    // would seem to fit).
    const double room = kPlainShare * kMeshPointBound - (est.points - est.owners[owner]);
    if (!(room > 0.0)) return 0.0;
    const MeshGeometry g = EstimateGeometry();
    const double perPoint = meshed ? 2.0 : 1.0;
    const auto fits = [&](double t) { return perPoint * fsvrFacePoints(g, g.layers[j], t) <= room; };
    double lo = d, hi = d;
    for (int k = 0; k < 60 && !fits(hi); ++k) hi *= 2.0;
    if (!fits(hi)) return 0.0;
    for (int k = 0; k < 60 && hi > lo * (1.0 + 1e-3); ++k) {
        const double mid = std::sqrt(lo * hi);
        (fits(mid) ? hi : lo) = mid;
    }
    return hi;
}

int32_t TFSvrFinite::SizeMesh(FSvrTriangulateIo* rec, bool fresh)
{
    double corner = plainGrading(rec);
    MeshEstimate est = EstimateMesh(*rec, kMeshCountLimit);
    if (!fitsPlain(est) && fresh) {
        if (int32_t code = CompactDomain(rec, &corner, &est)) return code;
    }
    if (!fitsPlain(est)) est = SharedGrading(rec, corner, est);
    mEstimatedPoints = est.points;
    mLastEstimate = est;
    if ((!est.over && est.points <= kRefuseShare * kMeshPointBound) || !mRefuseBeforeMeshing) return 0;
    ReportMeshOwner(est, false);
    return FSvrCode::INVALID_MESH;
}

int32_t TFSvrFinite::CompactDomain(FSvrTriangulateIo* rec, double* corner, MeshEstimate* est)
{
    // Over one plane, each conductor's field returns to the plane within a few of its own sizes
    // however far the row spreads: the open domain follows the conductors, not the row. Between
    // two planes the field beside the conductors falls as exp(-pi x / H): at two domain heights
    // from them it is 2e-3 of its value at their edges, and the sides come in from five heights
    // to two (what a thin layer across the domain takes falls with its width).
    const bool closed = mHasTop && mHasBack;
    if (mCompactOpen || !(closed || (mHasTop != mHasBack && mConductors.size() > 1))) return 0;
    const double span = ConductorSpan();
    mCompactOpen = true;
    if (!closed && !(ConductorSpan() < span)) return 0;
    triIoFree(rec, 1);
    *rec = FSvrTriangulateIo{};
    int32_t code = BuildStackGeometry();
    if (code == 0) code = CloseGeometry();
    if (code == 0) code = FillMesherInput(rec);
    if (code != 0) return code;
    *corner = plainGrading(rec);
    *est = EstimateMesh(*rec, kMeshCountLimit);
    return 0;
}

MeshEstimate TFSvrFinite::SharedGrading(FSvrTriangulateIo* rec, double corner, MeshEstimate est) const
{
    // Thin conductors grade their corners by the record's scale; then many conductors share the
    // bound: their grading coarsens (the graded points fall as the density's 2/3 power) until the
    // estimate meets the target, up to kMaxShare.
    const double target = kTargetShare * kMeshPointBound;
    if ((est.over || est.points > target) && corner > 0.0) {
        rec->gradeScale = corner;
        est = EstimateMesh(*rec, kMeshCountLimit);
    }
    // The density that brings the graded points of e to the target (from share).
    auto aimed = [this, target](const MeshEstimate& e, double from) {
        double fixed = 0.0;
        for (std::size_t k = mConductors.size(); k < e.owners.size(); ++k) fixed += e.owners[k];
        const double graded = e.points - fixed, room = target - fixed;
        if (room <= 0.0 || graded <= 0.0) return 0.0;
        return std::min(kMaxShare, std::max(1.0, from * std::pow(graded / room, 1.5)));
    };
    auto sharedAt = [this, rec](double share) {
        rec->shareDensity = share;
        return EstimateMesh(*rec, kMeshCountLimit);
    };
    double share = 1.0;
    if (est.over && mConductors.size() > 1) {
        // Counted only up to the limit: from the coarsest grading, back towards the target.
        share = kMaxShare;
        est = sharedAt(share);
        const double eased = est.over ? 0.0 : aimed(est, share);
        if (eased > 0.0 && eased < share) {
            share = eased;
            est = sharedAt(share);
        }
    }
    for (int pass = 0; pass < 3 && !est.over && est.points > target && share < kMaxShare; ++pass) {
        const double next = aimed(est, share);
        if (!(next > share)) break;
        share = next;
        est = sharedAt(share);
    }
    return est;
}

}  // namespace ORV
