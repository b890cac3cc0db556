// DC and AC two-ports of the lossy line and the conductance network the device stamps.
//
// DC, with Gamma^2 = G R (current modes) and l the length: Y11 = phi(l^2 G R) (l R)^-1 and
// Y12 = -psi(l^2 G R) (l R)^-1, phi(u) = sqrt(u) coth(sqrt(u)), psi(u) = sqrt(u) / sinh(sqrt(u)):
// the line's coth and csch two-port, finite for every mode, also those without shunt loss
// (G = 0 gives Y11 = (l R)^-1 = -Y12). AC: Y11 = Yc + 2 P H H Yc, Y12 = -2 P H Yc, P =
// (I - H H)^-1.
//
// Branches (for a two-port of nodal blocks Y11, Y12 between the near ports NiNR and the far
// ports FiFR): NiNR, NiNj and their far twins carry Y11 in branch form, NiFj carries -Y12(i, j),
// NiFR the sum of row i of Y12, FiNR the sum of column i, and NRFR minus the sum of all its
// entries, so that the near terminals' currents sum to zero and so do the far ones'.
#include "cmlib/devices/lytl/lytlLine.h"

#include "cmlib/abi/cmNgspice.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmDevice.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlSamples.h"
#include "cmlib/math/cmMatrix.h"

#include <cmath>
#include <vector>

