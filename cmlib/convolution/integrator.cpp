/*
 * Computes the response of a linear system with n inputs and n outputs by recursive convolution:
 * every input-output pair has its own residues over one shared set of m real poles, and a step
 * gives y = A u + B. Loading comes first, then an INTEG_INITIALISE step for the steady state, then
 * trial steps of any length. Trials start from the accepted state (xOld, zmOld, dmOld, drive) and
 * write only zm, A, B and y, so a step can be retried with another input or length. INTEG_ACCEPT
 * makes the last trial the new accepted state.
 */
#include "cmlib/convolution/integrator.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/util/cmPool.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ORV {

namespace {

const double kTwoPi = 6.28318530717959;
// Steps shorter than this do not advance the states.
constexpr double kShortestStep = 1e-14;

// An empty request still takes one double, so that null can only mean failure.
double* poolDoubles(cmPool** pool, int count)
{
    void* p = nullptr;
    if (cmPoolAlloc(size_t(count > 0 ? count : 1) * sizeof(double), pool, &p) != 0)
        return nullptr;
    return static_cast<double*>(p);
}

// Arrays sized by n (taken once) and by the pole count (taken again when more poles come).
bool allocate(integrator* r, int n, int m, cmPool** pool)
{
    const bool fresh = r->size != n || !r->y;
    if (fresh) {
        r->size = n;
        // Below any pole count, so that the pole arrays are taken next even for m = 0.
        r->capacity = -1;
        r->y = poolDoubles(pool, n);
        r->xOld = poolDoubles(pool, n);
        r->B = poolDoubles(pool, n);
        void* p = nullptr;
        if (cmPoolAlloc(size_t(n > 0 ? n : 1) * sizeof(double**), pool, &p) != 0)
            return false;
        r->ai = static_cast<double***>(p);
        if (!r->y || !r->xOld || !r->B || matPoolAlloc(n, n, pool, &r->A) != 0 ||
            matPoolAlloc(n, n, pool, &r->D) != 0)
            return false;
    }
    if (m > r->capacity) {
        r->wc = poolDoubles(pool, m);
        r->dmOld = poolDoubles(pool, m);
        if (!r->wc || !r->dmOld)
            return false;
        for (integratorFactors& f : r->factors) {
            f.bm = poolDoubles(pool, m);
            f.dm = poolDoubles(pool, m);
            if (!f.bm || !f.dm)
                return false;
        }
        const int cols = m > 0 ? m : 1;
        for (int g = 0; g < n; ++g)
            if (matPoolAlloc(n, cols, pool, &r->ai[g]) != 0)
                return false;
        if (matPoolAlloc(n, cols, pool, &r->zm) != 0 || matPoolAlloc(n, cols, pool, &r->zmOld) != 0 ||
            matPoolAlloc(n, cols, pool, &r->drive) != 0)
            return false;
        // Set only after every pole array is there: after a failure the next call tries them all
        // again.
        r->capacity = m;
    }
    return true;
}

// The factors of step h into the current slot: the slot that already holds h, else the one not
// used last.
void selectFactors(integrator* r, double h)
{
    // Two slots let a caller that alternates between two step lengths avoid the exponentials. An
    // unused slot holds h = -1, which no step matches.
    int slot = -1;
    for (int s = 0; s < 2; ++s)
        if (r->factors[s].h == h)
            slot = s;
    if (slot < 0) {
        slot = 1 - r->lastFactors;
        integratorFactors& f = r->factors[slot];
        f.h = h;
        const bool ramp = r->method == INTEG_RAMP_INVARIANT;
        for (int k = 0; k < r->order; ++k) {
            if (h >= kShortestStep) {
                // For a pole at 1e9 Hz and h = 1e-10, x is 0.628: bm is 0.533, and dm is 0.467 for
                // the step form or 0.467 / 0.628 = 0.743 for the ramp form.
                const double x = h * r->wc[k];
                f.bm[k] = std::exp(-x);
                // 1 - exp(-x) without cancellation
                const double one = -std::expm1(-x);
                f.dm[k] = ramp ? one / x : one;
            } else {
                f.bm[k] = 1.0;
                // The limits of the formulas above as x goes to 0; the ramp form would otherwise
                // divide 0 by 0.
                f.dm[k] = ramp ? 1.0 : 0.0;
            }
        }
    }
    r->lastFactors = slot;
    r->bm = r->factors[slot].bm;
    r->dm = r->factors[slot].dm;
    r->timeStep = h;
}

// drive = sum_j ai[g][j][k] xOld_j: what the accepted input feeds each pole.
void updateDrive(integrator* r)
{
    const int n = r->size, m = r->order;
    for (int g = 0; g < n; ++g) {
        double* d = r->drive[g];
        for (int k = 0; k < m; ++k)
            d[k] = 0.0;
        for (int j = 0; j < n; ++j) {
            const double x = r->xOld[j];
            if (x == 0.0)
                continue;
            const double* a = r->ai[g][j];
            for (int k = 0; k < m; ++k)
                d[k] += a[k] * x;
        }
    }
}

// States and history part of a step of the current factors from the accepted state.
void advance(integrator* r)
{
    const int n = r->size, m = r->order;
    const bool ramp = r->method == INTEG_RAMP_INVARIANT;
    for (int g = 0; g < n; ++g) {
        const double* d = r->drive[g];
        const double* old = r->zmOld[g];
        double* z = r->zm[g];
        double b = 0.0;
        for (int k = 0; k < m; ++k) {
            // With a constant input the ramp states stay at -dm * d: the old state -dmOld * d
            // decays to -dmOld * bm * d, which the first term of w cancels. That is why dm of the
            // accepted step must be kept in dmOld.
            const double w = ramp ? r->dmOld[k] * r->bm[k] - r->dm[k] : r->dm[k];
            z[k] = w * d[k] + old[k] * r->bm[k];
            b += z[k];
        }
        r->B[g] = ramp ? -b : b;
    }
    // In the ramp form the gain from the present input depends on the step through dm, so A is
    // rebuilt here; in the step form it does not, and A is left alone.
    if (ramp)
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < n; ++j) {
                double s = r->D[g][j];
                for (int k = 0; k < m; ++k)
                    s -= r->ai[g][j][k] * r->dm[k];
                r->A[g][j] = s;
            }
    r->trialStep = r->timeStep;
}

