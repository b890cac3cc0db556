// Cross-sections near the mesher's point bound: each either meshes within the bound or is refused
// by one line that names the layer or the conductor that takes the points and why, before meshing
// or, where the mesher stops at its bound, after its own line.
#include <gtest/gtest.h>

#include <string>

#include "fsvr/fem/FemFixture.h"
#include "fsvr/fem/FemMicrostrip.h"

using namespace femtest;

namespace {

// A stripline h um high (er 4 between planes), its trace w um wide and 10 um thick in the
// middle, with a layer of er 1 d um thick: on it the trace sits (onTrace), else a quarter of
// the way up, so that its faces run uncut from side to side.
Section ThinLayerStripline(double h, double w, double d, bool onTrace)
{
    const double t = 10.0, zt = (h - t) / 2, zl = onTrace ? zt : h / 4;
    Section s;
    s.unit = 1e-6;
    s.top = s.back = true;
    s.layers = {{zl, 4.0, 0.0}, {d, 1.0, 0.0}, {h - zl - d, 4.0, 0.0}};
    s.traces = {{-w / 2, zt, w, t, 1}};
    return s;
}

struct Outcome {
    int32_t code = 0;
    std::string text;
    int64_t refineCalls = 0;
    double nodes = 0.0, estimate = 0.0, c11 = 0.0;
};

Outcome SolveCaptured(const Section& s)
{
    FemRun run(s);
    Outcome o;
    EXPECT_EQ(run.Hand(), 0);
    testing::internal::CaptureStdout();
    o.code = run.Solve();
    o.text = testing::internal::GetCapturedStdout();
    o.refineCalls = run.fem.RefineCalls();
    o.nodes = static_cast<double>(run.fem.Mesh().nodes.size());
    o.estimate = run.fem.EstimatedPoints();
    o.c11 = o.code == 0 ? run.result->C[0][0] : 0.0;
    return o;
}

constexpr const char* kGeneric = "Error: mesh refinement stopped at 100000 added points.\n";

}  // namespace

// A 0.12 um layer across a 4.95 mm stripline was estimated under the bound and stopped at it with
// the mesher's line alone; a 0.05 um layer under the trace of a 2.4 mm stripline would have
// meshed in 94,600 nodes but was refused. Both now mesh, their sides brought in from five domain
// heights to two; a layer that still cannot be meshed is refused by name, before meshing or
// after the mesher's own line.
TEST(FemMeshBound, ThinLayersAcrossStriplines)
{
    enum Expect { Solves, RefusedBefore, RefusedAfter };
    struct Row {
        double h, w, d;
        bool onTrace;
        Expect expect;
        const char* layer;  // the refusal's layer text
    };
    const Row rows[] = {
        {395.0, 1000.0, 0.12, false, Solves, nullptr},
        {200.0, 400.0, 0.05, true, Solves, nullptr},
        {400.0, 1000.0, 0.05, false, RefusedBefore,
         "is 5e-08 m thick across the domain's width of 0.0026 m"},
        {400.0, 1000.0, 0.07, false, RefusedAfter,
         "is 7e-08 m thick across the domain's width of 0.0026 m"},
    };
    for (const Row& r : rows) {
        const std::string name = "layer " + std::to_string(r.d) + " um in h " + std::to_string(r.h);
        const Outcome o = SolveCaptured(ThinLayerStripline(r.h, r.w, r.d, r.onTrace));
        if (r.expect == Solves) {
            EXPECT_EQ(o.code, 0) << name << ": " << o.text;
            EXPECT_LT(o.nodes, 0.95 * FSVR_MESH_STEINER_BOUND) << name;
            EXPECT_NEAR(o.estimate / o.nodes, 1.0, 0.25) << name;  // the estimate it was sized by
            continue;
        }
        EXPECT_EQ(o.code, FSvrCode::INVALID_MESH) << name;
        std::string own = o.text;
        if (r.expect == RefusedAfter) {
            ASSERT_EQ(o.text.rfind(kGeneric, 0), 0u) << name << ": " << o.text;
            own = o.text.substr(std::string(kGeneric).size());
            EXPECT_NE(own.find("the mesh reached the mesher's bound"), std::string::npos) << name;
        } else {
            EXPECT_EQ(o.refineCalls, 0) << name;
        }
        EXPECT_EQ(own.rfind("Error: ", 0), 0u) << name << ": " << o.text;
        EXPECT_EQ(own.find('\n'), own.size() - 1) << name << ": " << o.text;
        EXPECT_NE(own.find(r.layer), std::string::npos) << name << ": " << o.text;
    }
}

// The sides two domain heights from the trace leave C as it was: against a line through the
// figures at 0.2 and 0.3 um (which mesh with the sides at five heights) a thin layer lowers C in
// proportion to its thickness.
TEST(FemMeshBound, CompactStriplineKeepsC)
{
    const Outcome thin = SolveCaptured(ThinLayerStripline(395.0, 1000.0, 0.12, false));
    const Outcome a = SolveCaptured(ThinLayerStripline(395.0, 1000.0, 0.2, false));
    const Outcome b = SolveCaptured(ThinLayerStripline(395.0, 1000.0, 0.3, false));
    ASSERT_EQ(thin.code + a.code + b.code, 0);
    const double line = a.c11 + (a.c11 - b.c11) * (0.2 - 0.12) / 0.1;
    EXPECT_NEAR(thin.c11 / line, 1.0, 2e-4);
    EXPECT_GT(thin.c11, a.c11);
}

