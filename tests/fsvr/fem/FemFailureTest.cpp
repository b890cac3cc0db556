// Inputs the solver refuses: each gives its code and one message line through the solver's sink,
// before any mesh is made, and the solver stays usable.
#include <gtest/gtest.h>

#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

Section Stripline()
{
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    s.traces = {{-0.25, 0.45, 0.5, 0.1, 1}};
    return s;
}

}  // namespace

TEST(FemFailure, RefusedCrossSections)
{
    struct Case {
        const char* name;
        void (*edit)(Section&);
        double unit;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"zero-width conductor", [](Section& s) { s.traces[0].w = 0.0; }, 1e-3,
         FSvrCode::GEOMETRY_ERR, "has no size"},
        {"zero-thickness conductor", [](Section& s) { s.traces[0].t = 0.0; }, 1e-3,
         FSvrCode::GEOMETRY_ERR, "has no size"},
        {"missing units", [](Section&) {}, 0.0, FSvrCode::GEOMETRY_ERR, "LINEARUNITS"},
        {"er 0", [](Section& s) { s.layers[0].er = 0.0; }, 1e-3, FSvrCode::STACK_INCOMP,
         "permittivity"},
        {"er below 1", [](Section& s) { s.layers[0].er = 0.5; }, 1e-3, FSvrCode::STACK_INCOMP,
         "permittivity"},
        {"negative loss tangent", [](Section& s) { s.layers[0].tand = -0.01; }, 1e-3,
         FSvrCode::STACK_INCOMP, "loss tangent"},
        {"zero-thickness layer", [](Section& s) { s.layers[0].h = 0.0; }, 1e-3,
         FSvrCode::STACK_INCOMP, "thickness"},
        {"conductor on the back plane", [](Section& s) { s.traces[0].z1 = 0.0; }, 1e-3,
         FSvrCode::GEOMETRY_ERR, "strictly between"},
        {"conductor through the top plane", [](Section& s) { s.traces[0].z1 = 0.95; }, 1e-3,
         FSvrCode::GEOMETRY_ERR, "strictly between"},
        {"conductor below the domain's geometry tolerance",
         [](Section& s) { s.traces[0].t = 5e-9; }, 1e-3, FSvrCode::GEOMETRY_ERR, "too small"},
        // 50 nm of another material across the domain, 4.5 mm wide even with its sides brought in
        // to two heights from the trace: the mesher would stop at its point bound after seconds.
        {"layer too thin for the domain's width",
         [](Section& s) { s.layers = {{0.45, 4.0, 0.0}, {5e-5, 1.0, 0.0}, {0.54995, 4.0, 0.0}}; }, 1e-3,
         FSvrCode::INVALID_MESH, "is 5e-08 m thick across the domain's width of 0.0045 m"},
        {"no stack layer", [](Section& s) { s.layers.clear(); }, 1e-3, FSvrCode::EMPTY_STACK,
         "no dielectric layer"},
        {"only a return conductor", [](Section& s) { s.traces[0].signal = 0; }, 1e-3,
         FSvrCode::EMPTY_COND, "no signal conductor"},
        // Overlapping conductors (which the engine refuses before) reach the mesher entry, which
        // refuses their crossing outlines.
        {"overlapping conductors",
         [](Section& s) { s.traces.push_back({-0.1, 0.5, 0.5, 0.1, 1}); }, 1e-3,
         FSvrCode::GEOMETRY_ERR, "segments that cross"},
    };
    for (const Case& c : cases) {
        Section s = Stripline();
        c.edit(s);
        FemRun run(s);
        run.root->unitFactor = c.unit;
        ASSERT_EQ(run.Hand(), 0) << c.name;
        testing::internal::CaptureStdout();
        fsvrNewRlgc(std::max(run.lines, 1), &run.result);
        const int32_t code = run.fem.Solve(run.result, FSVR_FORM_TABLE);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(out.rfind("Error: ", 0), 0u) << c.name << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << c.name << ": " << out;
        EXPECT_EQ(run.fem.MeshCount(), 0) << c.name;
        EXPECT_EQ(run.fem.RefineCalls(), 0) << c.name;
        EXPECT_EQ(run.result->C[0][0], 0.0) << c.name;
    }
}

// An element whose three nodes are collinear ends the solve with the invalid-mesh code.
TEST(FemFailure, CollinearElementIsAnInvalidMesh)
{
    FemRun run(Stripline());
    ASSERT_EQ(run.Hand(), 0);
    std::vector<double> points{0.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0, 1.0};
    std::vector<int> markers{1, 0, 0, 3};
    std::vector<int> triangles{0, 1, 2, 0, 2, 3};
    ASSERT_EQ(run.fem.SetExternalMesh(MeshRecord(points, markers, triangles)), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.Solve(), FSvrCode::INVALID_MESH);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("area below 1e-20"), std::string::npos);
}

// A singular system (a floating region without any fixed potential) is refused, not solved.
TEST(FemFailure, ZeroPivotIsSingular)
{
    FemRun run(Stripline());
    ASSERT_EQ(run.Hand(), 0);
    // Two separate triangles: one with the conductor, one with no fixed node at all.
    std::vector<double> points{0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6};
    std::vector<int> markers{1, 0, 3, 0, 0, 0};
    std::vector<int> triangles{0, 1, 2, 3, 4, 5};
    ASSERT_EQ(run.fem.SetExternalMesh(MeshRecord(points, markers, triangles)), 0);
    EXPECT_EQ(run.Solve(), -1);
}