// The only part that depends on the trial input, at n * n operations. A is therefore also the
// derivative of y with respect to u for this step.
void output(integrator* r, const double* u)
{
    const int n = r->size;
    for (int g = 0; g < n; ++g) {
        double s = r->B[g];
        const double* a = r->A[g];
        for (int j = 0; j < n; ++j)
            s += a[j] * u[j];
        r->y[g] = s;
    }
}

// Sets the state as if u had been applied forever. The ramp states are the negated drive, so B -
// and the residue sum taken from D cancel out and y = D u; the step form gives y = A u plus the
// residue sums times u.
void initialise(integrator* r, const double* u)
{
    const int n = r->size, m = r->order;
    const bool ramp = r->method == INTEG_RAMP_INVARIANT;
    vecCopy(u, r->xOld, n);
    updateDrive(r);
    for (int g = 0; g < n; ++g) {
        double b = 0.0;
        for (int k = 0; k < m; ++k) {
            const double z = ramp ? -r->drive[g][k] : r->drive[g][k];
            r->zmOld[g][k] = r->zm[g][k] = z;
            b += z;
        }
        r->B[g] = ramp ? -b : b;
    }
    if (ramp) {
        for (int k = 0; k < m; ++k)
            r->dmOld[k] = 1.0;
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < n; ++j) {
                double s = r->D[g][j];
                for (int k = 0; k < m; ++k)
                    s -= r->ai[g][j][k];
                r->A[g][j] = s;
            }
    }
    output(r, u);
    r->trialStep = -1.0;
}

} // namespace