// Cross-sections refused by a conductor: the line gives its number as handed over and why it
// takes the points, before any mesh is made.
TEST(FemMeshBound, RefusedByConductor)
{
    struct Row {
        const char* name;
        Section s;
        const char* conductor;
        const char* reason;
    };
    auto stripline = [](double z, double er2) {
        Section s;
        s.unit = 1e-6;
        s.top = s.back = true;
        s.layers = {{100.0, 4.0, 0.0}, {100.0, er2, 0.0}};
        s.traces = {{0.0, 10.0, 300.0, 10.0, 0}, {-2500.0, z, 5000.0, 1.0, 1}};
        return s;
    };
    auto row = [](int n) {
        Section s = MetalLayerMicrostrip(100.0, 4.0, 0.1, 20.0);
        s.traces.clear();
        for (int i = 0; i < n; ++i) s.traces.push_back({40.0 * i, 100.0, 20.0, 0.1, 1});
        return s;
    };
    const Row rows[] = {
        {"5 mm strip 0.1 um over the back plane", stripline(0.1, 4.0), "conductor 2 (width 0.005 m",
         "its bottom face is only 1e-07 m from a plane or the domain's edge over 0.005 m"},
        {"5 mm strip 0.1 um under an interface", stripline(98.9, 3.0), "conductor 2 (width 0.005 m",
         "its top face is only 1e-07 m from an interface between layers over 0.005 m"},
        {"400 traces 0.1 um thick", row(400), "conductor ",
         "graded to its corners and faces as one of 400 conductors"},
    };
    for (const Row& r : rows) {
        const Outcome o = SolveCaptured(r.s);
        EXPECT_EQ(o.code, FSvrCode::INVALID_MESH) << r.name;
        EXPECT_EQ(o.refineCalls, 0) << r.name;
        EXPECT_EQ(o.text.rfind("Error: ", 0), 0u) << r.name << ": " << o.text;
        EXPECT_EQ(o.text.find('\n'), o.text.size() - 1) << r.name << ": " << o.text;
        EXPECT_NE(o.text.find("more than the mesher's bound of 100000"), std::string::npos)
            << r.name;
        EXPECT_NE(o.text.find(r.conductor), std::string::npos) << r.name << ": " << o.text;
        EXPECT_NE(o.text.find(r.reason), std::string::npos) << r.name << ": " << o.text;
    }
}

// A thin coating under a trace over a back plane alone (0.2 um of er 3.3 under a 100 x 35 um
// trace, 100 um over the plane, a metal layer of air around the trace) is refused naming the
// layer, with what would mesh: the least thickness, and a top plane. At that thickness it meshes;
// with a top plane 0.5 mm above the trace, 0.1 and 0.2 um mesh.
TEST(FemMeshBound, AThinCoatingInAnOpenDomainNamesWhatWouldMesh)
{
    auto coating = [](double d, bool top) {
        Section s;
        s.unit = 1e-6;
        s.top = top;
        s.back = true;
        s.layers = {{100.0, 4.3, 0.02}, {d, 3.3, 0.02}, {35.0, 1.0, 0.0}};
        if (top) s.layers.push_back({500.0, 1.0, 0.0});
        s.traces = {{0.0, 100.0 + d, 100.0, 35.0, 1}};
        return s;
    };
    const Outcome refused = SolveCaptured(coating(0.2, false));
    ASSERT_EQ(refused.code, FSvrCode::INVALID_MESH);
    EXPECT_EQ(refused.refineCalls, 0);
    // The layer and what would mesh first, the counts after.
    const std::string layer = "Error: the layer of relative permittivity 3.3 from 0.0001 m to 0.0001002 m (layer 2 "
                              "from the bottom) is too thin to mesh: ";
    EXPECT_EQ(refused.text.rfind(layer, 0), 0u) << refused.text;
    const std::string from = "it meshes from ";
    const std::size_t at = refused.text.find(from);
    ASSERT_NE(at, std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find(" m thick on; a top plane may let it mesh thinner. It is 2e-07 m thick across"),
              std::string::npos)
        << refused.text;
    EXPECT_NE(refused.text.find("more than the mesher's bound of 100000 (with a top plane the domain's sides lie "
                                "2 domain heights from the conductors).\n"),
              std::string::npos)
        << refused.text;
    const double least = std::stod(refused.text.substr(at + from.size())) * 1e6;  // um
    EXPECT_GT(least, 0.2);
    EXPECT_LT(least, 2.0);
    const Outcome thick = SolveCaptured(coating(least, false));
    EXPECT_EQ(thick.code, 0) << least << " um: " << thick.text;
    EXPECT_LT(thick.nodes, 0.95 * FSVR_MESH_STEINER_BOUND);
    for (double d : {0.1, 0.2}) {
        const Outcome closed = SolveCaptured(coating(d, true));
        EXPECT_EQ(closed.code, 0) << d << " um under a top plane: " << closed.text;
    }
}
