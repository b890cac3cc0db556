// The refinement test that grades the finite-element meshes around the conductors.
#include <algorithm>
#include <cmath>

#include "fsvr/core/TFSvrBase.h"
#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

namespace {

// Smallest conductor half-size the floor term takes (normalised coordinates, where the domain
// is of order 1): thinner conductors do not drive the mesh below it.
constexpr double kMinBoxScale = 1e-6;
// Where the corners grade more coarsely (gradeScale), the ring from gradeScale out to
// kCoarseRingReach times it, outside the band, takes the density times kCoarseRingDensity: the
// field there carries what the coarser corners no longer resolve.
constexpr double kCoarseRingDensity = 0.5, kCoarseRingReach = 5.0;

double squaredDistance(const double* a, double x, double y)
{
    const double dx = a[0] - x, dy = a[1] - y;
    return dx * dx + dy * dy;
}

}  // namespace

double fsvrTriSizeBound(const FSvrTriangulateIo* rec, double density, double x, double y,
                        bool* banded)
{
    double a = density > 0.0 ? density : 1.0;
    double d = 1e30;
    double e = 1.0;
    const double org[2] = {x, y};
    if (rec) {
        const triangulateio& io = rec->io;
        const int holes = io.holelist ? io.numberofholes : 0;
        for (int h = 0; h < holes; ++h)
            d = std::min(d, squaredDistance(org, io.holelist[2 * h], io.holelist[2 * h + 1]));
        if (rec->boxflag != 0) {
            double g = 1e20;
            const int pairs = rec->boxlist ? std::min(rec->numberofboxes, holes) : 0;
            for (int k = 0; k < pairs; ++k) {
                const double hx = io.holelist[2 * k], hy = io.holelist[2 * k + 1];
                const double* box = rec->boxlist + 8 * k;
                for (int c = 0; c < 4; ++c) {
                    const double cx = box[2 * c], cy = box[2 * c + 1];
                    d = std::min(d, squaredDistance(org, cx, cy));
                    g = std::min({g, std::fabs(cx - hx), std::fabs(cy - hy)});
                }
            }
            g = std::max(g, kMinBoxScale);
            e = (g / 4.0) * (g / 4.0) * (g / 4.0);
        }
        if (rec->shareDensity > 1.0) a *= rec->shareDensity;
    }
    const double u = std::sqrt(d);
    const bool inBand = rec && rec->bandDensity > 0.0 && rec->bandDensity < 1.0 &&
                        u >= rec->bandInner && u <= rec->bandOuter;
    if (inBand) a = std::min(a, rec->bandDensity * std::max(a, 1.0));
    if (banded) *banded = inBand;
    const double scale = rec ? rec->gradeScale : 0.0;
    if (!inBand && u >= scale && u < kCoarseRingReach * scale) a *= kCoarseRingDensity;
    double u3 = u * u * u;
    if (u > 0.0 && u < scale) {
        const double q = std::sqrt(std::sqrt(scale / u));  // (scale / u)^(1/4)
        u3 *= q * q * q;
    }
    return (u3 / 20.0 + 0.1 * e) * a;
}

int fsvrTriUnsuitableFor(const FSvrTriangulateIo* rec, double density, const double* org,
                         const double* dest, const double* apex)
{
    const double od = squaredDistance(org, dest[0], dest[1]);
    const double da = squaredDistance(dest, apex[0], apex[1]);
    const double oa = squaredDistance(org, apex[0], apex[1]);
    const double L = std::sqrt(std::max({od, da, oa}));
    return L * L * L > fsvrTriSizeBound(rec, density, org[0], org[1]) ? 1 : 0;
}

int fsvrTriUnsuitable(const double* org, const double* dest, const double* apex, double)
{
    const double density =
        (sFSvrDat && sFSvrDat->settings) ? sFSvrDat->settings->refineDensity : 1.0;
    return fsvrTriUnsuitableFor(fsvrTriInputRecord(), density, org, dest, apex);
}

}  // namespace ORV
