/*
 * Finds a root of a function of one variable by Newton steps that are shortened until the merit
 * 1/2 F^2 has dropped enough. newtonSolve secures a workspace, solve iterates in it, and
 * newtonLineSearch chooses the length of each step and leaves x and F at the last point tried. A
 * solve clears the workspace and then uses its first two vectors and its matrix, so the callbacks
 * must not keep data there.
 */
#include "cmlib/interp/newtonSolve.h"

#include "cmlib/math/cmMatrix.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

// kTolF is compared with F unscaled, so the unit of the residual decides how strict it is; kTolX
// is relative to max(|x|, 1).
constexpr double kTolF = 1e-6;
constexpr double kTolX = 1e-7;
constexpr double kTolMin = 1e-4;
constexpr double kAlpha = 1e-4;
constexpr int kMaxIterations = 100;

int solve(double* x, solverWorkspace* ws, const newtonProblem* problem)
{
    solverWorkspaceClear(ws);
    double* fvec = ws->vectors[0];
    double* rhs = ws->vectors[1];
    double F = problem->residual(problem->data, *x, fvec);
    if (std::fabs(F) <= kTolF)
        return 0;
    // The longest step allowed, fixed by the start value: 1500 for a start at 3.
    const double stpmax = 500.0 * std::max(std::fabs(*x), 1.0);
    const double fref = 0.5 * F * F;
    for (int it = 0; it < kMaxIterations; ++it) {
        problem->derivative(problem->data, *x, ws->matrix);
        // Gradient of 1/2 F^2, taken before the factorisation reuses the matrix and the line
        // search replaces F.
        const double g = ws->matrix[0][0] * F;
        const double xold = *x;
        rhs[0] = -F;
        const int lu = matLUDecompose(ws->matrix, ws->index, 1);
        if (lu != 0)
            return lu;
        matLUSolve(ws->matrix, rhs, ws->index, 1);
        double test = 0.0;
        // rhs[0] now holds the full Newton step -F / F'.
        const int stalled =
            newtonLineSearch(xold, fref, g, rhs[0], stpmax, x, &F, &test, problem, fvec);
        if (std::fabs(F) <= kTolF)
            return 0;
        if (stalled) {
            test = std::fabs(g) * std::max(std::fabs(*x), 1.0) / std::max(fref, 0.5);
            return test <= kTolMin ? 1 : 0;
        }
        // A tiny step also ends the solve, even with |F| above kTolF: near x = 2000 a move of 2e-4
        // or less is enough.
        if (std::fabs(*x - xold) / std::max(std::fabs(*x), 1.0) <= kTolX)
            return 0;
    }
    return 1;
}

} // namespace

int newtonLineSearch(double xold, double fref, double gradient, double p, double stpmax,
                     double* x, double* f, double* test, const newtonProblem* problem,
                     double* fvec)
{
    if (std::fabs(p) > stpmax)
        p *= stpmax / std::fabs(p);
    // For an uncut Newton step this is -F^2: F = 2 and F' = 4 give gradient 8, p = -0.5 and slope
    // -4.
    const double slope = gradient * p;
    *test = std::fabs(p) / std::max(std::fabs(xold), 1.0);
    // At this fraction the relative step is 1e-6; a shorter one is not worth trying.
    const double lamin = 1e-6 / *test;
    double lam = 1.0, lam2 = 0.0, f2 = 0.0;
    // The whole step is always tried: a Newton step already below the step tolerance is the
    // converged point, not a stall.
    while (lam >= lamin || lam == 1.0) {
        *x = xold + lam * p;
        *f = problem->residual(problem->data, *x, fvec);
        const double merit = 0.5 * (*f) * (*f);
        if (merit < fref + kAlpha * lam * slope)
            return 0;
        double tmp;
        if (lam == 1.0) {
            // Minimum of the parabola through both merits and the slope at 0: fref = 2, slope = -4
            // and merit = 4 give 4 / 12, a third of the step.
            tmp = -slope / (2.0 * (merit - fref - slope));
        } else {
            // From the second cut on, a cubic is fitted to the last two trials, which is why lam2
            // and f2 are kept.
            const double r1 = merit - fref - lam * slope;
            const double r2 = f2 - fref - lam2 * slope;
            const double a = (r1 / (lam * lam) - r2 / (lam2 * lam2)) / (lam - lam2);
            const double b = (-lam2 * r1 / (lam * lam) + lam * r2 / (lam2 * lam2)) / (lam - lam2);
            if (a == 0.0) {
                tmp = -slope / (2.0 * b);
            } else {
                const double disc = b * b - 3.0 * a * slope;
                if (disc < 0.0)
                    tmp = 0.5 * lam;
                else if (b <= 0.0)
                    tmp = (-b + std::sqrt(disc)) / (3.0 * a);
                else
                    tmp = -slope / (b + std::sqrt(disc));
            }
            tmp = std::min(tmp, 0.5 * lam);
        }
        lam2 = lam;
        f2 = merit;
        // The floor of a tenth keeps one poor fit from collapsing the step.
        lam = std::max(tmp, 0.1 * lam);
    }
    return 1;
}

int newtonSolve(double* x, solverWorkspace* ws, const newtonProblem* problem)
{
    solverWorkspace* own = nullptr;
    if (!ws || ws->capacity < 1 || !ws->matrix || ws->dimension < 1) {
        // Vectors and matrix are allocated by separate operations, and solve needs both.
        solverWorkspaceManage(&own, 1, WS_VECTORS);
        solverWorkspaceManage(&own, 1, WS_MATRIX);
        if (!own || own->capacity < 1 || !own->matrix) {
            solverWorkspaceManage(&own, 1, WS_FREE);
            return 1;
        }
        ws = own;
    }
    const int rc = solve(x, ws, problem);
    // own is still null when the caller's workspace was used, and the call then frees nothing.
    solverWorkspaceManage(&own, 1, WS_FREE);
    return rc;
}

} // namespace ORV
