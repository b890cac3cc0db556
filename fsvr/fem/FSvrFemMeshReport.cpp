// The line that names what takes most of a mesh estimate's points, when a cross-section is refused
// before meshing or the mesher stopped at its bound: the layer, with the thickness or the planes
// that would let it mesh, or the conductor and why it takes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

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
    char total[160];
    if (meshed)
        std::snprintf(total, sizeof total, "the mesh reached the mesher's bound of %d points",
                      bound);
    else
        std::snprintf(total, sizeof total,
                      "the cross-section's mesh would take some %.0f points, more than the "
                      "mesher's bound of %d",
                      est.over ? kMeshCountLimit : est.points, bound);
    if (who >= nc)
        ReportLayerOwner(est, who - nc, meshed, total, *top);
    else
        ReportConductorOwner(est, who, total, *top);
}

void TFSvrFinite::ReportLayerOwner(const MeshEstimate& est, std::size_t j, bool meshed, const char* total,
                                   double points) const
{
    const FSvrFemLayer& l = mLayers[j];
    const double width = (mPoints[1].x - mPoints[0].x) * mS;
    // The layer and what would mesh come first, so that a report cut short (a device's fatal
    // line) keeps them: the least thickness, rounded up to two digits; in an open domain also
    // the planes it lacks, between which the domain's sides come nearer. The counts follow.
    const double least = LeastMeshedThickness(est, j, meshed) * mS;
    const bool open = !(mHasTop && mHasBack);
    const char* planes = mHasBack ? "a top plane" : mHasTop ? "a back plane" : "a top and a back plane";
    char change[200] = ".";
    if (least > 0.0) {
        const double step = std::pow(10.0, std::floor(std::log10(least)) - 1.0);
        std::snprintf(change, sizeof change, " is too thin to mesh: it meshes from %g m thick on%s%s%s.",
                      std::ceil(least / step) * step, open ? "; " : "", open ? planes : "",
                      open ? " may let it mesh thinner" : "");
    } else if (open) {
        std::snprintf(change, sizeof change, " takes too many points to mesh: %s may let it mesh.", planes);
    } else {
        std::snprintf(change, sizeof change, " takes too many points to mesh.");
    }
    char sides[120] = "";
    if (open)
        std::snprintf(sides, sizeof sides, " (with %s the domain's sides lie %g domain heights from the conductors)",
                      planes, mCompactMarginFactor);
    // The stack's own layers follow the air the domain adds below an open bottom.
    const long inStack = static_cast<long>(j) + (mHasBack ? 1 : 0);
    char which[64] = "";
    if (!l.air && inStack >= 1 && inStack <= static_cast<long>(mStackLayers.size()))
        std::snprintf(which, sizeof which, " (layer %ld from the bottom)", inStack);
    fsvrMessage("Error: the layer of relative permittivity %g from %g m to %g m%s%s It is %g m thick "
                "across the domain's width of %g m, with interfaces or edges on both faces, and takes "
                "some %.0f points: %s%s.\n",
                l.er, l.bottom * mS, l.top * mS, which, change, (l.top - l.bottom) * mS, width, points, total,
                sides);
}

void TFSvrFinite::ReportConductorOwner(const MeshEstimate& est, std::size_t k, const char* total,
                                       double points) const
{
    const Conductor& c = mConductors[k];
    char reason[320];
    const MeshGap& g = est.gaps[k];
    auto facing = [this](int f, char* text, std::size_t size) {
        if (f == MeshGap::kFacesInterface)
            std::snprintf(text, size, "an interface between layers");
        else if (f < 0 || static_cast<std::size_t>(f) >= mConductors.size())
            std::snprintf(text, size, "%s", mHasTop || mHasBack ? "a plane or the domain's edge"
                                                                : "the domain's edge");
        else
            std::snprintf(text, size, "conductor %d", static_cast<int>(mConductors[f].index) + 1);
    };
    if (est.gapPoints[k] > 0.5 * points && g.kind != MeshGapKind::None && g.kind != MeshGapKind::Layer) {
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
                total, static_cast<int>(c.index) + 1, c.w, c.t, points, reason);
}

}  // namespace ORV
