// The planar graph of the cross-section and the mesh made from it.
#include <gtest/gtest.h>

#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

// No element crosses an interface height and none lies inside a conductor.
void ExpectElementsRespectLayersAndConductors(const TFSvrFinite& fem, const Section& s)
{
    const FSvrFemMesh& mesh = fem.Mesh();
    const double S = fem.NormLength();
    int bad = 0, inside = 0;
    for (const FSvrFemElement& el : mesh.elements) {
        double cx = 0, cy = 0, lo = 1e300, hi = -1e300;
        for (int a = 0; a < 3; ++a) {
            const FSvrFemNode& p = mesh.nodes[el.nodes[a]];
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
            cx += p.x / 3;
            cy += p.y / 3;
        }
        for (double h : fem.Interfaces())
            if (lo < h - 1e-12 && hi > h + 1e-12) ++bad;
        for (const Trace& t : s.traces) {
            const double x1 = t.x1 * s.unit / S, x2 = (t.x1 + t.w) * s.unit / S;
            const double y1 = t.z1 * s.unit / S, y2 = (t.z1 + t.t) * s.unit / S;
            if (cx > x1 && cx < x2 && cy > y1 && cy < y2) ++inside;
        }
    }
    EXPECT_EQ(bad, 0) << "elements across an interface";
    EXPECT_EQ(inside, 0) << "elements inside a conductor";
}

}  // namespace

TEST(FemGeometry, InterfaceSegmentsOnlyWhereTheMaterialChanges)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        bool top;  // without a top plane the solver adds air (er 1, its loss tangent 1e-6)
        int layering, interfaces, regions;
    };
    const Case cases[] = {
        {"same permittivity", {{0.5, 4.0, 0.0}, {0.5, 4.0, 0.0}}, true, 1, 0, 1},
        {"two permittivities", {{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}}, true, 2, 1, 2},
        {"same permittivity, two losses", {{0.5, 4.0, 0.01}, {0.5, 4.0, 0.02}}, true, 1, 1, 2},
        // A metal layer of er 1 and no loss under the added air is air: its top is no interface
        // (it left a slab as thin as the layer across the whole domain).
        {"lossless metal layer under the air", {{0.5, 4.0, 0.0}, {0.05, 1.0, 0.0}}, false, 3, 1, 3},
        {"lossy metal layer under the air", {{0.5, 4.0, 0.0}, {0.05, 1.0, 0.02}}, false, 3, 2, 3},
    };
    for (const Case& c : cases) {
        Section s;
        s.top = c.top;
        s.back = true;
        s.layers = c.layers;
        s.traces = {{-0.2, 0.2, 0.4, 0.05, 1}};
        FemRun run(s);
        ASSERT_EQ(run.Hand(), 0);
        EXPECT_EQ(run.fem.Layering(), c.layering) << c.name;
        EXPECT_EQ(static_cast<int>(run.fem.Interfaces().size()), c.interfaces) << c.name;
        EXPECT_EQ(static_cast<int>(run.fem.Regions().size() / 2), c.regions) << c.name;
        // Outline 2n + 2 segments, four sides per conductor, then the interfaces.
        ASSERT_EQ(run.fem.CloseGeometry(), 0);
        const std::size_t n = run.fem.Layers().size();
        EXPECT_EQ(run.fem.Segments().size(), 2 * n + 2 + 4 + c.interfaces) << c.name;
        ASSERT_EQ(run.Solve(), 0) << c.name;
        ExpectElementsRespectLayersAndConductors(run.fem, s);
    }
}

