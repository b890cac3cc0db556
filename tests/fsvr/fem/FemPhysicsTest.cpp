// The solver's capacitances against closed forms (constants from closed_forms.py), at the solver
// interface in pF/cm. Linear elements over-estimate C, so the stripline figures may only lie above.
#include <gtest/gtest.h>

#include "fsvr/fem/FemFixture.h"
#include "fsvr/fem/FemMicrostrip.h"

using namespace femtest;

namespace {

Section Stripline(double t)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    s.traces = {{-0.5, 0.5 - t / 2, 1.0, t, 1}};
    return s;
}

}  // namespace

TEST(FemPhysics, CentredStriplineAgainstCohn)
{
    struct Case {
        double t;      // thickness / b
        double cohn;   // pF/cm
        double upper;  // allowed excess
    };
    const Case cases[] = {
        {0.05, 2.226744, 0.01},
        {0.2, 2.749904, 0.01},
        {0.001, 2.041595, 0.01},  // zero-thickness limit 4 e0 er K(k')/K(k)
    };
    for (const Case& c : cases) {
        FemRun run(Stripline(c.t));
        ASSERT_EQ(run.Hand(), 0);
        ASSERT_EQ(run.Solve(), 0) << c.t;
        const double ratio = run.C()[0] / c.cohn - 1.0;
        EXPECT_GE(ratio, 0.0) << "t/b " << c.t;
        EXPECT_LE(ratio, c.upper) << "t/b " << c.t;
        EXPECT_GT(run.fem.RefineCalls(), 0);
    }
}

TEST(FemPhysics, MicrostripAgainstHammerstadJensen)
{
    struct Case {
        double u, z0, eeff;
    };
    const Case cases[] = {
        {0.5, 96.4040, 2.99006},
        {1, 71.7514, 3.10454},
        {2, 49.1918, 3.27549},
        {5, 26.1669, 3.55946},
    };
    for (const Case& c : cases) {
        Section s;
        s.layers = {{1.0, 4.3, 0.0}};
        s.traces = {{-c.u / 2, 1.0, c.u, 0.001, 1}};
        const LineCaps caps = SolveLine(s);
        EXPECT_NEAR(Z0(caps.c, caps.c0) / c.z0, 1.0, 0.02) << "W/h " << c.u;
        // Hammerstad-Jensen's eeff is good to 0.2%.
        EXPECT_NEAR(caps.eeff() / c.eeff, 1.0, 0.003) << "W/h " << c.u;
    }
}

