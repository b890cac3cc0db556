// Transient model of the lossy line (W-element). At each end the current into the line is the
// characteristic admittance applied to the end voltages minus twice the propagation function
// applied to the current wave that left the other end, mode i delayed by tau_i:
//
//   i_near = Yc * v_near - 2 Hd * V w_far(t - tau),  w_far = VInv (i_far + Hd * V w_near(t - tau)),
//
// each convolution a recursive one (cmlib/convolution). Per time point the history sources
// depend only on accepted state and the step, so Newton iterations cost only the stamp.
#include "cmlib/devices/lytl/lytlLine.h"

#include "cmlib/convolution/integrator.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlFitCache.h"
#include "cmlib/devices/lytl/lytlSamples.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/math/cmMatrix.h"

#include <cmath>

namespace ORV {

namespace {

constexpr double kFitTarget = 0.9999;
constexpr double kFitTop = 1e11;

// The fits of the line's table, made now when none is kept. Null after a fatal report.
const LytlLineFit* fitsOf(LossyLine* line, cmContext* ctx)
{
    RlgcSampleSet* set = line->set;
    const int n = line->n;
    if (const LytlLineFit* kept = lytlFitFind(set->tableKey, set->segmentLength))
        return kept;
    double fmin = set->tableLow, fmax = set->tableHigh;
    if (fmax - fmin > 1e-15 && fmax <= kFitTop)
        fmax = kFitTop;
    LytlLineFit fit;
    int rc = diffModelFit(lytlAdmittanceSampler, set, fmin, fmax, n, kFitTarget, &fit.admittance);
    if (rc == 0)
        rc = diffModelFit(lytlPropagationSampler, set, fmin, fmax, n, kFitTarget, &fit.propagation);
    if (rc != 0) {
        diffModelFree(&fit.admittance);
        diffModelFree(&fit.propagation);
        if (rc != 2)  // memory failures were reported where they arose
            cmReport(ctx, CM_FATAL, 1, lytlMessage);
        return nullptr;
    }
    // the modal transformation and delays of the propagation fit's top frequency
    fit.V.resize(size_t(n) * size_t(n));
    fit.VInv.resize(size_t(n) * size_t(n));
    fit.delays.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        fit.delays[size_t(i)] = line->segments * set->delays[i];
        for (int j = 0; j < n; ++j) {
            fit.V[size_t(i) * size_t(n) + size_t(j)] = set->Thf[i][j].re;
            fit.VInv[size_t(i) * size_t(n) + size_t(j)] = set->ThfInv[i][j].re;
        }
    }
    return lytlFitKeep(set->tableKey, set->segmentLength, std::move(fit));
}

void multiply(double* const* M, const double* x, double* y, int n) { matVecMultiply(M, x, y, n); }

// The waves of mode i that left the other ends at time b - tau_i.
void delayedWaves(LossyLine* line, double b)
{
    for (int i = 0; i < line->n; ++i)
        cmWaveHistoryAt(&line->history, i, b - line->delays[i], &line->bakWave[i], &line->fwdWave[i]);
}

// Propagation integrators driven by the delayed waves (in line coordinates).
void stepPropagation(LossyLine* line, double h, int action)
{
    double* w = line->work;
    multiply(line->V, line->bakWave, w, line->n);
    integratorStep(line->nHInteg, h, w, action);
    multiply(line->V, line->fwdWave, w, line->n);
    integratorStep(line->fHInteg, h, w, action);
}

} // namespace

int lytlFitIntegrators(LossyLine* line, cmContext* ctx)
{
    line->setupPending = 0;
    const LytlLineFit* fit = fitsOf(line, ctx);
    if (!fit)
        return 1;
    if (integratorSetup(&line->nYInteg, fit->admittance, &ctx->pool) != 0 ||
        integratorSetup(&line->fYInteg, fit->admittance, &ctx->pool) != 0 ||
        integratorSetup(&line->nHInteg, fit->propagation, &ctx->pool) != 0 ||
        integratorSetup(&line->fHInteg, fit->propagation, &ctx->pool) != 0)
        return 2;
    const int n = line->n;
    line->minDelay = 999999999999999.9;
    line->maxDelay = -999999999999999.9;
    for (int i = 0; i < n; ++i) {
        line->delays[i] = fit->delays[size_t(i)];
        line->minDelay = std::fmin(line->minDelay, line->delays[i]);
        line->maxDelay = std::fmax(line->maxDelay, line->delays[i]);
        for (int j = 0; j < n; ++j) {
            line->V[i][j] = fit->V[size_t(i) * size_t(n) + size_t(j)];
            line->VInv[i][j] = fit->VInv[size_t(i) * size_t(n) + size_t(j)];
        }
    }
    ctx->minDelay = std::fmin(ctx->minDelay, line->minDelay);
    return 0;
}