// Returns 0, or 2 after reporting a failed allocation. Existing arrays are reused when n is the
// same and m fits. The method goes back to step-invariant and the state to zero, so
// integratorSetMethod has to come after this.
int integratorLoad(integrator** slot, int n, int m, const double* wcHz, const double* residues,
                   const double* A0, const double* D0, cmPool** pool)
{
    if (!*slot) {
        void* p = nullptr;
        if (cmPoolAlloc(sizeof(integrator), pool, &p) != 0 || !p) {
            cmReport(cmGetContext(), CM_FATAL, 2, nullptr, "integrator model");
            return 2;
        }
        *slot = static_cast<integrator*>(p);
    }
    integrator* r = *slot;
    if (!allocate(r, n, m, pool)) {
        cmReport(cmGetContext(), CM_FATAL, 2, nullptr, "integrator model");
        return 2;
    }
    r->order = m;
    r->method = INTEG_STEP_INVARIANT;
    r->segments = 1;
    r->timeStep = 0.0;
    r->trialStep = -1.0;
    r->lastFactors = 0;
    for (integratorFactors& f : r->factors)
        f.h = -1.0;
    for (int k = 0; k < m; ++k)
        r->wc[k] = wcHz[k] * kTwoPi;
    for (int g = 0; g < n; ++g)
        for (int j = 0; j < n; ++j) {
            // The pole index runs fastest: with n = 2 and m = 3, output 1, input 0, pole 2 is at
            // (1 * 2 + 0) * 3 + 2 = 8.
            for (int k = 0; k < m; ++k)
                r->ai[g][j][k] = residues[(size_t(g) * size_t(n) + size_t(j)) * size_t(m) + size_t(k)];
            r->A[g][j] = A0[size_t(g) * size_t(n) + size_t(j)];
            r->D[g][j] = D0[size_t(g) * size_t(n) + size_t(j)];
        }
    for (int g = 0; g < n; ++g) {
        r->y[g] = r->xOld[g] = r->B[g] = 0.0;
        for (int k = 0; k < m; ++k)
            r->zm[g][k] = r->zmOld[g][k] = r->drive[g][k] = 0.0;
    }
    selectFactors(r, 0.0);
    return 0;
}

// Flattens the fit into the layout integratorLoad reads. The final sample becomes the direct gain
// of the step form and the first sample the constant-input gain of the ramp form; a missing one
// counts as zero.
int integratorSetup(integrator** slot, const DiffModel* fit, cmPool** pool)
{
    const int n = fit->size, m = fit->order;
    const size_t nn = size_t(n) * size_t(n);
    std::vector<double> residues(nn * size_t(m > 0 ? m : 1)), A0(nn), D0(nn);
    for (int g = 0; g < n; ++g)
        for (int j = 0; j < n; ++j) {
            const size_t at = size_t(g) * size_t(n) + size_t(j);
            for (int k = 0; k < m; ++k)
                residues[at * size_t(m) + size_t(k)] = fit->ai[g][j][k];
            A0[at] = fit->finalSample ? fit->finalSample->values[g][j] : 0.0;
            D0[at] = fit->samples ? fit->samples->values[g][j] : 0.0;
        }
    return integratorLoad(slot, n, m, fit->wc, residues.data(), A0.data(), D0.data(), pool);
}

// dm differs between the methods, so both slots are dropped and the current step is worked out
// again. The states are not converted, and the ramp form keeps them with the opposite sign: an
// INTEG_INITIALISE step has to follow.
void integratorSetMethod(integrator* r, int method)
{
    r->method = method;
    for (integratorFactors& f : r->factors)
        f.h = -1.0;
    r->trialStep = -1.0;
    selectFactors(r, r->timeStep);
}

void integratorStep(integrator* r, double h, const double* u, int action)
{
    // h is ignored here; the factors of step 0 are selected so that timeStep matches the steady
    // state.
    if (action == INTEG_INITIALISE) {
        selectFactors(r, 0.0);
        initialise(r, u);
        return;
    }
    if (h < kShortestStep)
        h = 0.0;
    if (h != r->timeStep)
        selectFactors(r, h);
    // the states depend on the accepted state and h only: once per step length
    if (r->trialStep != h)
        advance(r);
    output(r, u);
    if (action == INTEG_ACCEPT) {
        // xOld must be replaced before updateDrive, which reads it, and only after advance has
        // used the drive of the old input.
        vecCopy(u, r->xOld, r->size);
        for (int g = 0; g < r->size; ++g)
            std::memcpy(r->zmOld[g], r->zm[g], sizeof(double) * size_t(r->order));
        if (r->method == INTEG_RAMP_INVARIANT)
            vecCopy(r->dm, r->dmOld, r->order);
        updateDrive(r);
        // zm stays the accepted state: the next trial of any step computes it afresh
        r->trialStep = -1.0;
    }
}

} // namespace ORV
