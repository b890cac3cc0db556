// The recursive-convolution integrator against closed forms: the step response of the held-input
// recursion, the steady state of a constant input, trial steps that leave the accepted state, the
// zero-length step, the ramp-invariant recursion on piecewise-linear inputs, the causal response
// whose real part is the fit, and the dump.
#include "cmlib/convolution/integrator.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/math/cmMatrix.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace ORV;

namespace {

const double kTwoPi = 6.28318530717959;

// A model of n outputs and m poles: residues a(g, j, k), constant terms A(g, j).
struct TModel {
    int n, m;
    std::vector<double> wcHz;       // [m]
    std::vector<double> residues;   // [(g n + j) m + k]
    std::vector<double> A0;         // [g n + j]
    double a(int g, int j, int k) const { return residues[(size_t(g) * n + j) * m + k]; }
    // zero-frequency matrix A0 + sum_k a_k
    std::vector<double> D0() const
    {
        std::vector<double> d(A0);
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < m; ++k)
                    d[size_t(g) * n + j] += a(g, j, k);
        return d;
    }
};

TModel scalarModel()
{
    return {1, 2, {1e8, 3e9}, {0.4, -0.25}, {0.02}};
}

TModel coupledModel()
{
    TModel t{2, 3, {2e7, 5e8, 1e10}, {}, {0.5, -0.1, -0.1, 0.3}};
    for (int g = 0; g < 2; ++g)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                t.residues.push_back((g == j ? 0.3 : -0.05) * (k + 1) * (g + 1) * (k % 2 ? -1.0 : 1.0));
    return t;
}

TModel directOnly()
{
    return {2, 0, {}, {}, {1.5, -0.5, 0.25, 2.0}};
}

class TIntegrator : public ::testing::Test {
protected:
    integrator* rec = nullptr;  // one slot, reloaded by every case
    cmContext* ctx = nullptr;
    void SetUp() override { ctx = cmEnsureContext(); }
    void Load(const TModel& t)
    {
        const std::vector<double> d = t.D0();
        ASSERT_EQ(0, integratorLoad(&rec, t.n, t.m, t.wcHz.data(), t.residues.data(), t.A0.data(), d.data(),
                                    &ctx->pool));
    }
};

std::vector<double> times(const std::vector<double>& steps)
{
    std::vector<double> t{0.0};
    for (double h : steps)
        t.push_back(t.back() + h);
    return t;
}

} // namespace

// Started at rest, then input u from the first step on: the held-input recursion gives
// y_k = A u + sum_i a_i (1 - exp(-w_i (t_k - t_1))) u, whatever the steps and however many trial
// steps of other lengths come between them.
TEST_F(TIntegrator, StepResponseOfTheHeldInput)
{
    struct Case {
        const char* name;
        TModel model;
        std::vector<double> u;
        std::vector<double> steps;
        bool trials;
    };
    const std::vector<double> even(40, 2e-12);
    std::vector<double> alternating;
    for (int k = 0; k < 40; ++k)
        alternating.push_back(k % 2 ? 1e-12 : 3.5e-12);
    const Case cases[] = {
        {"one output, even steps", scalarModel(), {1.0}, even, false},
        {"one output, alternating steps and trials", scalarModel(), {1.0}, alternating, true},
        {"coupled, alternating steps", coupledModel(), {1.0, -0.5}, alternating, false},
        {"coupled, long steps and trials", coupledModel(), {0.3, 2.0}, std::vector<double>(12, 4e-10), true},
        {"no poles", directOnly(), {1.0, -2.0}, alternating, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TModel& t = c.model;
        Load(t);
        const std::vector<double> zero(size_t(t.n), 0.0), probe(size_t(t.n), 7.0);
        integratorStep(rec, 0.0, zero.data(), INTEG_INITIALISE);
        const std::vector<double> at = times(c.steps);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            if (c.trials) {
                integratorStep(rec, 0.7 * c.steps[s], probe.data(), INTEG_EVALUATE);
                integratorStep(rec, c.steps[s], probe.data(), INTEG_EVALUATE);
                integratorStep(rec, 1.9 * c.steps[s], zero.data(), INTEG_EVALUATE);
            }
            integratorStep(rec, c.steps[s], c.u.data(), INTEG_ACCEPT);
            const double elapsed = at[s + 1] - at[1];
            for (int g = 0; g < t.n; ++g) {
                double expected = 0.0;
                for (int j = 0; j < t.n; ++j) {
                    double h = t.A0[size_t(g) * t.n + j];
                    for (int k = 0; k < t.m; ++k)
                        h += t.a(g, j, k) * -std::expm1(-kTwoPi * t.wcHz[size_t(k)] * elapsed);
                    expected += h * c.u[size_t(j)];
                }
                ASSERT_NEAR(expected, rec->y[g], 1e-13 * (1.0 + std::fabs(expected))) << "step " << s << " out " << g;
            }
        }
    }
}

