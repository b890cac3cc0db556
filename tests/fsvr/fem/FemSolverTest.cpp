// The finite-element solver behind the solver interface: hand-over to the static solver, the
// settings, the solve flow with its passes and its reuse of mesh and solution.
#include <gtest/gtest.h>

#include <cstring>

#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

// One signal trace between two planes, centred on x = 0 and spanning heights 0.45 to 0.55. With
// layers adding up to 1.0 it lies at mid height, so the halves above and below mirror each other.
Section Stripline(std::vector<Layer> layers)
{
    Section s;
    s.top = s.back = true;
    s.layers = std::move(layers);
    s.traces = {{-0.25, 0.45, 0.5, 0.1, 1}};
    return s;
}

// Writes a marker value into a result matrix, so a test can tell whether a solve wrote to it.
void Fill(FSvrRlgc* r, double** rows, double v)
{
    for (int i = 0; i < r->n; ++i)
        for (int j = 0; j < r->n; ++j) rows[i][j] = v;
}

}  // namespace

TEST(FemSolver, RegistersItsMaker)
{
    const FSvrSolverMaker maker = fsvrSolverMaker(FSVR_FINITE_SOLVER);
    ASSERT_NE(maker, nullptr);
    TFSvrBase* solver = maker();
    EXPECT_NE(dynamic_cast<TFSvrFinite*>(solver), nullptr);
    delete solver;
}

TEST(FemSolver, StartWithoutDataRootDoesNothing)
{
    TFSvrFinite fem;
    StaticStandIn standIn;
    // The entry points to a local object, so it is cleared again before the test ends.
    SolverTable[FSVR_STATIC_SOLVER] = &standIn;
    StaticSession* session = nullptr;
    EXPECT_EQ(fem.Start(&session, "ses"), 0);
    EXPECT_EQ(standIn.starts, 0);
    SolverTable[FSVR_STATIC_SOLVER] = nullptr;
}

TEST(FemSolver, StartPublishesTheMeshControlAndTheStaticSession)
{
    FemRun run(Stripline({{1.0, 4.0, 0.0}}));
    // Start accepts a null slot; the session is then still reachable through the data root.
    EXPECT_EQ(run.fem.Start(nullptr, "ses"), 0);
    EXPECT_EQ(run.standIn.starts, 1);
    EXPECT_NE(run.root->session, nullptr);
    ASSERT_NE(run.root->meshControl, nullptr);
    EXPECT_NE(run.root->meshControl->mesh, nullptr);
    EXPECT_EQ(run.root->meshControl->field->last, 1.0);

    // Constructing this run redirects the globals, so the checks on the first run come before it.
    FemRun failing(Stripline({{1.0, 4.0, 0.0}}));
    failing.standIn.startCode = -1;
    StaticSession* session = nullptr;
    EXPECT_EQ(failing.fem.Start(&session, "ses"), -1);
}

TEST(FemSolver, SettingsReachTheStaticSolverAsCubeAndEndAsSfem)
{
    FemRun run(Stripline({{1.0, 4.0, 0.0}}));
    std::snprintf(run.root->settings->solver, sizeof run.root->settings->solver, "FDEV3D");
    // A non-zero code shows two things at once: it is passed back to the caller, and the final
    // solver name is set even so.
    run.standIn.settingsCode = FSvrCode::INDUCT_UNSUPPORTED;
    EXPECT_EQ(run.fem.SetSettings(run.root->settings), FSvrCode::INDUCT_UNSUPPORTED);
    EXPECT_EQ(run.standIn.solverNameSeen, "INDUCT:CUBE");
    EXPECT_STREQ(run.root->settings->solver, "INDUCT:SFEM");

    // A data root without settings takes a copy of the given record.
    FemRun bare(Stripline({{1.0, 4.0, 0.0}}));
    FSvrSettings given;
    fsvrInitSettings(&given);
    given.refineDensity = 8.0;
    // The root's own record is freed first to create the missing-settings case. The copy that
    // replaces it is freed by the FemRun destructor.
    std::free(bare.root->settings);
    bare.root->settings = nullptr;
    EXPECT_EQ(bare.fem.SetSettings(&given), 0);
    ASSERT_NE(bare.root->settings, nullptr);
    EXPECT_EQ(bare.root->settings->refineDensity, 8.0);
    EXPECT_STREQ(bare.root->settings->solver, "INDUCT:SFEM");
}

TEST(FemSolver, PolygonReachesOnlyTheStaticSolverAndItsRefusalStopsTheConductor)
{
    FemRun run(Stripline({{1.0, 4.0, 0.0}}));
    ASSERT_EQ(run.Hand(), 0);
    FSvrConductor poly{};
    std::snprintf(poly.shape, sizeof poly.shape, "POLYGON");
    poly.signal = 0;
    poly.index = 1;
    EXPECT_EQ(run.fem.AddConductor(&poly), 0);
    EXPECT_EQ(run.standIn.conductors, 2);
    // The count equals the one after Hand alone: the polygon was passed on to the static solver
    // but added no box.
    EXPECT_EQ(run.fem.Boxes().size(), 8u);

    run.standIn.addCode = FSvrCode::CONDUCTOR_SHAPE_ERR;
    FSvrConductor rect{};
    std::snprintf(rect.shape, sizeof rect.shape, "RECTANGLE");
    rect.width = rect.thickness = 1e-4;
    // The rectangle is a shape the finite solver would take, so the unchanged box count below
    // comes from the static solver's refusal.
    EXPECT_EQ(run.fem.AddConductor(&rect), FSvrCode::CONDUCTOR_SHAPE_ERR);
    EXPECT_EQ(run.fem.Boxes().size(), 8u);
}

