// The mesh estimate of the solver's closed geometry, the sizing of the grading by it, and the
// refusal (naming the layer or conductor) of a cross-section that needs more than the mesher's
// point bound.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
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

double TFSvrFinite::LeastMeshedThickness(const MeshEstimate& est, std::size_t j) const
{
    const std::size_t owner = mConductors.size() + j;
    if (owner >= est.owners.size()) return 0.0;
    const double d = mLayers[j].top - mLayers[j].bottom;
    // The points the rest of the cross-section takes stay (as far as the estimate counted them);
    // the layer's are those its face pieces bring (the estimate may have stopped inside it).
    const double room = kPlainShare * kMeshPointBound - (est.points - est.owners[owner]);
    if (!(room > 0.0)) return 0.0;
    const MeshGeometry g = EstimateGeometry();
    const auto fits = [&](double t) { return fsvrFacePoints(g, g.layers[j], t) <= room; };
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
    double corner = rec->gradeScale;
    rec->gradeScale = 0.0;
    rec->shareDensity = 1.0;
    MeshEstimate est = EstimateMesh(*rec, kMeshCountLimit);
    const double target = kTargetShare * kMeshPointBound;
    if (!est.over && est.points <= kPlainShare * kMeshPointBound) {
        mEstimatedPoints = est.points;
        mLastEstimate = est;
        return 0;
    }
    // Over one plane, each conductor's field returns to the plane within a few of its own sizes
    // however far the row spreads: the open domain follows the conductors, not the row. Between
    // two planes the field beside the conductors falls as exp(-pi x / H): at two domain heights
    // from them it is 2e-3 of its value at their edges, and the sides come in from five heights
    // to two (what a thin layer across the domain takes falls with its width).
    const bool closed = mHasTop && mHasBack;
    if (fresh && !mCompactOpen && (closed || (mHasTop != mHasBack && mConductors.size() > 1))) {
        const double span = ConductorSpan();
        mCompactOpen = true;
        if (closed || ConductorSpan() < span) {
            triIoFree(rec, 1);
            *rec = FSvrTriangulateIo{};
            int32_t code = BuildStackGeometry();
            if (code == 0) code = CloseGeometry();
            if (code == 0) code = FillMesherInput(rec);
            if (code != 0) return code;
            corner = rec->gradeScale;
            rec->gradeScale = 0.0;
            rec->shareDensity = 1.0;
            est = EstimateMesh(*rec, kMeshCountLimit);
        }
        if (!est.over && est.points <= kPlainShare * kMeshPointBound) {
            mEstimatedPoints = est.points;
            mLastEstimate = est;
            return 0;
        }
    }
    // Thin conductors grade their corners by the record's scale; then many conductors share the
    // bound: their grading coarsens (the graded points fall as the density's 2/3 power) until the
    // estimate meets the target, up to kMaxShare.
    if ((est.over || est.points > target) && corner > 0.0) {
        rec->gradeScale = corner;
        est = EstimateMesh(*rec, kMeshCountLimit);
    }
    // The density that brings the graded points of est to the target (from share).
    auto aimed = [this, target](const MeshEstimate& e, double from) {
        double fixed = 0.0;
        for (std::size_t k = mConductors.size(); k < e.owners.size(); ++k) fixed += e.owners[k];
        const double graded = e.points - fixed, room = target - fixed;
        if (room <= 0.0 || graded <= 0.0) return 0.0;
        return std::min(kMaxShare, std::max(1.0, from * std::pow(graded / room, 1.5)));
    };
    double share = 1.0;
    if (est.over && mConductors.size() > 1) {
        // Counted only up to the limit: from the coarsest grading, back towards the target.
        share = kMaxShare;
        rec->shareDensity = share;
        est = EstimateMesh(*rec, kMeshCountLimit);
        const double eased = est.over ? 0.0 : aimed(est, share);
        if (eased > 0.0 && eased < share) {
            share = eased;
            rec->shareDensity = share;
            est = EstimateMesh(*rec, kMeshCountLimit);
        }
    }
    for (int pass = 0; pass < 3 && !est.over && est.points > target && share < kMaxShare; ++pass) {
        const double next = aimed(est, share);
        if (!(next > share)) break;
        share = next;
        rec->shareDensity = share;
        est = EstimateMesh(*rec, kMeshCountLimit);
    }
    mEstimatedPoints = est.points;
    mLastEstimate = est;
    if ((!est.over && est.points <= kRefuseShare * kMeshPointBound) || !mRefuseBeforeMeshing) return 0;
    ReportMeshOwner(est, false);
    return FSvrCode::INVALID_MESH;
}