// A constant input after the initialising step keeps y at the zero-frequency response (A +
// sum a) u, for steps of any length, trials between them and steps too short to count.
TEST_F(TIntegrator, ConstantInputStaysAtTheZeroFrequencyResponse)
{
    for (const TModel& t : {scalarModel(), coupledModel(), directOnly()}) {
        Load(t);
        const std::vector<double> u = t.n == 1 ? std::vector<double>{0.8} : std::vector<double>{0.8, -1.3};
        const std::vector<double> d = t.D0();
        integratorStep(rec, 0.0, u.data(), INTEG_INITIALISE);
        const double steps[] = {1e-12, 1e-12, 3e-12, 5e-15, 1e-9, 1e-12, 0.0, 2e-7};
        for (double h : steps) {
            for (int action : {INTEG_EVALUATE, INTEG_ACCEPT}) {
                integratorStep(rec, h, u.data(), action);
                for (int g = 0; g < t.n; ++g) {
                    double expected = 0.0;
                    for (int j = 0; j < t.n; ++j)
                        expected += d[size_t(g) * t.n + j] * u[size_t(j)];
                    ASSERT_NEAR(expected, rec->y[g], 1e-14 * (1.0 + std::fabs(expected))) << h;
                }
            }
        }
    }
}

// A step shorter than 1e-14 s leaves the states as accepted and lets y follow the input through A
// alone, also right after a trial of a long step (whose states must not be kept).
TEST_F(TIntegrator, StepsTooShortToCountKeepTheAcceptedState)
{
    const TModel t = coupledModel();
    Load(t);
    const std::vector<double> u0{1.0, 0.5}, u1{-2.0, 3.0};
    integratorStep(rec, 0.0, u0.data(), INTEG_INITIALISE);
    integratorStep(rec, 1e-11, u1.data(), INTEG_ACCEPT);
    integratorStep(rec, 1e-11, u1.data(), INTEG_ACCEPT);
    std::vector<double> history(2, 0.0);
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < t.m; ++k)
            history[size_t(g)] += rec->zmOld[g][k];
    integratorStep(rec, 3e-10, u0.data(), INTEG_EVALUATE);  // a trial that will not be accepted
    for (double h : {5e-15, 0.0}) {
        integratorStep(rec, h, u0.data(), INTEG_EVALUATE);
        for (int g = 0; g < 2; ++g) {
            const double expected = t.A0[size_t(g) * 2] * u0[0] + t.A0[size_t(g) * 2 + 1] * u0[1] + history[size_t(g)];
            EXPECT_NEAR(expected, rec->y[g], 1e-14) << h;
            EXPECT_NEAR(history[size_t(g)], rec->B[g], 1e-14) << h;
        }
    }
}

// Ramp-invariant recursion: exact for inputs linear over each step, so a ramp u = r t from rest
// gives y = A0 u + sum_k a_k r (t - (1 - exp(-w_k t)) / w_k) at every accepted point, with
// uneven steps and trials between them; a constant input stays at (A0 + sum a) u.
TEST_F(TIntegrator, RampInvariantFollowsPiecewiseLinearInputs)
{
    for (const TModel& t : {scalarModel(), coupledModel()}) {
        Load(t);
        integratorSetMethod(rec, INTEG_RAMP_INVARIANT);
        const std::vector<double> rate = t.n == 1 ? std::vector<double>{2e9} : std::vector<double>{2e9, -5e8};
        std::vector<double> u(size_t(t.n), 0.0), probe(size_t(t.n), 3.0);
        integratorStep(rec, 0.0, u.data(), INTEG_INITIALISE);
        double now = 0.0;
        for (int s = 0; s < 60; ++s) {
            const double h = (s % 3 == 0) ? 7e-12 : (s % 3 == 1 ? 2e-12 : 3e-11);
            now += h;
            for (int j = 0; j < t.n; ++j)
                u[size_t(j)] = rate[size_t(j)] * now;
            integratorStep(rec, 1.5 * h, probe.data(), INTEG_EVALUATE);
            integratorStep(rec, h, u.data(), INTEG_ACCEPT);
            for (int g = 0; g < t.n; ++g) {
                double expected = 0.0;
                for (int j = 0; j < t.n; ++j) {
                    expected += t.A0[size_t(g) * t.n + j] * u[size_t(j)];
                    for (int k = 0; k < t.m; ++k) {
                        const double w = kTwoPi * t.wcHz[size_t(k)];
                        expected += t.a(g, j, k) * rate[size_t(j)] * (now + std::expm1(-w * now) / w);
                    }
                }
                ASSERT_NEAR(expected, rec->y[g], 1e-9 * (1.0 + std::fabs(expected))) << s;
            }
        }
        const std::vector<double> d = t.D0();
        integratorStep(rec, 0.0, u.data(), INTEG_INITIALISE);
        for (double h : {1e-12, 4e-10, 0.0, 1e-12}) {
            integratorStep(rec, h, u.data(), INTEG_ACCEPT);
            for (int g = 0; g < t.n; ++g) {
                double expected = 0.0;
                for (int j = 0; j < t.n; ++j)
                    expected += d[size_t(g) * t.n + j] * u[size_t(j)];
                ASSERT_NEAR(expected, rec->y[g], 1e-12 * (1.0 + std::fabs(expected))) << h;
            }
        }
    }
}