void lytlTranInit(cmContext* ctx, LossyLine* line, const double* volts)
{
    const int n = line->n;
    const cmLineLayout* p = line->ports;
    for (int i = 0; i < n; ++i) {
        line->n1Volt[i] = line->dcSolved ? volts[p->nearRef[i]] : 0.0;
        line->f1Volt[i] = line->dcSolved ? volts[p->farRef[i]] : 0.0;
    }
    integratorStep(line->nYInteg, 0.0, line->n1Volt, INTEG_INITIALISE);
    integratorStep(line->fYInteg, 0.0, line->f1Volt, INTEG_INITIALISE);
    // the DC currents of both ends and the waves leaving them
    double* a = line->work;
    double* b = line->work + n;
    multiply(line->Y11, line->n1Volt, a, n);
    multiply(line->Y12dc, line->f1Volt, b, n);
    for (int i = 0; i < n; ++i)
        line->nIBranch[i] = a[i] + b[i];
    multiply(line->Y11, line->f1Volt, a, n);
    multiply(line->Y12dc, line->n1Volt, b, n);
    for (int i = 0; i < n; ++i)
        line->fIBranch[i] = a[i] + b[i];
    double* forward = line->fwdWave;
    double* backward = line->bakWave;
    multiply(line->YLeaky, line->n1Volt, a, n);
    multiply(line->Y12dc, line->f1Volt, b, n);
    for (int i = 0; i < n; ++i)
        forward[i] = a[i] + 0.5 * b[i];
    multiply(line->YLeaky, line->f1Volt, a, n);
    multiply(line->Y12dc, line->n1Volt, b, n);
    for (int i = 0; i < n; ++i)
        backward[i] = a[i] + 0.5 * b[i];
    integratorStep(line->nHInteg, 0.0, backward, INTEG_INITIALISE);
    integratorStep(line->fHInteg, 0.0, forward, INTEG_INITIALISE);

    cmWaveHistoryClear(&line->history);
    double *nearEntry = nullptr, *farEntry = nullptr;
    if (cmWaveHistoryPush(&line->history, 0.0, &nearEntry, &farEntry) != 0) {
        cmReport(ctx, CM_FATAL, 2, lytlMessage, "Integrator");
        return;
    }
    multiply(line->VInv, backward, nearEntry, n);
    multiply(line->VInv, forward, farEntry, n);
    matCopy(line->nYInteg->A, line->Yt, n, n);
    cmLineBranchForm(line->Yt, n);
    line->evalVersion = -1;
    line->dcSolved = 0;
}

void lytlTranEvaluate(LossyLine* line, double t0, double t1)
{
    if (line->evalVersion == line->history.version && line->evalT0 == t0 && line->evalT1 == t1)
        return;
    const int n = line->n;
    // the integrators' accepted state is that of the newest entry
    const double h = t0 - cmWaveHistoryNewestTime(&line->history);
    integratorStep(line->nYInteg, h, line->n1Volt, INTEG_EVALUATE);
    integratorStep(line->fYInteg, h, line->f1Volt, INTEG_EVALUATE);
    delayedWaves(line, t0);
    stepPropagation(line, h, INTEG_EVALUATE);
    for (int i = 0; i < n; ++i) {
        line->nIsrc[i] = 2.0 * line->nHInteg->y[i] - line->nYInteg->B[i];
        line->fIsrc[i] = 2.0 * line->fHInteg->y[i] - line->fYInteg->B[i];
    }
    line->evalT0 = t0;
    line->evalT1 = t1;
    line->evalVersion = line->history.version;
}

void lytlAccept(LossyLine* line, double t1, double t2, const double* volts)
{
    (void)t2;
    if (line->setupPending || line->shortLine)
        return;
    const double last = cmWaveHistoryNewestTime(&line->history);
    if (!(t1 > last + LYTL_SAME_TIME))
        return;
    const int n = line->n;
    const cmLineLayout* p = line->ports;
    for (int i = 0; i < n; ++i) {
        line->n1Volt[i] = volts[p->nearRef[i]];
        line->f1Volt[i] = volts[p->farRef[i]];
    }
    const double h = t1 - last;
    integratorStep(line->nYInteg, h, line->n1Volt, INTEG_ACCEPT);
    integratorStep(line->fYInteg, h, line->f1Volt, INTEG_ACCEPT);
    delayedWaves(line, t1);
    stepPropagation(line, h, INTEG_ACCEPT);
    const double* nH = line->nHInteg->y;
    const double* fH = line->fHInteg->y;
    double* w = line->work;
    for (int i = 0; i < n; ++i) {
        line->nIBranch[i] = line->nYInteg->y[i] - 2.0 * nH[i];
        line->fIBranch[i] = line->fYInteg->y[i] - 2.0 * fH[i];
    }
    double *nearEntry = nullptr, *farEntry = nullptr;
    if (cmWaveHistoryPush(&line->history, t1, &nearEntry, &farEntry) != 0) {
        cmReport(cmGetContext(), CM_FATAL, 2, lytlMessage, "Integrator");
        return;
    }
    // heading for the near end: the wave leaving the far end, and the other way round
    for (int i = 0; i < n; ++i)
        w[i] = line->fIBranch[i] + fH[i];
    multiply(line->VInv, w, nearEntry, n);
    for (int i = 0; i < n; ++i)
        w[i] = line->nIBranch[i] + nH[i];
    multiply(line->VInv, w, farEntry, n);
    const double limit = t1 - line->maxDelay;
    if (limit > 0.0)
        cmWaveHistoryPrune(&line->history, limit);
}

} // namespace ORV
