// The number of points the mesher will place, estimated before meshing from the refinement test's
// size bound and the thin gaps between segments, with the share of the point bound that many
// conductors leave each one; the sizing steps, and the refusal (naming the layer or conductor)
// of a cross-section that needs more than the bound.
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

// The pieces of a segment of length len no longer than maxLen, split as the mesher splits an
// encroached segment: at a power of two from an end that meets another segment (acute), else in
// the middle.
double facePieces(double len, bool acuteOrg, bool acuteDest, double maxLen)
{
    if (!(len > maxLen) || !(maxLen > 0.0)) return 1.0;
    if (!acuteOrg && !acuteDest) return std::exp2(std::ceil(std::log2(len / maxLen)));
    double p = 1.0;
    while (len > 3.0 * p) p *= 2.0;
    while (len < 1.5 * p) p *= 0.5;
    // The piece of length p lies at the destination when that end is acute, else at the origin.
    if (acuteDest)
        return facePieces(len - p, acuteOrg, false, maxLen) + facePieces(p, false, true, maxLen);
    return facePieces(p, true, false, maxLen) + facePieces(len - p, false, false, maxLen);
}

// A cross-section estimated within kPlainShare of the bound meshes at the plain grading (the
// estimate runs from 20% under to 24% over the mesh). Beyond it, the sized grading aims at
// kTargetShare; many conductors get a coarser grading, the refinement density raised up to
// kMaxShare (edges up to twice as long), before a cross-section is refused.
constexpr double kPlainShare = 0.9, kTargetShare = 0.7, kMaxShare = 8.0;
// A cross-section estimated up to kRefuseShare of the bound is meshed (ReportMeshOwner names what
// took the points if the mesher stops at its bound); beyond it, it is refused before meshing.
constexpr double kRefuseShare = 1.1;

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
        double density;  // points per unit area
        MeshGap note;
    };
    std::vector<Gap> gaps;
    auto addGap = [&gaps](double xl, double xr, double yb, double yt, double d, std::size_t owner,
                          int kind = 0, int facing = -1) {
        MeshGap note;
        note.kind = kind;
        note.facing = facing;
        note.d = d;
        note.length = kind == 3 ? yt - yb : xr - xl;
        gaps.push_back({xl, xr, yb, yt, d, owner, kPointsPerGap / (d * d), note});
    };
    auto segmentAt = [this](double y, bool edge) {
        return edge || std::find(mInterfaces.begin(), mInterfaces.end(), y) != mInterfaces.end();
    };
    const std::size_t nc = mConductors.size();
    for (std::size_t j = 0; j < mLayers.size(); ++j) {
        const FSvrFemLayer& l = mLayers[j];
        if (!segmentAt(l.bottom, j == 0) || !segmentAt(l.top, j + 1 == mLayers.size())) continue;
        const double d = l.top - l.bottom;
        addGap(x0, x1, l.bottom, l.top, d, nc + j);
        // The pieces of the face segments that border the layer (not a conductor inside it),
        // spread over the layer's area outside the conductors.
        const double pieces = LayerFacePieces(j, d);
        double area = (x1 - x0) * d;
        for (std::size_t k = 0; k + 8 <= mBoxes.size(); k += 8) {
            const double* b = mBoxes.data() + k;
            const double w = std::max(b[4], b[6]) - std::min(b[0], b[2]);
            area -= w * std::max(0.0, std::min(b[3], l.top) - std::max(b[1], l.bottom));
        }
        if (pieces > 0.0 && area > 0.0) gaps.back().density = kPointsPerFacePiece * pieces / area;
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
        int belowBy = -1, aboveBy = -1;  // the domain's edge, -2 an interface, else a conductor
        for (double f : faces) {
            const int by = f == y0 || f == y1 ? -1 : -2;
            if (f <= yb - mTol && f > below) {
                below = f;
                belowBy = by;
            }
            if (f >= yt + mTol && f < above) {
                above = f;
                aboveBy = by;
            }
        }
        std::size_t left = nb;  // the nearest conductor beside k on its left
        for (std::size_t m = 0; m < nb; ++m) {
            if (m == k) continue;
            const double* o = mBoxes.data() + 8 * m;
            double ol, orr;
            boxX(m, ol, orr);
            if (orr <= l || ol >= r) {
                double nl, nr = -1e300;
                if (left < nb) boxX(left, nl, nr);
                if (orr <= l && std::min(yt, o[3]) > std::max(yb, o[1]) && orr > nr) left = m;
                continue;
            }
            if (o[3] <= yb && o[3] > below) {
                below = o[3];
                belowBy = static_cast<int>(m);
            }
            if (o[1] >= yt && o[1] < above) {
                above = o[1];
                aboveBy = static_cast<int>(m);
            }
        }
        if (left < nb) {
            // Beside: the gap between facing sides where their heights overlap.
            const double* o = mBoxes.data() + 8 * left;
            double ol, orr;
            boxX(left, ol, orr);
            const double lo = std::max(yb, o[1]), hi = std::min(yt, o[3]);
            if (l - orr > 0.0) addGap(orr, l, lo, hi, l - orr, k, 3, static_cast<int>(left));
        }
        if (yb - below > 0.0) addGap(l, r, below, yb, yb - below, k, 1, belowBy);
        if (above - yt > 0.0) addGap(l, r, yt, above, above - yt, k, 2, aboveBy);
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

    // Cells of a quadtree over the domain, split until no longer than the triangles there.
    struct Cell {
        double x, y, s;
    };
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
    for (std::size_t block = blockStarts.size(); block-- > 0 && !est.over;) {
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
            for (Gap& g : gaps) {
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
            if (InsideConductorBox(cx, cy)) continue;
            const double area = (cr - c.x) * (ct - c.y);
            double inGap = 0.0, gapPoints = 0.0;
            if (gap) {
                inGap = (std::min(cr, gap->xr) - std::max(c.x, gap->xl)) *
                        (std::min(ct, gap->yt) - std::max(c.y, gap->yb));
                gapPoints = gap->density * inGap;
                est.owners[gap->owner] += gapPoints;
                gap->note.points += gapPoints;
            }
            const double graded = (banded ? kPointsInBand : kPointsGraded) * (area - inGap) / (L * L);
            est.owners[nearest(cx, cy)] += graded;
            est.points += gapPoints + graded;
            if (est.points > limit) {
                est.over = true;
                break;
            }
        }
    }
    // Each conductor's gap that takes most points, and the points of all its gaps.
    est.gaps.assign(est.owners.size(), MeshGap{});
    est.gapPoints.assign(est.owners.size(), 0.0);
    for (const Gap& g : gaps) {
        est.gapPoints[g.owner] += g.note.points;
        if (g.note.points > est.gaps[g.owner].points) est.gaps[g.owner] = g.note;
    }
    return est;
}