// Set up from a fit: the corners become rates 2 pi p_k, the realised response A + sum a_k wc_k /
// (j w + wc_k) has the fitted value as its real part, and a step from rest jumps to the fit's
// constant term and settles at its zero-frequency sample.
TEST_F(TIntegrator, SetUpFromAFitRealisesTheFittedRealPart)
{
    auto sampler = [](void*, double f, int, DiffSample** slot) {
        if (!*slot)
            *slot = diffSampleNew(1);
        // real part of a lossy line's admittance-like curve: 0.02 S at high frequency, lower below
        const double x = f / 3e8;
        (*slot)->freq = f;
        (*slot)->values[0][0] = 0.02 - 0.012 / std::sqrt(1.0 + x * x);
        (*slot)->trace = (*slot)->values[0][0];
        return 0;
    };
    DiffModel* fit = nullptr;
    ASSERT_EQ(0, diffModelFit(sampler, nullptr, 1e9, 1e9, 1, 0.9999, &fit));
    ASSERT_EQ(0, integratorSetup(&rec, fit, &ctx->pool));
    ASSERT_EQ(fit->order, rec->order);
    for (double f : {0.0, 1e4, 1e7, 3e8, 2e9, 4e10}) {
        std::complex<double> H(rec->A[0][0], 0.0);
        for (int k = 0; k < rec->order; ++k)
            H += rec->ai[0][0][k] * rec->wc[k] / std::complex<double>(rec->wc[k], kTwoPi * f);
        EXPECT_NEAR(H.real(), diffModelValue(fit, 0, 0, f), 1e-12) << f;
    }
    double u = 0.0;
    integratorStep(rec, 0.0, &u, INTEG_INITIALISE);
    u = 1.0;
    integratorStep(rec, 1e-12, &u, INTEG_ACCEPT);
    EXPECT_NEAR(diffModelValue(fit, 0, 0, 1e30), rec->y[0], 1e-15);
    integratorStep(rec, 1.0, &u, INTEG_ACCEPT);  // held input: exact for any step
    EXPECT_NEAR(fit->samples->values[0][0], rec->y[0], 1e-15);
    diffModelFree(&fit);
}

// The dump writes the record's fields under their headings and closes the stream.
TEST_F(TIntegrator, DumpWritesTheRecordAndClosesTheStream)
{
    Load(coupledModel());
    const std::vector<double> u{1.0, 2.0};
    integratorStep(rec, 0.0, u.data(), INTEG_INITIALISE);
    integratorStep(rec, 1e-12, u.data(), INTEG_ACCEPT);
    orvtest::TempDir dir;
    const std::string path = dir.Path() + "/nYIntegDM.txt";
    integratorDump(rec, std::fopen(path.c_str(), "w"));  // written out only if closed
    const std::string text = orvtest::ReadFile(path);
    for (const char* part : {"Integrator:\n-----", "Order  #   = 3\n", "Size   #   = 2\n", "Time Step  = 1.000e-12\n",
                             "Int Method = Step Invariant\n\n", "wc. List:\n  1.257e+08 Hz\t", "zmOld:\n  ",
                             "ai[1][0]:\n  ", "-------------------------- END -----------------------\n"})
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
}
