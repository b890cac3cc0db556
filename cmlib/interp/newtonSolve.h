// Globally convergent Newton solver for one unknown (backtracking line search on 1/2 F^2).
#pragma once

#include "cmlib/interp/solverWorkspace.h"

namespace ORV {

struct newtonProblem {
    void* data;
    // F(x); also writes it into f[0].
    double (*residual)(void* data, double x, double* f);
    // dF/dx into jac[0][0].
    void (*derivative)(void* data, double x, double** jac);
};

// Solves F(x) = 0 from the start value in *x; *x is the result (the last point tried on
// failure). 0 converged, 1 failed, or the non-zero result of the factorisation of a singular
// derivative. Without a workspace a temporary one is made and freed on every way out.
int newtonSolve(double* x, solverWorkspace* ws, const newtonProblem* problem);

// One backtracking line search from xold along p; 0 accepted, 1 stalled. x and f hold the last
// trial point, test the relative step size.
int newtonLineSearch(double xold, double fref, double gradient, double p, double stpmax,
                     double* x, double* f, double* test, const newtonProblem* problem,
                     double* fvec);

} // namespace ORV
