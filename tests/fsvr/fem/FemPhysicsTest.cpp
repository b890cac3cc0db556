// The solver's capacitances against closed forms (constants from closed_forms.py), at the solver
// interface in pF/cm. Linear elements over-estimate C, so the stripline figures may only lie above.
#include <gtest/gtest.h>

#include "fsvr/fem/FemFixture.h"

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
        // The open top at five stack heights biases eeff upward.
        const double e = caps.eeff() / c.eeff - 1.0;
        EXPECT_GE(e, 0.0) << "W/h " << c.u;
        EXPECT_LE(e, 0.03) << "W/h " << c.u;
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
