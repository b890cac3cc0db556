/*
 * Builds four-cornered outlines and judges how they lie to each other and to the planes. The
 * clearance projects both outlines on the side normals to tell apart from overlapping, and
 * measures the true distance only when they are apart. The contact check derives one tolerance
 * from the size of the cross-section, then takes the pieces in order, each against the planes and
 * then against the earlier pieces, and returns the first fault as text.
 */
#include "fsvr/core/FSvrOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

// The distance from (px, pz) to the side from (ax, az) to (bx, bz).
double toSide(double px, double pz, double ax, double az, double bx, double bz)
{
    const double ex = bx - ax, ez = bz - az;
    const double length2 = ex * ex + ez * ez;
    // t is the foot of the perpendicular as a share of the side, clamped so that beyond an end the
    // distance is taken to that end. For the point (3, 4) and the side (0, 0) to (2, 0), t = 1.5
    // becomes 1 and the distance is hypot(1, 4). A side without length, as at a triangle's tip,
    // counts as a point.
    double t = length2 > 0.0 ? ((px - ax) * ex + (pz - az) * ez) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(px - (ax + t * ex), pz - (az + t * ez));
}

// The least distance from a corner of a to a side of b.
double cornersToSides(const FSvrOutline& a, const FSvrOutline& b)
{
    double least = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 4; ++k)
        for (int s = 0; s < 4; ++s) {
            const int e = (s + 1) % 4;
            least = std::min(least, toSide(a.x[k], a.z[k], b.x[s], b.z[s], b.x[e], b.z[e]));
        }
    return least;
}

void extent(const FSvrOutline& o, double& low, double& high)
{
    low = std::min({o.z[0], o.z[1], o.z[2], o.z[3]});
    high = std::max({o.z[0], o.z[1], o.z[2], o.z[3]});
}

std::string named(const std::string& name, long line)
{
    return line > 0 ? name + " (line " + toText(line) + ")" : name;
}

std::string length(double v, const std::string& unit) { return gFormat("%g %s", v, unit.c_str()); }

}  // namespace

FSvrOutline fsvrTrapezoid(double bottomLeft, double bottomRight, double topLeft, double topRight,
                          double zBottom, double zTop)
{
    // The top corners go in right before left, so that consecutive entries are the ends of a side;
    // the side loops rely on this.
    return FSvrOutline{{bottomLeft, bottomRight, topRight, topLeft}, {zBottom, zBottom, zTop, zTop}};
}

FSvrOutline fsvrConductorOutline(const FSvrConductor& c)
{
    const bool rectangle = std::strncmp(c.shape, "RECT", 4) == 0;
    const double topLeft = rectangle ? c.x1 : c.x1 + c.topOffset;
    // A rectangle ignores the top fields. Otherwise x1 = 10, topOffset = 2 and topWidth = 6 put
    // the top face from 12 to 18.
    const double topRight = rectangle ? c.x1 + c.width : topLeft + c.topWidth;
    return fsvrTrapezoid(c.x1, c.x1 + c.width, topLeft, topRight, c.z1, c.z1 + c.thickness);
}

double fsvrOutlineClearance(const FSvrOutline& a, const FSvrOutline& b)
{
    // Two convex outlines are apart exactly when the projections on some side's normal are.
    double separation = -std::numeric_limits<double>::infinity();
    for (const FSvrOutline* o : {&a, &b}) {
        for (int s = 0; s < 4; ++s) {
            const int e = (s + 1) % 4;
            const double ex = o->x[e] - o->x[s], ez = o->z[e] - o->z[s];
            const double side = std::hypot(ex, ez);
            // A triangle's top side has no length and thus no normal; dividing by it would spoil
            // the projections.
            if (!(side > 0.0)) continue;
            const double nx = ez / side, nz = -ex / side;
            double aLow = 0.0, aHigh = 0.0, bLow = 0.0, bHigh = 0.0;
            for (int k = 0; k < 4; ++k) {
                const double pa = a.x[k] * nx + a.z[k] * nz, pb = b.x[k] * nx + b.z[k] * nz;
                aLow = k == 0 ? pa : std::min(aLow, pa);
                aHigh = k == 0 ? pa : std::max(aHigh, pa);
                bLow = k == 0 ? pb : std::min(bLow, pb);
                bHigh = k == 0 ? pb : std::max(bHigh, pb);
            }
            // Positive is a gap on this normal, negative the depth of the overlap. Both orders are
            // compared, so the normal's direction does not matter. Squares spanning x 0 to 10 and
            // 8 to 18 at equal height give -2 along x and -10 along z; the largest, -2, is the
            // least shift that parts them.
            separation = std::max(separation, std::max(bLow - aHigh, aLow - bHigh));
        }
    }
    if (!(separation > 0.0)) return separation;
    // The projected gap can be less than the distance: squares 3 apart in x and 4 in z have a gap
    // of 4, but their corners are 5 apart.
    return std::min(cornersToSides(a, b), cornersToSides(b, a));
}

