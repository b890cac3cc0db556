// Modal transient model of the lossless coupled line. With V the eigenvectors of L C and Lambda
// its eigenvalues, mode k is an ideal line of delay sqrt(Lambda_k) * length, and the
// characteristic admittance is Y = L^-1 V Lambda^1/2 V^-1. At each end the current into the line
// is Y v - 2 Y V a, a being the modal wave that left the other end one delay earlier.
#include "cmlib/devices/lltl/lltlLine.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/math/cmMatrix.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ORV {

namespace {

// sqrt(nH/cm * pF/cm) in s/cm, and sqrt(pF/nH) in S.
const double kDelayFactor = std::sqrt(1e-9 * 1e-12);
const double kAdmittanceFactor = std::sqrt(0.001);

// Heap work storage of the set-up, released when it goes out of scope.
struct TSetupWork {
    int n;
    double** m[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    explicit TSetupWork(int size) : n(size)
    {
        for (double**& a : m)
            matAlloc(n, n, &a);
    }
    ~TSetupWork()
    {
        for (double**& a : m)
            matFree(n, &a);
    }
    bool ok() const
    {
        for (double** a : m)
            if (!a)
                return false;
        return true;
    }
};

int invalid(cmContext* ctx)
{
    cmReport(ctx, CM_FATAL, 2012, lltlMessage);
    return 2012;
}

} // namespace

int lltlModalSetup(cmContext* ctx, LosslessLine* line, const double* volts)
{
    const int n = line->n;
    line->setupPending = 0;
    line->shortLine = 1;
    line->wavesAt = -1.0;
    TSetupWork w(n);
    const size_t count = size_t(n);
    std::vector<int> perm(count + 1, 0);
    std::vector<double> wr(count), wi(count), d(count), c(count), a(count), b(count);
    if (!w.ok()) {
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "matrices");
        return 2;
    }
    double** B = w.m[0];
    double** F = w.m[1];
    double** G = w.m[2];
    double** E = w.m[3];
    double** D = w.m[4];
    double** W = w.m[5];

    matCopy(line->L, B, n, n);
    if (matInverse(B, F, n) != 0)
        return invalid(ctx);
    matMultiply(line->L, line->C, G, n);
    matHessenbergReduce(G, perm.data(), n);
    matHessenbergVectors(G, E, perm.data(), n);
    // Values the eigen-solver leaves unfound fail the checks below.
    for (int i = 0; i < n; ++i) {
        wr[size_t(i)] = -1.0;
        wi[size_t(i)] = 1.0;
    }
    matHessenbergEigen(G, wr.data(), wi.data(), E, n);
    for (int i = 0; i < n; ++i) {
        if (wi[size_t(i)] != 0.0 || !(wr[size_t(i)] >= 0.0))
            return invalid(ctx);
        D[i][i] = std::sqrt(wr[size_t(i)]);
    }
    line->minDelay = HUGE_VAL;
    line->maxDelay = 0.0;
    for (int i = 0; i < n; ++i) {
        line->delay[i] = kDelayFactor * D[i][i] * line->length;
        line->minDelay = std::fmin(line->minDelay, line->delay[i]);
        line->maxDelay = std::fmax(line->maxDelay, line->delay[i]);
    }
    if (!(line->minDelay >= LLTL_SHORT_DELAY)) {
        cmReport(ctx, CM_WARNING, 2001, lltlMessage);
        line->dcSolved = 0;
        return 0;
    }

    matCopy(E, B, n, n);
    if (matInverse(B, line->VInverse, n) != 0)
        return invalid(ctx);
    matMultiply(F, E, B, n);
    matMultiply(D, line->VInverse, W, n);
    matMultiply(B, W, line->Y, n);
    matScale(line->Y, kAdmittanceFactor, n);
    matMultiply(line->Y, E, line->YV2, n);
    matScale(line->YV2, 2.0, n);
    matCopy(line->Y, B, n, n);
    cmLineBranchForm(line->Y, n);
    if (matInverse(B, W, n) != 0)
        return invalid(ctx);
    matScale(W, LLTL_SERIES_G, n);

    // The DC state: conductor k carries 101 S times the voltage across NkFk; the waves are
    // (v - Z i) / 2 arriving at the near end and (v + Z i) / 2 at the far end.
    const cmLineLayout* p = line->ports;
    for (int k = 0; k < n; ++k)
        d[size_t(k)] = line->dcSolved ? volts[p->series[k]] : 0.0;
    matVecMultiply(W, d.data(), c.data(), n);
    for (int k = 0; k < n; ++k) {
        const double mean = 0.5 * (volts[p->nearRef[k]] + volts[p->farRef[k]]);
        a[size_t(k)] = mean - c[size_t(k)];
        b[size_t(k)] = mean + c[size_t(k)];
    }
    cmWaveHistoryClear(&line->history);
    double *nearEntry = nullptr, *farEntry = nullptr;
    if (cmWaveHistoryPush(&line->history, 0.0, &nearEntry, &farEntry) != 0) {
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "modal data");
        return 2;
    }
    matVecMultiply(line->VInverse, a.data(), nearEntry, n);
    matVecMultiply(line->VInverse, b.data(), farEntry, n);
    for (int k = 0; k < n; ++k) {
        nearEntry[k] *= 0.5;
        farEntry[k] *= 0.5;
    }
    ctx->minDelay = std::fmin(ctx->minDelay, line->minDelay);
    line->shortLine = 0;
    line->dcSolved = 0;
    return 0;
}

void lltlEvaluate(LosslessLine* line, double t0)
{
    if (line->wavesAt == t0 && line->wavesVersion == line->history.version)
        return;
    const int n = line->n;
    for (int i = 0; i < n; ++i)
        cmWaveHistoryAt(&line->history, i, t0 - line->delay[i], &line->nearWave[i], &line->farWave[i]);
    matVecMultiply(line->YV2, line->nearWave, line->nearCurrent, n);
    matVecMultiply(line->YV2, line->farWave, line->farCurrent, n);
    line->wavesAt = t0;
    line->wavesVersion = line->history.version;
}

void lltlCommit(LosslessLine* line, double t1, const double* volts)
{
    if (line->shortLine || line->setupPending)
        return;
    if (!(t1 > cmWaveHistoryNewestTime(&line->history) + LLTL_SAME_TIME))
        return;
    const int n = line->n;
    lltlEvaluate(line, t1);  // the waves that arrived with the solution of t1
    double* nearVolt = line->work;
    double* farVolt = line->work + n;
    for (int k = 0; k < n; ++k) {
        nearVolt[k] = volts[line->ports->nearRef[k]];
        farVolt[k] = volts[line->ports->farRef[k]];
    }
    double *nearEntry = nullptr, *farEntry = nullptr;
    if (cmWaveHistoryPush(&line->history, t1, &nearEntry, &farEntry) != 0) {
        cmReport(cmGetContext(), CM_FATAL, 2, lltlMessage, "modal data");
        return;
    }
    // leaving the near end now, arriving at the far end later, and the other way round
    matVecMultiply(line->VInverse, nearVolt, farEntry, n);
    matVecMultiply(line->VInverse, farVolt, nearEntry, n);
    for (int k = 0; k < n; ++k) {
        farEntry[k] -= line->nearWave[k];
        nearEntry[k] -= line->farWave[k];
    }
    const double limit = t1 - line->maxDelay;
    if (limit > 0.0)
        cmWaveHistoryPrune(&line->history, limit);
}

} // namespace ORV