TEST(FemPhysics, CoupledStriplineAgainstCohnExact)
{
    const double W = 0.5, S = 0.25, t = 0.002;
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    s.traces = {{-S / 2 - W, 0.5 - t / 2, W, t, 1}, {S / 2, 0.5 - t / 2, W, t, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const std::vector<double> C = run.C();
    EXPECT_LT(C[1], 0.0);
    EXPECT_EQ(C[1], C[2]);
    // Homogeneous line: Z = sqrt(er) / (c C) for each mode.
    const double z0e = 2.0 / (kC0 * (C[0] + C[1]) * 1e-10);
    const double z0o = 2.0 / (kC0 * (C[0] - C[1]) * 1e-10);
    EXPECT_NEAR(z0e / 57.3841, 1.0, 0.025);
    EXPECT_NEAR(z0o / 41.7615, 1.0, 0.025);
}

// Without a back plane the domain below the stack is air: a strip on the lower face of a
// dielectric under a lone top plane is the mirror image of a microstrip.
TEST(FemPhysics, OpenBottomIsAirAndMirrorsTheOpenTop)
{
    Section up;
    up.layers = {{1.0, 4.3, 0.0}};
    up.traces = {{-1.0, 1.0, 2.0, 0.01, 1}};
    Section down;
    down.top = true;
    down.back = false;
    down.layers = {{1.0, 4.3, 0.0}};
    down.traces = {{-1.0, -0.01, 2.0, 0.01, 1}};
    const LineCaps a = SolveLine(up), b = SolveLine(down);
    EXPECT_NEAR(b.eeff() / a.eeff(), 1.0, 0.005);
    EXPECT_NEAR(Z0(b.c, b.c0) / Z0(a.c, a.c0), 1.0, 0.005);
    EXPECT_LT(b.eeff(), 3.6);  // far from 4.3: air below
}

namespace {

// A microstrip over a 100 um dielectric of er 4 (units um), strip 0.1 um thick.
Section Microstrip(double u)
{
    Section s;
    s.unit = 1e-6;
    s.layers = {{100.0, 4.0, 0.0}};
    s.traces = {{-50.0 * u, 100.0, 100.0 * u, 0.1, 1}};
    return s;
}

// Two 100 um square bars, centres 300 um apart, in a layer of air with no plane: one live, one
// return.
Section Bars(double layer)
{
    Section s;
    s.unit = 1e-6;
    s.top = s.back = false;
    s.layers = {{layer, 1.0, 0.0}};
    const double z = (layer - 100.0) / 2;
    s.traces = {{-200.0, z, 100.0, 100.0, 1}, {100.0, z, 100.0, 100.0, 0}};
    return s;
}

double BarsZ0(const Section& s, double minAir = 0.0)
{
    FemRun run(s);
    run.root->settings->minAirHeight = minAir;
    EXPECT_EQ(run.Hand(), 0);
    EXPECT_EQ(run.Solve(), 0);
    return 1.0 / (kC0 * run.C().at(0) * 1e-10);
}

}  // namespace

// The open domain is sized by the larger of the stack's height and the conductors' span: air
// added to the stack, which changes nothing physically, changes C and C0 by well under 0.3%.
TEST(FemPhysics, AddedAirChangesNoOpenResult)
{
    for (double u : {0.5, 10.0}) {
        Section more = Microstrip(u);
        more.layers.push_back({400.0, 1.0, 0.0});
        const LineCaps a = SolveLine(Microstrip(u)), b = SolveLine(more);
        EXPECT_NEAR(b.c / a.c, 1.0, 3e-3) << "W/h " << u;
        EXPECT_NEAR(b.c0 / a.c0, 1.0, 3e-3) << "W/h " << u;
    }
    EXPECT_NEAR(BarsZ0(Bars(100.0)) / BarsZ0(Bars(900.0)), 1.0, 3e-3);
}

TEST(FemPhysics, WideOpenCrossSectionsAgainstConvergedAndClosedForms)
{
    // W/h 10: Hammerstad-Jensen (t -> 0) 15.44985 ohm, eeff 3.52832.
    const LineCaps wide = SolveLine(Microstrip(10.0));
    const LineCaps far = SolveLine(Microstrip(10.0), 0.04);  // 40 mm of air
    EXPECT_NEAR(Z0(wide.c, wide.c0) / 15.44985, 1.0, 5e-3);
    EXPECT_NEAR(wide.eeff() / 3.52832, 1.0, 3e-3);
    EXPECT_NEAR(Z0(wide.c, wide.c0) / Z0(far.c, far.c0), 1.0, 5e-3);
    // Two bars in air: 188.9 ohm once the domain no longer matters (atlc brackets 183-195).
    EXPECT_NEAR(BarsZ0(Bars(100.0)) / 188.9, 1.0, 5e-3);
    EXPECT_NEAR(BarsZ0(Bars(100.0), 0.1) / 188.9, 1.0, 5e-3);
}

// The default mesh of an open microstrip (100 um of er 4, strip 0.1 um thick) against
// Hammerstad-Jensen without the thickness correction, which lies above both the thickness-corrected
// form and the mesh-converged Z0 (by about 0.2% at W/h 0.5).
TEST(FemPhysics, OpenMicrostripAtTheDefaultMeshAgainstHammerstadJensen)
{
    struct Case {
        double u, z0, eeff;
    };
    const Case cases[] = {
        {0.5, 99.43678, 2.81045}, {1, 74.05193, 2.91464}, {2, 50.81063, 3.07010},
        {5, 27.06119, 3.32810},   {10, 15.44985, 3.52832},
    };
    for (const Case& c : cases) {
        const LineCaps caps = SolveLine(Microstrip(c.u));
        EXPECT_NEAR(Z0(caps.c, caps.c0) / c.z0, 1.0, 5e-3) << "W/h " << c.u;
        EXPECT_NEAR(caps.eeff() / c.eeff, 1.0, 3e-3) << "W/h " << c.u;
    }
}

// A narrow strip at a finer mesh (its edge field is what the default mesh resolves least):
// Hammerstad-Jensen 99.43678 ohm, eeff 2.81045 at W/h 0.5.
TEST(FemPhysics, NarrowMicrostripAtAFinerMeshAgainstHammerstadJensen)
{
    FemRun run(Microstrip(0.5));
    run.root->settings->refineDensity = 0.3;
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const double c = run.C().at(0);
    std::vector<double> vacuum;
    ASSERT_EQ(run.SolveVacuum(vacuum), 0);
    EXPECT_NEAR(Z0(c, vacuum.at(0)) / 99.43678, 1.0, 5e-3);
    EXPECT_NEAR(c / vacuum.at(0) / 2.81045, 1.0, 3e-3);
}

// With planes above and below the domain keeps its size: a stripline and a covered microstrip
// (100 um of er 4, 200 um of air to the cover) give the figures they gave before (pF/cm).
TEST(FemPhysics, ClosedCrossSectionsKeepTheirDomain)
{
    Section strip;
    strip.unit = 1e-6;
    strip.top = strip.back = true;
    strip.layers = {{200.0, 4.0, 0.0}};
    strip.traces = {{-50.0, 95.0, 100.0, 10.0, 1}};
    Section covered;
    covered.unit = 1e-6;
    covered.top = covered.back = true;
    covered.layers = {{100.0, 4.0, 0.0}, {200.0, 1.0, 0.0}};
    covered.traces = {{-100.0, 100.0, 200.0, 10.0, 1}};
    const LineCaps a = SolveLine(strip), b = SolveLine(covered);
    EXPECT_NEAR(a.c / 1.484881, 1.0, 1e-3);
    EXPECT_NEAR(b.c / 1.228334, 1.0, 1e-3);
    EXPECT_NEAR(b.eeff() / 2.71108, 1.0, 1e-3);
}


// Ordinary microstrips at the default mesh, across substrates, thicknesses and widths, against
// Hammerstad-Jensen with its thickness correction (rows with t up to 0.6 W, where the correction
// holds). The metal layer of er 1 left a slab as thin as the strip across the domain, which the
// mesher could not fill (W/h 3 at t 1 um, every width at t 0.1 um); a strip 0.1 um thick and
// 4 mm wide was refused as smaller than the geometry tolerance of its 80 mm domain.
TEST(FemPhysics, MicrostripTableAgainstHammerstadJensenWithThickness)
{
    struct Row {
        double h, er, t, u;  // um, um
    };
    const Row rows[] = {
        {50, 9.8, 0.1, 0.1}, {100, 4, 0.1, 1},   {200, 2.2, 0.1, 20}, {100, 4, 1, 3},
        {100, 4, 1, 10},     {50, 2.2, 1, 20},   {200, 9.8, 1, 0.3},  {100, 4, 5, 10},
        {50, 4, 5, 0.3},     {200, 2.2, 5, 3},   {100, 4, 35, 1},     {200, 4, 35, 0.3},
        {50, 9.8, 35, 20},   {200, 2.2, 35, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "h " << r.h << " er " << r.er << " t " << r.t << " W/h " << r.u);
        const LineCaps caps = SolveLine(MetalLayerMicrostrip(r.h, r.er, r.t, r.u * r.h));
        const ClosedForm hj = HammerstadJensen(r.u, r.t / r.h, r.er);
        EXPECT_NEAR(Z0(caps.c, caps.c0) / hj.z0, 1.0, 5e-3);
        // Its eeff of thick narrow strips lies below the mesh-converged figure (0.6% at
        // t = W / 3: 2.585 against 2.600, which the default mesh gives within 0.05%).
        EXPECT_NEAR(caps.eeff() / hj.eeff, 1.0, 1e-2);
    }
}

// Two strips 100 um x 1 um, 50 um apart, in a metal layer of er 1 without a plane, one the
// return: 194.5 ohm by an open-domain boundary-element solver (the default mesh lies 0.4% below,
// a mesh refined 2.5 and 8 times 0.25% and 0.08% below). Strips 0.1 um thick approach the
// zero-thickness coplanar strips, (eta0) K(k) / K(k'), k = S / (S + 2 W): 198.21 ohm.
TEST(FemPhysics, PlanelessThinPairInAir)
{
    struct Row {
        double t, z, tol;
    };
    const Row rows[] = {{1.0, 194.5, 5e-3}, {0.1, 198.21, 1e-2}};
    for (const Row& r : rows) {
        Section s;
        s.unit = 1e-6;
        s.back = false;
        s.layers = {{r.t, 1.0, 0.0}};
        s.traces = {{0.0, 0.0, 100.0, r.t, 1}, {150.0, 0.0, 100.0, r.t, 0}};
        const double z = BarsZ0(s);
        EXPECT_NEAR(z / r.z, 1.0, r.tol) << "t " << r.t;
        EXPECT_LT(z, 198.21) << "t " << r.t;  // thickness lowers Z; linear elements too
    }
}