TEST(FemGeometry, OpenSidesGetAirAndTheNormalisingLength)
{
    struct Case {
        const char* name;
        bool top, back;
        double minAir;  // m
        double s;       // m
        double bottom;  // normalised bottom edge
        std::vector<Trace> traces = {{-0.2, 0.4, 0.4, 0.05, 1}};
    };
    // Stack height T = 1 mm; the open domain reaches 20 times the larger of T and the span.
    const std::vector<Trace> wide = {{-1.5, 0.4, 1.0, 0.05, 1}, {1.0, 0.4, 0.5, 0.05, 0}};
    const Case cases[] = {
        {"top and back plane", true, true, 0.0, 1e-3, 0.0},
        {"open top", false, true, 0.0, 20e-3, 0.0},
        {"open top, higher minimum air", false, true, 30e-3, 30e-3, 0.0},
        {"open bottom under a top plane", true, false, 0.0, 1e-3, -19.0},
        {"no planes", false, false, 0.0, 20e-3, -0.95},
        {"open top, conductors 3 mm across", false, true, 0.0, 60e-3, 0.0, wide},
        {"no planes, conductors 3 mm across", false, false, 0.0, 60e-3, -59.0 / 60.0, wide},
        {"top and back plane, conductors 3 mm across", true, true, 0.0, 1e-3, 0.0, wide},
        {"open bottom, conductors 3 mm across", true, false, 0.0, 1e-3, -59.0, wide},
    };
    for (const Case& c : cases) {
        Section s;
        s.top = c.top;
        s.back = c.back;
        s.layers = {{1.0, 4.0, 0.0}};
        s.traces = c.traces;
        FemRun run(s);
        run.root->settings->minAirHeight = c.minAir;
        ASSERT_EQ(run.Hand(), 0);
        EXPECT_DOUBLE_EQ(run.fem.NormLength(), c.s) << c.name;
        const auto& layers = run.fem.Layers();
        EXPECT_NEAR(layers.front().bottom, c.bottom, 1e-12) << c.name;
        EXPECT_EQ(layers.back().top, 1.0) << c.name;
        EXPECT_EQ(layers.back().air, !c.top) << c.name;
        EXPECT_EQ(layers.front().air, !c.back) << c.name;
        ASSERT_EQ(run.Solve(), 0) << c.name;
        ExpectElementsRespectLayersAndConductors(run.fem, s);
    }
}

// A higher air region above a microstrip changes eeff little: the open domain already reaches
// far enough, and every element above the stack is air, however high the domain reaches.
TEST(FemGeometry, MinimumAirHeightChangesLittle)
{
    Section s;
    s.layers = {{1.0, 4.3, 0.0}};
    s.traces = {{-1.0, 1.0, 2.0, 0.001, 1}};
    const double eeff[2] = {SolveLine(s).eeff(), SolveLine(s, 200e-3).eeff()};
    EXPECT_NEAR(eeff[1] / eeff[0], 1.0, 1e-3);
    EXPECT_NEAR(eeff[1] / 3.27549, 1.0, 3e-3);  // Hammerstad-Jensen, W/h = 2
}