TEST(FemSolver, LaterSolvesReuseTheMeshAndDoNothingWithoutFlags)
{
    FemRun run(Stripline({{1.0, 4.0, 0.0}}));
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const double c = run.C()[0];
    EXPECT_EQ(run.fem.MeshCount(), 1);
    EXPECT_EQ(run.fem.SolvedPasses(), 1);

    // Unchanged materials: neither mesh nor factorisation again, the same matrix.
    ASSERT_EQ(run.Solve(), 0);
    EXPECT_EQ(run.fem.MeshCount(), 1);
    // SolvedPasses describes the latest solve only, while MeshCount adds up over the life of the
    // solver.
    EXPECT_EQ(run.fem.SolvedPasses(), 0);
    // Exact equality is intended, since the stored solution is returned without solving again.
    EXPECT_EQ(run.C()[0], c);

    // Flags 0 (after the static solver's first solve): the result record is not touched.
    run.root->flags = 0;
    Fill(run.result, run.result->C, -7.0);
    // Called on fem directly, because FemRun::Solve would replace the record and lose the marker.
    EXPECT_EQ(run.fem.Solve(run.result, FSVR_FORM_TABLE), 0);
    EXPECT_EQ(run.result->C[0][0], -7.0);
}

TEST(FemSolver, VacuumStackKeepsTheMeshAndNewHeightsMeshAgain)
{
    FemRun run(Stripline({{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}}));
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const double c = run.C()[0];
    std::vector<double> vacuum;
    ASSERT_EQ(run.SolveVacuum(vacuum), 0);
    EXPECT_EQ(run.fem.MeshCount(), 1);
    // The trace sees er 4 below and er 3 above, so the dielectric capacitance lies between 3 and 4
    // times the vacuum one. By symmetry it should be near 3.5 times.
    EXPECT_LT(vacuum[0], c / 3.0);
    EXPECT_GT(vacuum[0], c / 4.0);

    // The dielectric stack again: the first solution comes back unchanged.
    run.root->flags = 1;
    ASSERT_EQ(run.fem.SetStack(run.Stack(-1.0).get()), 0);
    ASSERT_EQ(run.Solve(), 0);
    EXPECT_EQ(run.C()[0], c);
    EXPECT_EQ(run.fem.MeshCount(), 1);

    // Other layer heights: a new mesh.
    auto stack = run.Stack(-1.0);
    // The lower layer grows from 0.5 to 0.75 mm with its permittivity unchanged, so geometry alone
    // forces the second mesh.
    stack->layers[0].thickness *= 1.5;
    ASSERT_EQ(run.fem.SetStack(stack.get()), 0);
    ASSERT_EQ(run.Solve(), 0);
    EXPECT_EQ(run.fem.MeshCount(), 2);
}

// Equal loss tangents need one pass to give G, and differing ones need a second. Without loss, or
// with differing tangents in the other output form, one pass gives C and G stays untouched.
TEST(FemSolver, PassesFollowTheLossTangents)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        int32_t form;
        int passes;
        bool gWritten;
    };
    const Case cases[] = {
        {"lossless", {{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}}, FSVR_FORM_TABLE, 1, false},
        {"one loss tangent", {{0.5, 4.0, 0.02}, {0.5, 3.0, 0.02}}, FSVR_FORM_RLGC, 1, true},
        {"two loss tangents", {{0.5, 4.0, 0.02}, {0.5, 3.0, 0.01}}, FSVR_FORM_TABLE, 2, true},
        {"two loss tangents, other form", {{0.5, 4.0, 0.02}, {0.5, 3.0, 0.01}}, 1, 1, false},
    };
    for (const Case& c : cases) {
        // A new run for each case keeps a stored solution from an earlier case from lowering the
        // pass count.
        FemRun run(Stripline(c.layers));
        ASSERT_EQ(run.Hand(), 0);
        // The record is allocated here instead of through FemRun::Solve so that G can be marked
        // beforehand. The run still owns and frees it.
        fsvrNewRlgc(1, &run.result);
        Fill(run.result, run.result->G, -7.0);
        ASSERT_EQ(run.fem.Solve(run.result, c.form), 0) << c.name;
        EXPECT_EQ(run.fem.SolvedPasses(), c.passes) << c.name;
        EXPECT_EQ(run.result->G[0][0] != -7.0, c.gWritten) << c.name;
        EXPECT_GT(run.result->C[0][0], 0.0) << c.name;
        if (c.gWritten) EXPECT_GT(run.result->G[0][0], 0.0) << c.name;
    }
}

TEST(FemSolver, ResultOfAnotherOrderIsRefused)
{
    FemRun run(Stripline({{1.0, 4.0, 0.0}}));
    ASSERT_EQ(run.Hand(), 0);
    FSvrRlgc* two = nullptr;
    // The section has a single signal, so a record of order 2 cannot match it.
    ASSERT_EQ(fsvrNewRlgc(2, &two), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.fem.Solve(two, FSVR_FORM_TABLE), FSvrCode::RLGCMAT_SPACE_ERR);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("order 2"), std::string::npos);
    // The refused record keeps the zero it was created with, so nothing was written before the
    // order check.
    EXPECT_EQ(two->C[0][0], 0.0);
    fsvrFreeRlgc(two);
    EXPECT_EQ(run.fem.Relay(1, 2, 3), 0);
}
