// The one-unknown Newton solver: roots from near and far, a start at the root, a singular
// derivative and a problem without a root.

#include <gtest/gtest.h>

#include "cmlib/interp/newtonSolve.h"

#include <cmath>
#include <functional>

using namespace ORV;

namespace {

struct TProblem {
    std::function<double(double)> f, df;
    int residuals = 0, derivatives = 0;
    newtonProblem p{this, &Residual, &Derivative};
    static double Residual(void* d, double x, double* fvec)
    {
        TProblem* self = static_cast<TProblem*>(d);
        ++self->residuals;
        return fvec[0] = self->f(x);
    }
    static void Derivative(void* d, double x, double** jac)
    {
        TProblem* self = static_cast<TProblem*>(d);
        ++self->derivatives;
        jac[0][0] = self->df(x);
    }
};

} // namespace

TEST(NewtonSolve, FindsRoots)
{
    struct Case {
        const char* name;
        std::function<double(double)> f, df;
        double start, root;
    };
    const Case cases[] = {
        {"cubic", [](double x) { return x * x * x - 2 * x - 5; }, [](double x) { return 3 * x * x - 2; },
         2.0, 2.0945514815423265},
        // Near the root the whole Newton step is below 1e-6 of x while |F| is still above 1e-6.
        {"exponential from far", [](double x) { return std::exp(x) - 10.0; },
         [](double x) { return std::exp(x); }, 12.0, std::log(10.0)},
        {"diode and resistor", [](double v) { return 1e-14 * (std::exp(v / 0.02585) - 1) + (v - 3.3) / 50; },
         [](double v) { return 1e-14 / 0.02585 * std::exp(v / 0.02585) + 0.02; }, 0.8, 0.0},
        {"arctan overshoot", [](double x) { return std::atan(x); },
         [](double x) { return 1.0 / (1.0 + x * x); }, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        for (bool own : {false, true}) {
            TProblem p{c.f, c.df};
            solverWorkspace* ws = nullptr;
            if (own) {
                solverWorkspaceManage(&ws, 4, WS_VECTORS);
                solverWorkspaceManage(&ws, 2, WS_MATRIX);
            }
            double x = c.start;
            EXPECT_EQ(newtonSolve(&x, ws, &p.p), 0) << c.name;
            EXPECT_LE(std::fabs(c.f(x)), 1e-6) << c.name;
            if (c.root != 0.0)
                EXPECT_NEAR(x, c.root, 1e-6) << c.name;
            solverWorkspaceManage(&ws, 0, WS_FREE);
        }
    }
}

TEST(NewtonSolve, StartAtARootMakesNoDerivativeCall)
{
    TProblem p{[](double x) { return x - 1.0 + 5e-7; }, [](double) { return 1.0; }};
    double x = 1.0;
    EXPECT_EQ(newtonSolve(&x, nullptr, &p.p), 0);
    EXPECT_EQ(p.derivatives, 0);
    EXPECT_EQ(p.residuals, 1);
    EXPECT_EQ(x, 1.0);
}

TEST(NewtonSolve, FailuresAreReportedByTheResult)
{
    // A zero derivative: the factorisation's result.
    TProblem flat{[](double x) { return x * x + 1.0; }, [](double x) { return 2.0 * x; }};
    double x = 0.0;
    EXPECT_EQ(newtonSolve(&x, nullptr, &flat.p), 1);
    // No root: the merit's minimum at 0 is found and reported as a failure.
    TProblem noRoot{[](double x) { return x * x + 1.0; }, [](double x) { return 2.0 * x; }};
    x = 3.0;
    EXPECT_NE(newtonSolve(&x, nullptr, &noRoot.p), 0);
    // A residual that is not a number ends in a stall, not a loop.
    TProblem nan{[](double x) { return x > 1.5 ? std::nan("") : x - 3.0; }, [](double) { return 1.0; }};
    x = 1.0;
    newtonSolve(&x, nullptr, &nan.p);
    EXPECT_LT(nan.residuals, 1000);
}