TEST(FemGeometry, SharedCornersAndSidesAreMadeOnce)
{
    struct Case {
        const char* name;
        std::vector<Trace> traces;
        int mergedPoints, mergedSegments;
        int sharedMarker;  // marker of the shared side, 0: none
    };
    const Case cases[] = {
        {"apart", {{-0.6, 0.4, 0.3, 0.1, 1}, {0.3, 0.4, 0.3, 0.1, 1}}, 0, 0, 0},
        {"corner to corner", {{-0.3, 0.3, 0.3, 0.1, 1}, {0.0, 0.4, 0.3, 0.1, 1}}, 1, 0, 0},
        {"side by side", {{-0.3, 0.4, 0.3, 0.1, 1}, {0.0, 0.4, 0.3, 0.1, 1}}, 2, 1, 3},
        {"return beside signal", {{-0.3, 0.4, 0.3, 0.1, 0}, {0.0, 0.4, 0.3, 0.1, 1}}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        Section s;
        s.top = s.back = true;
        s.layers = {{1.0, 4.0, 0.0}};
        s.traces = c.traces;
        FemRun run(s);
        ASSERT_EQ(run.Hand(), 0);
        EXPECT_EQ(run.fem.MergedPoints(), c.mergedPoints) << c.name;
        EXPECT_EQ(run.fem.MergedSegments(), c.mergedSegments) << c.name;
        const int outline = run.fem.OutlinePoints();
        EXPECT_EQ(static_cast<int>(run.fem.Points().size()), outline + 8 - c.mergedPoints)
            << c.name;
        if (c.sharedMarker) {
            // The side x = 0 from 0.4 to 0.5 mm: its marker is the first conductor's.
            int found = 0;
            for (const FSvrGeomSegment& seg : run.fem.Segments()) {
                const FSvrGeomPoint &a = run.fem.Points()[seg.a], &b = run.fem.Points()[seg.b];
                if (a.x == 0.0 && b.x == 0.0 && seg.a >= outline) {
                    ++found;
                    EXPECT_EQ(seg.marker, c.sharedMarker) << c.name;
                }
            }
            EXPECT_EQ(found, 1) << c.name;
        }
    }
}

TEST(FemGeometry, RectangleTakesItsWidthOnTopAndTrapezoidItsOwn)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    // The rectangle's record carries a stray top width; the trapezoid narrows from 0.4 to 0.2.
    s.traces = {{-0.6, 0.4, 0.4, 0.1, 1, 0.1, 0.05, "RECTANGLE"},
                {0.2, 0.4, 0.4, 0.1, 1, 0.2, 0.1, "TRAPEZOIDAL"}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    const std::vector<double>& box = run.fem.Boxes();
    ASSERT_EQ(box.size(), 16u);
    const double S = run.fem.NormLength();
    // Corners: bottom-left, top-left, top-right, bottom-right.
    EXPECT_NEAR(box[2] * S, -0.6e-3, 1e-12);
    EXPECT_NEAR(box[4] * S, -0.2e-3, 1e-12);
    EXPECT_NEAR(box[8 + 2] * S, 0.3e-3, 1e-12);
    EXPECT_NEAR(box[8 + 4] * S, 0.5e-3, 1e-12);
    ASSERT_EQ(run.Solve(), 0);
}

TEST(FemGeometry, ReturnConductorIsHeldAtZeroVolts)
{
    // SIGNAL, RETURN, SIGNAL: two lines; the RETURN's outline nodes are grounded.
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    s.traces = {{-0.9, 0.45, 0.3, 0.1, 1}, {-0.15, 0.45, 0.3, 0.1, 0}, {0.6, 0.45, 0.3, 0.1, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    ASSERT_EQ(run.fem.ConductorCount(), 2);
    const FSvrFemMesh& mesh = run.fem.Mesh();
    const double S = run.fem.NormLength();
    int onReturn = 0;
    for (const FSvrFemNode& p : mesh.nodes) {
        const double x = p.x * S / 1e-3, y = p.y * S / 1e-3;
        if (x > -0.15 - 1e-9 && x < 0.15 + 1e-9 && y > 0.45 - 1e-9 && y < 0.55 + 1e-9) {
            ++onReturn;
            EXPECT_EQ(p.marker, FSVR_MARK_GROUNDED);
        }
    }
    EXPECT_GE(onReturn, 4);

    // The same lines with the RETURN listed first give the same matrices.
    Section first = s;
    first.traces = {s.traces[1], s.traces[0], s.traces[2]};
    FemRun other(first);
    ASSERT_EQ(other.Hand(), 0);
    ASSERT_EQ(other.Solve(), 0);
    const std::vector<double> a = run.C(), b = other.C();
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 2e-3 * a[0]) << k;
}

// A conductor cut by an interface keeps its whole inside out of the mesh and its outline at its
// potential where the interface meets it.
TEST(FemGeometry, ConductorAcrossAnInterfaceStaysAHole)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}};
    s.traces = {{-0.3, 0.4, 0.6, 0.2, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    EXPECT_EQ(run.fem.Holes().size(), 2u);
    // Both sides split where the interface crosses; the interface stops at them.
    ASSERT_EQ(run.fem.CloseGeometry(), 0);
    EXPECT_EQ(run.fem.Segments().size(), 6u + 6u + 2u);
    ASSERT_EQ(run.Solve(), 0);
    ExpectElementsRespectLayersAndConductors(run.fem, s);
    const double S = run.fem.NormLength();
    for (const FSvrFemNode& p : run.fem.Mesh().nodes) {
        const double x = p.x * S / 1e-3, y = p.y * S / 1e-3;
        if (std::fabs(y - 0.5) < 1e-9 && std::fabs(std::fabs(x) - 0.3) < 1e-9)
            EXPECT_EQ(p.marker, 3) << "interface crossing at x " << x;
    }
}

// A face a rounding error away from an interface lies on it: no sliver between them.
TEST(FemGeometry, FaceNearAnInterfaceSnapsOntoIt)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{0.1, 4.0, 0.0}, {0.2, 3.0, 0.0}, {0.7, 4.0, 0.0}};
    s.traces = {{-0.2, 0.1 + 0.2 + 1e-13, 0.4, 0.035, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.fem.CloseGeometry(), 0);
    // The bottom face lies on the upper interface: both interfaces in one piece each on either
    // side of the conductor or under it.
    EXPECT_EQ(run.fem.Points().size(), 8u + 4u);
    ASSERT_EQ(run.Solve(), 0);
    ExpectElementsRespectLayersAndConductors(run.fem, s);
    EXPECT_LT(run.fem.Mesh().nodes.size(), 20000u);
}

