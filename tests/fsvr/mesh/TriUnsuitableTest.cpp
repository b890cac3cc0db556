// The refinement test that grades the meshes around the conductors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fsvr/mesh/FSvrTriangulateIo.h"

using namespace ORV;

namespace {

// A triangle with its origin at o and longest edge L (origin to destination along x).
int Verdict(const FSvrTriangulateIo* rec, double density, double ox, double oy, double L)
{
    const double o[2] = {ox, oy}, d[2] = {ox + L, oy}, a[2] = {ox + L / 2, oy + L / 4};
    return fsvrTriUnsuitableFor(rec, density, o, d, a);
}

struct Record {
    std::vector<double> holes;
    std::vector<double> boxes;
    FSvrTriangulateIo io{};
    Record(std::vector<double> h, std::vector<double> b, int flag) : holes(std::move(h)), boxes(std::move(b))
    {
        io.io.holelist = holes.empty() ? nullptr : holes.data();
        io.io.numberofholes = static_cast<int>(holes.size() / 2);
        io.boxlist = boxes.empty() ? nullptr : boxes.data();
        io.numberofboxes = static_cast<int>(boxes.size() / 8);
        io.boxflag = flag;
    }
};

}  // namespace

TEST(FsvrTriUnsuitable, GradesByDistanceAndFloor)
{
    const Record none({}, {}, 0);
    const Record onHole({0.0, 0.0}, {}, 0);
    const Record noBoxes({0.0, 0.0}, {}, 1);
    // Box of half-size 0.1 around the hole at the origin: g = 0.1, e = (0.025)^3.
    const Record boxed({0.0, 0.0}, {-0.1, -0.1, -0.1, 0.1, 0.1, 0.1, 0.1, -0.1}, 1);
    // The same box with a band from 1 to 20 at a tenth of the density, and one of density 2.
    Record banded({0.0, 0.0}, {-0.1, -0.1, -0.1, 0.1, 0.1, 0.1, 0.1, -0.1}, 1);
    Record coarser({0.0, 0.0}, {-0.1, -0.1, -0.1, 0.1, 0.1, 0.1, 0.1, -0.1}, 1);
    for (Record* r : {&banded, &coarser}) {
        r->io.bandInner = 1.0;
        r->io.bandOuter = 20.0;
    }
    banded.io.bandDensity = 0.1;
    coarser.io.bandDensity = 2.0;
    const double near = std::hypot(0.4, 0.1);  // (0.5, 0) to the corner (0.1, 0.1)
    const double nearL = std::cbrt(near * near * near / 20.0 + 0.1 * std::pow(0.025, 3));
    const double t1 = std::cbrt(0.1);      // threshold on a hole without boxes, density 1
    const double t8 = std::cbrt(0.1 * 8);  // twice as long
    struct Case {
        const char* name;
        const FSvrTriangulateIo* rec;
        double density, ox, oy, L;
        int expected;
    };
    const Case cases[] = {
        {"no holes: never", &none.io, 1, 0.3, 0.2, 10.0, 0},
        {"no record: never", nullptr, 1, 0.3, 0.2, 10.0, 0},
        {"on a hole, below threshold", &onHole.io, 1, 0, 0, t1 * 0.999, 0},
        {"on a hole, above threshold", &onHole.io, 1, 0, 0, t1 * 1.001, 1},
        {"density 8, twice the edge, below", &onHole.io, 8, 0, 0, t8 * 0.999, 0},
        {"density 8, above", &onHole.io, 8, 0, 0, t8 * 1.001, 1},
        {"density 0 acts as 1", &onHole.io, 0, 0, 0, t1 * 1.001, 1},
        {"density -2 acts as 1", &onHole.io, -2, 0, 0, t1 * 0.999, 0},
        {"boxflag 1 without boxes: never", &noBoxes.io, 1, 0, 0, 1e6, 0},
        // On a box corner d = 0: L^3 > 0.1 (g / 4)^3.
        {"box corner, below floor term", &boxed.io, 1, 0.1, 0.1, 0.025 * std::cbrt(0.1) * 0.99, 0},
        {"box corner, above floor term", &boxed.io, 1, 0.1, 0.1, 0.025 * std::cbrt(0.1) * 1.01, 1},
        // Far away: L^3 > u^3 / 20.
        {"far, below", &boxed.io, 1, 10.0, 0.0, (10.0 - 0.1) / std::cbrt(20.0) * 0.999, 0},
        {"far, above", &boxed.io, 1, 10.0, 0.0, (10.0 - 0.0) / std::cbrt(20.0) * 1.01, 1},
        // In the band the density is at most a tenth: edges shorter by cbrt(0.1).
        {"in the band, below", &banded.io, 1, 10.0, 0.0,
         (10.0 - 0.1) / std::cbrt(200.0) * 0.999, 0},
        {"in the band, above", &banded.io, 1, 10.0, 0.0, 10.0 / std::cbrt(200.0) * 1.01, 1},
        {"band at density 8", &banded.io, 8, 10.0, 0.0, 10.0 / std::cbrt(25.0) * 1.01, 1},
        {"density 0.05, finer than the band's, kept", &banded.io, 0.05, 10.0, 0.0,
         (10.0 - 0.1) / std::cbrt(400.0) * 0.999, 0},
        {"inside the band's inner edge", &banded.io, 1, 0.5, 0.0, nearL * 0.999, 0},
        {"beyond the band's outer edge", &banded.io, 1, 30.0, 0.0,
         (30.0 - 0.1) / std::cbrt(20.0) * 0.999, 0},
        {"band density 2 refines nothing less", &coarser.io, 1, 10.0, 0.0,
         10.0 / std::cbrt(20.0) * 1.01, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verdict(c.rec, c.density, c.ox, c.oy, c.L), c.expected) << c.name;
}

TEST(FsvrTriUnsuitable, OnlyTheOriginVertexCounts)
{
    const Record onHole({0.0, 0.0}, {}, 0);
    // Longest edge 1; the near vertex 1.8 from the hole, the far one 2.8.
    const double near[2] = {1.8, 0.0}, far1[2] = {2.8, 0.0}, far2[2] = {2.3, 0.3};
    EXPECT_EQ(fsvrTriUnsuitableFor(&onHole.io, 1, near, far1, far2), 1);
    EXPECT_EQ(fsvrTriUnsuitableFor(&onHole.io, 1, far1, far2, near), 0);
}

// Boxes beyond the hole list are not read: pairs are min(boxes, holes).
TEST(FsvrTriUnsuitable, ReadsOnlyBoxAndHolePairs)
{
    // Second box sits on the origin vertex; with one hole it is ignored.
    const Record rec({5.0, 5.0},
                     {4.9, 4.9, 4.9, 5.1, 5.1, 5.1, 5.1, 4.9, 0, 0, 0, 1e-3, 1e-3, 1e-3, 1e-3, 0},
                     1);
    EXPECT_EQ(Verdict(&rec.io, 1, 0.0, 0.0, 0.5), 0);
}

// A conductor of vanishing size does not drive the mesh below the floor of the length scale.
TEST(FsvrTriUnsuitable, FloorOnTheBoxScale)
{
    const Record flat({0.0, 0.0}, {-1.0, 0.0, -1.0, 0.0, 1.0, 0.0, 1.0, 0.0}, 1);  // g = 0
    EXPECT_EQ(Verdict(&flat.io, 1, 1.0, 0.0, 1e-8), 0);
    EXPECT_EQ(Verdict(&flat.io, 1, 1.0, 0.0, 1e-6), 1);
}

// The sized grading of rows of many thin conductors: closer than gradeScale to a hole the bound
// is u^(9/4) scale^(3/4) / 20 in place of u^3 / 20 (coarser towards the corner), the ring out to 5
// scales takes half the density, and shareDensity multiplies the density everywhere.
TEST(FsvrTriUnsuitable, CornerScaleRingAndShare)
{
    // A box shrunk onto the hole: the floor term is negligible.
    const std::vector<double> point(8, 0.0);
    Record plain({0.0, 0.0}, point, 1), graded({0.0, 0.0}, point, 1), shared({0.0, 0.0}, point, 1);
    graded.io.gradeScale = 0.1;
    shared.io.shareDensity = 8.0;
    struct Case {
        const char* name;
        const FSvrTriangulateIo* rec;
        double x, bound;
    };
    const double u = 0.01;
    const Case cases[] = {
        {"plain near", &plain.io, u, u * u * u / 20.0},
        {"inside the scale", &graded.io, u, std::pow(u, 2.25) * std::pow(0.1, 0.75) / 20.0},
        {"at the scale, ring", &graded.io, 0.1, 0.5 * 0.001 / 20.0},
        {"in the ring", &graded.io, 0.4, 0.5 * 0.064 / 20.0},
        {"beyond the ring", &graded.io, 0.6, 0.216 / 20.0},
        {"shared", &shared.io, 0.4, 8.0 * 0.064 / 20.0},
        {"share 0 acts as 1", &plain.io, 0.4, 0.064 / 20.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fsvrTriSizeBound(c.rec, 1.0, c.x, 0.0) / c.bound, 1.0, 1e-12) << c.name;
}