void TFSvrFinite::ReportMeshOwner(const MeshEstimate& est, bool meshed) const
{
    const std::size_t nc = mConductors.size();
    if (est.owners.size() <= nc) return;
    // A layer when it takes more than all conductors together, else the conductor that takes most.
    const auto conductors = est.owners.begin() + static_cast<std::ptrdiff_t>(nc);
    const auto layer = std::max_element(conductors, est.owners.end());
    const double onConductors = std::accumulate(est.owners.begin(), conductors, 0.0);
    const auto top = nc == 0 || *layer >= onConductors
                         ? layer
                         : std::max_element(est.owners.begin(), conductors);
    const std::size_t who = static_cast<std::size_t>(top - est.owners.begin());
    const int bound = static_cast<int>(FSVR_MESH_STEINER_BOUND);
    const double width = (mPoints[1].x - mPoints[0].x) * mS;
    char total[160];
    if (meshed)
        std::snprintf(total, sizeof total, "the mesh reached the mesher's bound of %d points",
                      bound);
    else
        std::snprintf(total, sizeof total,
                      "the cross-section's mesh would take some %.0f points, more than the "
                      "mesher's bound of %d",
                      est.over ? kMeshCountLimit : est.points, bound);
    if (who >= mConductors.size()) {
        const std::size_t j = who - mConductors.size();
        const FSvrFemLayer& l = mLayers[j];
        // What would mesh: the least thickness, rounded up to two digits; in an open domain also a
        // top plane, between which and the back plane the domain's sides come nearer.
        char change[320] = "";
        const double least = LeastMeshedThickness(est, j) * mS;
        if (least > 0.0) {
            const double step = std::pow(10.0, std::floor(std::log10(least)) - 1.0);
            std::snprintf(change, sizeof change, " It meshes from %g m thick on", std::ceil(least / step) * step);
        }
        if (!(mHasTop && mHasBack)) {
            const char* planes = mHasBack ? "a top plane" : mHasTop ? "a back plane" : "a top and a back plane";
            std::snprintf(change + std::strlen(change), sizeof change - std::strlen(change),
                          "%s %s (the domain's sides then lie %g domain heights from the conductors) "
                          "may let it mesh thinner",
                          least > 0.0 ? "; or" : " Giving the stack", planes, mCompactMarginFactor);
        }
        if (change[0]) std::strncat(change, ".", sizeof change - std::strlen(change) - 1);
        // The stack's own layers follow the air the domain adds below an open bottom.
        const long inStack = static_cast<long>(j) + (mHasBack ? 1 : 0);
        char which[64] = "";
        if (!l.air && inStack >= 1 && inStack <= static_cast<long>(mStackLayers.size()))
            std::snprintf(which, sizeof which, " (the stack's layer %ld from the bottom)", inStack);
        fsvrMessage("Error: %s: the layer of relative permittivity %g from %g m to %g m%s is %g m "
                    "thick across the domain's width of %g m, with interfaces or edges on both "
                    "faces, and takes some %.0f points.%s\n",
                    total, l.er, l.bottom * mS, l.top * mS, which, (l.top - l.bottom) * mS, width,
                    *top, change);
        return;
    }
    const Conductor& c = mConductors[who];
    char reason[320];
    const MeshGap& g = est.gaps[who];
    auto facing = [this](int f, char* text, std::size_t size) {
        if (f == MeshGap::kFacesInterface)
            std::snprintf(text, size, "an interface between layers");
        else if (f < 0 || static_cast<std::size_t>(f) >= mConductors.size())
            std::snprintf(text, size, "%s", mHasTop || mHasBack ? "a plane or the domain's edge"
                                                                : "the domain's edge");
        else
            std::snprintf(text, size, "conductor %d", static_cast<int>(mConductors[f].index) + 1);
    };
    if (est.gapPoints[who] > 0.5 * *top && g.kind != MeshGapKind::None && g.kind != MeshGapKind::Layer) {
        char other[64];
        facing(g.facing, other, sizeof other);
        const char* face = g.kind == MeshGapKind::Below ? "bottom" : g.kind == MeshGapKind::Above ? "top" : "side";
        std::snprintf(reason, sizeof reason,
                      "its %s face is only %g m from %s over %g m, which the mesh must fill with "
                      "triangles no larger than that gap",
                      face, g.d * mS, other, g.length * mS);
    } else if (mConductors.size() > 1) {
        std::snprintf(reason, sizeof reason,
                      "graded to its corners and faces as one of %d conductors, each at the "
                      "coarsest grading the bound allows",
                      static_cast<int>(mConductors.size()));
    } else {
        std::snprintf(reason, sizeof reason,
                      "graded to its corners and faces, %g times as wide as it is thick",
                      c.w / c.t);
    }
    fsvrMessage("Error: %s: conductor %d (width %g m, thickness %g m) takes some %.0f points, "
                "%s.\n",
                total, static_cast<int>(c.index) + 1, c.w, c.t, *top, reason);
}

}  // namespace ORV