bool TFSvrFinite::InsideConductorBox(double x, double y) const
{
    for (std::size_t k = 0; k + 8 <= mBoxes.size(); k += 8) {
        const double* b = mBoxes.data() + k;
        if (x > std::min(b[0], b[2]) && x < std::max(b[4], b[6]) && y > b[1] && y < b[3]) return true;
    }
    return false;
}

double TFSvrFinite::LayerFacePieces(std::size_t j, double d) const
{
    const FSvrFemLayer& l = mLayers[j];
    const double thickness = l.top - l.bottom;
    const bool closedCompact = mCompactOpen && mHasTop && mHasBack;
    double pieces = 0.0;
    for (const FSvrGeomSegment& g : mSegments) {
        const FSvrGeomPoint& a = mPoints[static_cast<std::size_t>(g.a)];
        const FSvrGeomPoint& b = mPoints[static_cast<std::size_t>(g.b)];
        if (a.y != b.y || (a.y != l.bottom && a.y != l.top)) continue;
        const double inward = a.y == l.bottom ? l.bottom + thickness / 2 : l.top - thickness / 2;
        if (InsideConductorBox((a.x + b.x) / 2, inward)) continue;
        const double len = std::fabs(b.x - a.x);
        const double halved = facePieces(len, true, true, kFaceRatio * d);
        if ((g.a >= mOutlinePoints || g.b >= mOutlinePoints) && !closedCompact)
            pieces += std::max(halved, len / (kCutRatio * d));
        else
            pieces += halved;
    }
    return pieces;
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
    const double room = kPlainShare * 0.95 * FSVR_MESH_STEINER_BOUND - (est.points - est.owners[owner]);
    if (!(room > 0.0)) return 0.0;
    const double perPiece = (meshed ? 2.0 : 1.0) * kPointsPerFacePiece;
    const auto fits = [&](double t) { return perPiece * LayerFacePieces(j, t) <= room; };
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
    const double bound = 0.95 * FSVR_MESH_STEINER_BOUND;
    double corner = rec->gradeScale;
    rec->gradeScale = 0.0;
    rec->shareDensity = 1.0;
    MeshEstimate est = EstimateMesh(*rec, 4.0 * bound);
    const double target = kTargetShare * bound;
    if (!est.over && est.points <= kPlainShare * bound) {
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
            est = EstimateMesh(*rec, 4.0 * bound);
        }
        if (!est.over && est.points <= kPlainShare * bound) {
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
        est = EstimateMesh(*rec, 4.0 * bound);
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
        est = EstimateMesh(*rec, 4.0 * bound);
        const double eased = est.over ? 0.0 : aimed(est, share);
        if (eased > 0.0 && eased < share) {
            share = eased;
            rec->shareDensity = share;
            est = EstimateMesh(*rec, 4.0 * bound);
        }
    }
    for (int pass = 0; pass < 3 && !est.over && est.points > target && share < kMaxShare; ++pass) {
        const double next = aimed(est, share);
        if (!(next > share)) break;
        share = next;
        rec->shareDensity = share;
        est = EstimateMesh(*rec, 4.0 * bound);
    }
    mEstimatedPoints = est.points;
    mLastEstimate = est;
    if ((!est.over && est.points <= kRefuseShare * bound) || !mRefuseBeforeMeshing) return 0;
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
                      est.over ? 4.0 * 0.95 * FSVR_MESH_STEINER_BOUND : est.points, bound);
    if (who >= mConductors.size()) {
        const std::size_t j = who - mConductors.size();
        const FSvrFemLayer& l = mLayers[j];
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
                    l.er, l.bottom * mS, l.top * mS, which, change, (l.top - l.bottom) * mS, width, *top, total,
                    sides);
        return;
    }
    const Conductor& c = mConductors[who];
    char reason[320];
    const MeshGap& g = est.gaps[who];
    auto facing = [this](int f, char* text, std::size_t size) {
        if (f == -2)
            std::snprintf(text, size, "an interface between layers");
        else if (f < 0 || static_cast<std::size_t>(f) >= mConductors.size())
            std::snprintf(text, size, "%s", mHasTop || mHasBack ? "a plane or the domain's edge"
                                                                : "the domain's edge");
        else
            std::snprintf(text, size, "conductor %d", static_cast<int>(mConductors[f].index) + 1);
    };
    if (est.gapPoints[who] > 0.5 * *top && g.kind > 0) {
        char other[64];
        facing(g.facing, other, sizeof other);
        const char* face = g.kind == 1 ? "bottom" : g.kind == 2 ? "top" : "side";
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
