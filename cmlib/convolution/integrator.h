// Recursive-convolution integrator: a fitted difference model (cmlib/fit/diffModel.h) applied to
// a vector of time samples. The fit's real part A0 + sum_k a_k / (1 + (f / p_k)^2) is realised as
// the causal response
//
//   H(s) = A + sum_k a_k wc_k / (s + wc_k),   wc_k = 2 pi p_k,   A = A0,
//
// one state per output and pole: dz_gk/dt = wc_k (sum_j a_gjk u_j - z_gk), y_g = (A u)_g + sum_k
// z_gk. Each step updates the states with one exponential factor per pole, so its cost does not
// grow with simulated time. Every array comes from the library pool; nothing is freed per record.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ORV {

struct cmPool;
struct DiffModel;

enum { INTEG_STEP_INVARIANT = 0, INTEG_RAMP_INVARIANT = 1 };
enum { INTEG_INITIALISE = -1, INTEG_EVALUATE = 0, INTEG_ACCEPT = 1 };

// Factors of one step length.
struct integratorFactors {
    double h;       // step (s); negative: unused
    double* bm;     // [m] exp(-h wc_k)
    double* dm;     // [m] input weight of the step
};

struct integrator {
    int32_t size;       // n inputs and outputs
    int32_t method;     // INTEG_STEP_INVARIANT (held input) or INTEG_RAMP_INVARIANT (linear input)
    int32_t segments;   // 1: the line is never divided
    int32_t order;      // m poles
    double timeStep;    // the step bm and dm belong to; 0 after set-up
    double* wc;         // [m] pole rates (rad/s)
    double* bm;         // [m] decay factors of timeStep
    double* y;          // [n] output of the last evaluation
    double* xOld;       // [n] input of the last accepted step
    double* B;          // [n] history part of y
    double* dm;         // [m] input weight of timeStep
    double* dmOld;      // [m] input weight of the accepted step (ramp invariant)
    double** zm;        // n x m states after the evaluated step
    double** zmOld;     // n x m states after the last accepted step
    double** A;         // n x n direct matrix of the evaluation
    double** D;         // n x n zero-frequency matrix (base of the ramp-invariant direct matrix)
    double*** ai;       // [n] n x m residues ai[g][j][k]
    // work kept by the record
    int32_t capacity;   // poles the pole-sized arrays hold
    double** drive;     // n x m: sum_j ai[g][j][k] xOld_j of the accepted state
    integratorFactors factors[2];  // the two step lengths used last (a time point alternates two)
    int32_t lastFactors;           // the slot used last
    double trialStep;   // step whose states zm and B hold (negative: none since the last change)
};

// Creates the record in *slot when it is empty, else reloads it, from the fit: n, m, wc =
// 2 pi corner frequencies, ai, A = the constant terms, D = the zero-frequency sample; step
// invariant, time step 0. 0, or 2 when the pool gives no memory (reported fatal with
// "integrator model").
int integratorSetup(integrator** slot, const DiffModel* fit, cmPool** pool);
// The same from plain arrays: wcHz[m], ai(g, j, k) = residues[(g * n + j) * m + k], A0 and D0
// n x n row-major.
int integratorLoad(integrator** slot, int n, int m, const double* wcHz, const double* residues,
                   const double* A0, const double* D0, cmPool** pool);

// Selects the method (the record is step invariant after set-up), before the initialising step:
// the two methods keep their states in different forms.
void integratorSetMethod(integrator* rec, int method);

// One step of length h (s) with input u[n]. INTEG_INITIALISE: the steady state of the constant
// input u (y = (A + sum_k ai_k) u). INTEG_EVALUATE: y and B of a trial step from the accepted
// state; any number of trials leave the accepted state as it is. INTEG_ACCEPT: evaluate and make
// the result the accepted state. A step shorter than 1e-14 s is a step of length 0: the states
// stay as accepted and y follows the present input through A.
void integratorStep(integrator* rec, double h, const double* u, int action);

// Writes the record as text to the open stream and closes it.
void integratorDump(const integrator* rec, std::FILE* stream);

} // namespace ORV