std::string fsvrContactFault(const std::vector<FSvrContactPiece>& pieces, const FSvrContactPlane& below,
                             const FSvrContactPlane& above, double stackHeight, const std::string& unit,
                             std::size_t* at)
{
    double x0 = 0.0, x1 = 0.0, z0 = 0.0, z1 = 0.0;
    for (std::size_t j = 0; j < pieces.size(); ++j)
        for (int k = 0; k < 4; ++k) {
            const double x = pieces[j].outline.x[k], z = pieces[j].outline.z[k];
            // j + k is 0 only at the first corner of the first piece, which starts the ranges.
            x0 = j + k == 0 ? x : std::min(x0, x);
            x1 = j + k == 0 ? x : std::max(x1, x);
            z0 = j + k == 0 ? z : std::min(z0, z);
            z1 = j + k == 0 ? z : std::max(z1, z);
        }
    // Relative to the largest dimension, so the judgement does not depend on the unit: a stack 100
    // high with conductors spanning 500 gives 2e-5 * 500 = 0.01.
    const double tolerance = FSVR_CONTACT_TOLERANCE * std::max({stackHeight, x1 - x0, z1 - z0});
    const std::string apartFromPlanes =
        ": a conductor must keep apart from the planes (neither solver takes one that touches a "
        "plane, and a signal touching one is shorted to it)";
    for (std::size_t j = 0; j < pieces.size(); ++j) {
        // Set before the checks, so any return below already points to the piece at fault.
        if (at) *at = j;
        const FSvrContactPiece& p = pieces[j];
        double low = 0.0, high = 0.0;
        extent(p.outline, low, high);
        const struct {
            // Both reaches are positive inside the plane: with the lower face at 0, a conductor
            // whose lowest corner is at -2 reaches 2 into it.
            const FSvrContactPlane& plane;
            double reach;  // how far the conductor reaches beyond the plane's face
        } planes[] = {{below, below.face - low}, {above, high - above.face}};
        for (const auto& q : planes) {
            // Only a reach below minus the tolerance counts as apart; from there up to plus the
            // tolerance the conductor lies on the face, and beyond that it enters the plane.
            if (!q.plane.present || q.reach < -tolerance) continue;
            const std::string face = "whose face lies at " + length(q.plane.face, unit);
            if (q.reach <= tolerance)
                return "lies on " + named(q.plane.name, q.plane.line) + ", " + face + apartFromPlanes;
            return "reaches " + length(q.reach, unit) + " into " + named(q.plane.name, q.plane.line) +
                   ", " + face + apartFromPlanes;
        }
        // Earlier pieces only, so each pair is judged once and the fault is reported at the later
        // of the two.
        for (std::size_t i = 0; i < j; ++i) {
            const double clearance = fsvrOutlineClearance(pieces[i].outline, p.outline);
            const std::string other = named(pieces[i].name, pieces[i].line);
            // An overlap is refused whatever the conductors' kinds; the signal flags matter only
            // for the touching case after it.
            if (clearance < -tolerance)
                return "overlaps " + other + ", " + length(-clearance, unit) +
                       " deep: the outlines share area, and conductors must lie apart";
            if (clearance <= tolerance && (p.signal || pieces[i].signal))
                return "touches " + other +
                       ": touching conductors are one conductor electrically, so a signal conductor "
                       "must keep apart from every other (only RETURN and FLOAT conductors may touch)";
        }
    }
    // An index one past the end goes with the empty text.
    if (at) *at = pieces.size();
    return std::string();
}

}  // namespace ORV