// Open domains refine a band around the conductors (inner edge half the smaller of the least
// conductor extent and the plane gap, outer edge four gaps, four extents without planes); a
// domain with planes above and below has none.
TEST(FemGeometry, RefinementBandOnlyInOpenDomains)
{
    struct Case {
        bool top, back;
        double inner, outer, density;  // section units
    };
    const Case cases[] = {
        {true, true, 0.0, 0.0, 0.0},
        {false, true, 0.2, 1.6, 0.1},    // gap 0.4 to the back plane
        {true, false, 0.25, 2.32, 0.1},  // gap 0.58 to the top plane
        {false, false, 0.25, 2.0, 0.1},  // extent 0.5
    };
    for (const Case& c : cases) {
        Section s;
        s.top = c.top;
        s.back = c.back;
        s.layers = {{1.0, 4.0, 0.0}};
        s.traces = {{-0.25, 0.4, 0.5, 0.02, 1}};
        FemRun run(s);
        ASSERT_EQ(run.Hand(), 0);
        ASSERT_EQ(run.fem.CloseGeometry(), 0);
        FSvrTriangulateIo in{};
        ASSERT_EQ(run.fem.FillMesherInput(&in), 0);
        const double S = run.fem.NormLength() / 1e-3;
        EXPECT_NEAR(in.bandInner * S, c.inner, 1e-9) << c.top << c.back;
        EXPECT_NEAR(in.bandOuter * S, c.outer, 1e-9) << c.top << c.back;
        EXPECT_NEAR(in.bandDensity, c.density, 1e-12) << c.top << c.back;
        triIoFree(&in, 1);
    }
}

// Many conductors share the band's points: an open row of 40 traces meshes well inside the
// mesher's point bound, with a band that refines less than a lone trace's.
TEST(FemGeometry, OpenRowOfFortyTracesMeshes)
{
    Section s;
    s.layers = {{0.2, 4.3, 0.0}};
    for (int i = 0; i < 40; ++i) s.traces.push_back({0.3 * i, 0.2, 0.1, 0.035, 1});
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.fem.CloseGeometry(), 0);
    FSvrTriangulateIo in{};
    ASSERT_EQ(run.fem.FillMesherInput(&in), 0);
    EXPECT_GT(in.bandDensity, 0.5);
    EXPECT_LT(in.bandDensity, 1.0);
    triIoFree(&in, 1);
    ASSERT_EQ(run.fem.MeshCrossSection(nullptr), 0);
    EXPECT_LT(run.fem.MesherOutput().io.numberofpoints, 0.9 * FSVR_MESH_STEINER_BOUND);
}
