// Exact properties of the capacitance and conductance matrices that hold whatever the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

Section TwoTraces(bool planes, double er)
{
    Section s;
    s.top = s.back = planes;
    s.layers = {{1.0, er, 0.0}};
    s.traces = {{-0.7, 0.4, 0.5, 0.05, 1}, {0.3, 0.45, 0.3, 0.1, 1}};
    return s;
}

std::vector<double> Capacitance(const Section& s)
{
    FemRun run(s);
    EXPECT_EQ(run.Hand(), 0);
    EXPECT_EQ(run.Solve(), 0);
    return run.C();
}

}  // namespace

// Without any grounded boundary the charges of the two conductors are opposite, and the
// constant potential is in the null space: C11 = C22 = -C12 (an unsymmetric pair on purpose).
TEST(FemInvariants, TwoConductorsWithOpenBoundariesShareOneCapacitance)
{
    const std::vector<double> C = Capacitance(TwoTraces(false, 1.0));
    ASSERT_EQ(C.size(), 4u);
    EXPECT_LT(C[1], 0.0);
    EXPECT_NEAR(C[0], -C[1], 1e-9 * C[0]);
    EXPECT_NEAR(C[3], -C[1], 1e-9 * C[0]);
    EXPECT_EQ(C[1], C[2]);
}

TEST(FemInvariants, UniformDielectricScalesTheVacuumCapacitance)
{
    const std::vector<double> c1 = Capacitance(TwoTraces(true, 1.0));
    for (double er : {2.2, 4.3, 11.9}) {
        const std::vector<double> c = Capacitance(TwoTraces(true, er));
        for (std::size_t k = 0; k < c.size(); ++k)
            EXPECT_NEAR(c[k], er * c1[k], 1e-12 * er * std::fabs(c1[0])) << er << " " << k;
    }
}

TEST(FemInvariants, TheSameCrossSectionInOtherUnitsGivesTheSamePerLength)
{
    Section mm = TwoTraces(false, 4.3);
    mm.top = false;
    mm.back = true;
    mm.layers = {{0.2, 4.3, 0.0}, {0.3, 3.5, 0.0}};
    mm.traces = {{-0.2, 0.5, 0.15, 0.035, 1}, {0.05, 0.5, 0.15, 0.035, 1}};
    Section um = mm;
    um.unit = 1e-6;
    for (Layer& l : um.layers) l.h *= 1e3;
    for (Trace& t : um.traces) {
        t.x1 *= 1e3;
        t.z1 *= 1e3;
        t.w *= 1e3;
        t.t *= 1e3;
    }
    const std::vector<double> a = Capacitance(mm), b = Capacitance(um);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-6 * a[0]) << k;
}

TEST(FemInvariants, UniformLossTangentGivesConductanceFromCapacitance)
{
    Section s = TwoTraces(true, 4.0);
    s.layers = {{0.4, 4.0, 0.02}, {0.6, 4.0, 0.02}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(FSVR_FORM_RLGC), 0);
    EXPECT_EQ(run.fem.LossKind(), 1);
    const std::vector<double> C = run.C(), G = run.G();
    for (std::size_t k = 0; k < C.size(); ++k)
        EXPECT_NEAR(G[k], 2 * M_PI * 0.02 * C[k] * 1e-12, 1e-9 * std::fabs(G[k])) << k;
}

// With different loss tangents the second pass weighs every element by its own: G/Hz is
// 2 pi tan delta C in each limit and lies between the two when the layers mix.
TEST(FemInvariants, SecondPassWeighsEachLayersLoss)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{0.5, 4.0, 0.01}, {0.5, 4.0, 0.03}};
    s.traces = {{-0.25, 0.45, 0.5, 0.1, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(FSVR_FORM_TABLE), 0);
    EXPECT_EQ(run.fem.SolvedPasses(), 2);
    const double ratio = run.G()[0] / (2 * M_PI * run.C()[0] * 1e-12);
    EXPECT_GT(ratio, 0.012);
    EXPECT_LT(ratio, 0.028);
}

TEST(FemInvariants, AConductorAtTheOriginOnAnInterfaceMatchesAShiftedOne)
{
    std::vector<double> caps;
    for (double x1 : {0.0, 0.5}) {
        Section s;
        s.layers = {{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}};
        s.traces = {{x1, 0.5, 0.4, 0.05, 1}};
        caps.push_back(Capacitance(s)[0]);
    }
    EXPECT_NEAR(caps[0] / caps[1], 1.0, 1e-3);
}

// The same mesh with its nodes numbered otherwise (and the corners of each triangle rotated)
// gives the same matrices: ordering, profile and assembly do not leak into the result.
TEST(FemInvariants, NodeNumberingDoesNotChangeTheResult)
{
    const Section s = TwoTraces(true, 4.0);
    FemRun first(s);
    ASSERT_EQ(first.Hand(), 0);
    ASSERT_EQ(first.Solve(), 0);
    const triangulateio& out = first.fem.MesherOutput().io;
    const int n = out.numberofpoints, nt = out.numberoftriangles;
    std::vector<int> perm(n);  // old node -> new node
    std::iota(perm.begin(), perm.end(), 0);
    std::mt19937 rng(7);
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<double> points(2 * n);
    std::vector<int> markers(n), triangles(3 * nt);
    for (int i = 0; i < n; ++i) {
        points[2 * perm[i]] = out.pointlist[2 * i];
        points[2 * perm[i] + 1] = out.pointlist[2 * i + 1];
        markers[perm[i]] = out.pointmarkerlist[i];
    }
    for (int e = 0; e < nt; ++e)
        for (int a = 0; a < 3; ++a)
            triangles[3 * e + a] = perm[out.trianglelist[3 * e + (a + e) % 3]];
    FemRun second(s);
    ASSERT_EQ(second.Hand(), 0);
    ASSERT_EQ(second.fem.SetExternalMesh(MeshRecord(points, markers, triangles)), 0);
    ASSERT_EQ(second.Solve(), 0);
    const std::vector<double> a = first.C(), b = second.C();
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-10 * a[0]) << k;
}