namespace ORV {

namespace {

const double kTwoPi = 6.28318530717959;
// A DC series admittance beyond this (a conductor of less than a micro-ohm) counts as a short:
// the conductor then gets the short line's 101 S in series.
constexpr double kLargestSeriesG = 1e6;

double phi(double u)
{
    if (u < 1e-8)
        return 1.0 + u / 3.0;
    const double x = std::sqrt(u);
    return x / std::tanh(x);
}

double psi(double u)
{
    if (u < 1e-8)
        return 1.0 - u / 6.0;
    const double x = std::sqrt(u);
    return x > 700.0 ? 0.0 : x / std::sinh(x);
}

// 2 x / (1 - exp(-2 x)) of x = sqrt(u)
double chi(double u)
{
    const double x = std::sqrt(u);
    if (x < 1e-8)
        return 1.0 + x;
    return 2.0 * x / -std::expm1(-2.0 * x);
}

// A heap matrix for the length of a call.
struct TWork {
    int n;
    double** m = nullptr;
    explicit TWork(int size) : n(size) { matAlloc(n, n, &m); }
    ~TWork() { matFree(n, &m); }
};

void zero(double** M, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            M[i][j] = 0.0;
}

// Sums of Y12 (and of its imaginary part) for the branches to the references.
void crossSums(LossyLine* line)
{
    const int n = line->n;
    line->refSum = line->refSumI = 0.0;
    for (int i = 0; i < n; ++i) {
        line->rowSum[i] = line->rowSumI[i] = line->colSum[i] = line->colSumI[i] = 0.0;
        for (int j = 0; j < n; ++j) {
            line->rowSum[i] += line->Y12[i][j];
            line->rowSumI[i] += line->Y12i[i][j];
            line->colSum[i] += line->Y12[j][i];
            line->colSumI[i] += line->Y12i[j][i];
        }
        line->refSum += line->rowSum[i];
        line->refSumI += line->rowSumI[i];
    }
}

// R(0) of the DC two-port: as given, or with every conductor's series resistance raised by
// 1 / (101 S) when the given one is (close to) singular. The inverse of l R into inv.
void seriesInverse(RlgcSampleSet* set, double* const* R, double length, double** Rdc, double** inv)
{
    const int n = set->n;
    matCopy(R, Rdc, n, n);
    for (int pass = 0; pass < 2; ++pass) {
        double** A = set->w3;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                A[i][j] = length * Rdc[i][j];
        bool usable = !matIsZero(A, n) && matInverse(A, inv, n) == 0;
        for (int i = 0; usable && i < n; ++i)
            for (int j = 0; j < n; ++j)
                usable = usable && std::isfinite(inv[i][j]) && std::fabs(inv[i][j]) <= kLargestSeriesG;
        if (usable || pass == 1)
            return;
        for (int i = 0; i < n; ++i)
            Rdc[i][i] += 1.0 / (LYTL_SHORT_G * length);
    }
}

void stampTwoPort(const LossyLine* line, bool ac)
{
    const cmLineLayout* p = line->ports;
    const int n = line->n;
    const bool out = !ac;
    for (int i = 0; i < n; ++i) {
        cmStampBranch(p->nearRef[i], line->Y[i][i], line->Yi[i][i], out);
        cmStampBranch(p->farRef[i], line->Y[i][i], line->Yi[i][i], out);
        cmStampBranch(p->series[i], -line->Y12[i][i], -line->Y12i[i][i], out);
        cmStampBranch(p->nearToFarRef[i], line->rowSum[i], line->rowSumI[i], out);
        cmStampBranch(p->farToNearRef[i], line->colSum[i], line->colSumI[i], out);
        for (int j = i + 1; j < n; ++j) {
            cmStampBranch(p->nearPair[i][j], line->Y[i][j], line->Yi[i][j], out);
            cmStampBranch(p->farPair[i][j], line->Y[i][j], line->Yi[i][j], out);
            cmStampBranch(p->cross[i][j], -line->Y12[i][j], -line->Y12i[i][j], out);
            cmStampBranch(p->cross[j][i], -line->Y12[j][i], -line->Y12i[j][i], out);
        }
    }
    cmStampBranch(p->refPair, -line->refSum, -line->refSumI, out);
}

} // namespace

int lytlDcSetup(LossyLine* line, cmContext* ctx)
{
    const int n = line->n;
    RlgcSampleSet* set = line->set;
    line->setupPending = 1;
    line->shortLine = 1;
    line->leaky = 0;

    RlgcSample* hf = lytlSample(set, 1e11, 0);
    if (!hf)
        return 2;
    const int rc = lytlModalReal(set, hf->C, hf->L, set->out, set->segmentLength, LYTL_REAL_DELAY, set);
    lytlSampleRelease(set, hf);
    if (rc != 0)
        return rc;
    line->minDelay = 999999999999999.9;
    line->maxDelay = -999999999999999.9;
    for (int i = 0; i < n; ++i) {
        line->delays[i] = line->segments * set->delays[i];
        if (!(line->delays[i] >= LYTL_SHORT_DELAY)) {
            cmReport(ctx, CM_INFO, 1001, lytlMessage);
            for (double** M : {line->Y11, line->Y12dc, line->YLeaky})
                zero(M, n);
            lytlDcNetwork(line);
            return 0;
        }
        line->minDelay = std::fmin(line->minDelay, line->delays[i]);
        line->maxDelay = std::fmax(line->maxDelay, line->delays[i]);
    }

    RlgcSample* dc = lytlSample(set, 0.0, 0);
    if (!dc)
        return 2;
    TWork rdc(n), series(n);
    if (!rdc.m || !series.m) {
        lytlSampleRelease(set, dc);
        return 2;
    }
    double** Rdc = rdc.m;
    double** inv = series.m;
    seriesInverse(set, dc->R, line->length, Rdc, inv);
    line->leaky = !matIsZero(dc->G, n);
    // l^2 G Rdc, and its functions times (l Rdc)^-1
    matMultiply(dc->G, Rdc, set->w3, n);
    lytlSampleRelease(set, dc);
    matScale(set->w3, line->length * line->length, n);
    std::vector<double> saved(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            saved[size_t(i) * size_t(n) + size_t(j)] = set->w3[i][j];
    double (*const functions[3])(double) = {phi, psi, chi};
    double** results[3] = {line->Y11, line->Y12dc, line->YLeaky};
    for (int f = 0; f < 3; ++f) {
        double** M = set->w1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                M[i][j] = saved[size_t(i) * size_t(n) + size_t(j)];
        if (lytlRealFunction(set, M, functions[f], set->out) != 0)
            return 1011;
        matMultiply(set->out, inv, results[f], n);
    }
    matScale(line->Y12dc, -1.0, n);
    matScale(line->YLeaky, 0.5, n);
    lytlDcNetwork(line);
    line->shortLine = 0;
    return 0;
}

void lytlDcNetwork(LossyLine* line)
{
    const int n = line->n;
    matCopy(line->Y11, line->Y, n, n);
    cmLineBranchForm(line->Y, n);
    matCopy(line->Y12dc, line->Y12, n, n);
    zero(line->Yi, n);
    zero(line->Y12i, n);
    crossSums(line);
}

int lytlAcLoad(LossyLine* line, double omega)
{
    const int n = line->n;
    RlgcSampleSet* set = line->set;
    RlgcSample* s = lytlSample(set, omega / kTwoPi, 0);
    if (!s)
        return 2;
    const bool degenerate = s->degenerate != 0;
    const int rc = degenerate ? 0 : lytlModalFunctions(set, s, n, LYTL_MODE_DC);
    lytlSampleRelease(set, s);
    if (rc != 0)
        return rc;
    if (degenerate) {
        lytlDcNetwork(line);  // 0 Hz
        return 0;
    }
    std::vector<cmComplex> storage(size_t(4 * n * n));
    std::vector<cmComplex*> rows(size_t(4 * n));
    for (int r = 0; r < 4 * n; ++r)
        rows[size_t(r)] = &storage[size_t(r) * size_t(n)];
    cmComplex** HH = &rows[0];
    cmComplex** P = &rows[size_t(n)];
    cmComplex** Y12 = &rows[size_t(2 * n)];
    cmComplex** Y11 = &rows[size_t(3 * n)];
    cmatMultiply(set->H, set->H, HH, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            set->c1[i][j] = {(i == j ? 1.0 : 0.0) - HH[i][j].re, -HH[i][j].im};
    cmatInverse(set->c1, P, n);
    cmatMultiply(P, set->H, set->c2, n);        // P H
    cmatMultiply(set->c2, set->Yc, Y12, n);     // P H Yc
    cmatMultiply(set->H, Y12, Y11, n);          // H P H Yc (P commutes with H)
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            line->Y[i][j] = set->Yc[i][j].re + 2.0 * Y11[i][j].re;
            line->Yi[i][j] = set->Yc[i][j].im + 2.0 * Y11[i][j].im;
            line->Y12[i][j] = -2.0 * Y12[i][j].re;
            line->Y12i[i][j] = -2.0 * Y12[i][j].im;
        }
    cmLineBranchForm(line->Y, n);
    cmLineBranchForm(line->Yi, n);
    crossSums(line);
    return 0;
}

void lytlStamp(const LossyLine* line, int analysis)
{
    const cmLineLayout* p = line->ports;
    const int n = line->n;
    const bool ac = analysis == MIF_AC;
    if (line->shortLine) {
        for (int i = 0; i < n; ++i) {
            cmStampBranch(p->series[i], LYTL_SHORT_G, 0.0, !ac);
            cmStampBranch(p->nearToFarRef[i], 0.0, 0.0, !ac);
            cmStampBranch(p->farToNearRef[i], 0.0, 0.0, !ac);
        }
        return;
    }
    if (analysis != MIF_TRAN) {
        stampTwoPort(line, ac);
        return;
    }
    for (int i = 0; i < n; ++i) {
        cmStampBranch(p->nearRef[i], line->Yt[i][i], 0.0, true);
        cmStampBranch(p->farRef[i], line->Yt[i][i], 0.0, true);
        for (int j = i + 1; j < n; ++j) {
            cmStampBranch(p->nearPair[i][j], line->Yt[i][j], 0.0, true);
            cmStampBranch(p->farPair[i][j], line->Yt[i][j], 0.0, true);
        }
    }
}

} // namespace ORV
