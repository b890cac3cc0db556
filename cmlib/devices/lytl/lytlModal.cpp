// Modal functions of the lossy line and the two samplers of its fits. With T the eigenvectors of
// Y Z and s_i the principal roots of its eigenvalues: H = T diag(exp(-l s_i)) T^-1 and Yc =
// (T diag(s_i) T^-1)^-1 Y. At 0 Hz and at the top frequency the real forms are used: the
// characteristic admittance P^-1 sqrt(P Q) (R, G or L, C), which is symmetric also for matrices
// that do not commute.
#include "cmlib/devices/lytl/lytlSamples.h"

#include "cmlib/fit/diffModel.h"
#include "cmlib/math/cmMatrix.h"

#include <cmath>

namespace ORV {

namespace {

const double kTwoPi = 6.28318530717959;
constexpr int kInvalid = 1011;
constexpr double kRealEigen = 1e-15;  // largest imaginary part of an eigenvalue taken as real

// C = A diag(d) B.
void scaledProduct(cmComplex* const* A, const cmComplex* d, cmComplex* const* B, cmComplex** work,
                   cmComplex** C, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            work[i][j] = {A[i][j].re * d[j].re - A[i][j].im * d[j].im, A[i][j].re * d[j].im + A[i][j].im * d[j].re};
    cmatMultiply(work, B, C, n);
}

void identity(cmComplex** M, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            M[i][j] = {i == j ? 1.0 : 0.0, 0.0};
}

// The node of a sampler call: made on first use, given the frequency, the real part of M and
// the trace of that. False when memory ran out.
bool fillNode(DiffSample** node, int n, double f, cmComplex* const* M)
{
    if (!*node)
        *node = diffSampleNew(n);
    if (!*node)
        return false;
    DiffSample* s = *node;
    s->freq = f;
    s->trace = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            s->values[i][j] = M ? M[i][j].re : 0.0;
        s->trace += s->values[i][i];
    }
    return true;
}

bool realNode(DiffSample** node, int n, double f)
{
    if (!*node)
        *node = diffSampleNew(n);
    if (!*node)
        return false;
    (*node)->freq = f;
    return true;
}

void realTrace(DiffSample* s, int n)
{
    s->trace = 0.0;
    for (int i = 0; i < n; ++i)
        s->trace += s->values[i][i];
}

} // namespace

int lytlModalFunctions(RlgcSampleSet* set, RlgcSample* sample, int n, int mode)
{
    if (sample->failed)
        return kInvalid;
    const double l = set->segmentLength;
    if (!sample->degenerate)
        for (int i = 0; i < n; ++i) {
            cplxSqrt(&sample->eigen[i], &set->s[i]);
            if (set->s[i].re < 0.0 || !std::isfinite(set->s[i].re) || !std::isfinite(set->s[i].im))
                return kInvalid;
        }
    if (mode != LYTL_MODE_ADMITTANCE) {
        if (sample->degenerate) {
            identity(set->H, n);
        } else {
            std::vector<cmComplex> e(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const cmComplex x{-l * set->s[i].re, -l * set->s[i].im};
                cplxExp(&x, &e[size_t(i)]);
            }
            scaledProduct(sample->T, e.data(), sample->TInv, set->c1, set->H, n);
        }
        if (mode == LYTL_MODE_PROPAGATION) {
            const double w = kTwoPi * sample->frequency;
            std::vector<cmComplex> e(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                e[size_t(i)] = {std::cos(w * set->delays[i]), std::sin(w * set->delays[i])};
            scaledProduct(set->Thf, e.data(), set->ThfInv, set->c1, set->c2, n);
            cmatMultiply(set->c2, set->H, set->Hd, n);
        } else {
            cmatCopy(set->H, set->Hd, n, n);
        }
    }
    if (mode != LYTL_MODE_PROPAGATION) {
        if (sample->degenerate) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    set->Yc[i][j] = {0.0, 0.0};
        } else {
            std::vector<cmComplex> r(static_cast<size_t>(n));
            const cmComplex one{1.0, 0.0};
            for (int i = 0; i < n; ++i)
                cplxDivide(&one, &set->s[i], &r[size_t(i)]);
            scaledProduct(sample->T, r.data(), sample->TInv, set->c1, set->c2, n);
            cmatMultiply(set->c2, sample->Y, set->Yc, n);
        }
    }
    return 0;
}

namespace {

// Eigen-decomposition of M (destroyed): eigenvalues into set->wr, eigenvectors into set->w2 and
// their inverse into set->w1. 0, or 1011 when an eigenvalue is not real, is negative, or was not
// found.
int realDecompose(RlgcSampleSet* set, double** M)
{
    const int n = set->n;
    double** T = set->w2;
    matHessenbergReduce(M, set->perm, n);
    matHessenbergVectors(M, T, set->perm, n);
    // values the solver leaves unfound fail the checks below
    for (int i = 0; i < n; ++i) {
        set->wr[i] = -1.0;
        set->wi[i] = 1.0;
    }
    matHessenbergEigen(M, set->wr, set->wi, T, n);
    for (int i = 0; i < n; ++i)
        if (std::fabs(set->wi[i]) > kRealEigen || !(set->wr[i] >= 0.0) || !std::isfinite(set->wr[i]))
            return kInvalid;
    matCopy(T, set->w3, n, n);
    if (matInverse(set->w3, set->w1, n) != 0)
        return kInvalid;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(set->w1[i][j]))
                return kInvalid;
    return 0;
}

// out = T diag(set->d) T^-1 after realDecompose.
int recompose(RlgcSampleSet* set, double** out)
{
    const int n = set->n;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(set->d[i]))
            return kInvalid;
        for (int j = 0; j < n; ++j)
            set->D[i][j] = set->w2[i][j] * set->d[j];
    }
    matMultiply(set->D, set->w1, out, n);
    return 0;
}

} // namespace

int lytlRealFunction(RlgcSampleSet* set, double** M, double (*fn)(double), double** out)
{
    const int rc = realDecompose(set, M);
    if (rc != 0)
        return rc;
    for (int i = 0; i < set->n; ++i)
        set->d[i] = fn(set->wr[i]);
    return recompose(set, out);
}

int lytlModalReal(RlgcSampleSet* set, double* const* P, double* const* Q, double** out, double x, int kind,
                  RlgcSampleSet* receiver)
{
    const int n = set->n;
    matMultiply(P, Q, set->w1, n);
    const int rc = realDecompose(set, set->w1);
    if (rc != 0)
        return rc;
    for (int i = 0; i < n; ++i)
        set->d[i] = std::sqrt(set->wr[i]) * x;
    if (receiver) {
        for (int i = 0; i < n; ++i) {
            receiver->delays[i] = set->d[i];
            for (int j = 0; j < n; ++j) {
                receiver->Thf[i][j] = {set->w2[i][j], 0.0};
                receiver->ThfInv[i][j] = {set->w1[i][j], 0.0};
            }
        }
    }
    if (kind == LYTL_REAL_EXP)
        for (int i = 0; i < n; ++i)
            set->d[i] = std::exp(set->d[i]);
    if (kind != LYTL_REAL_ADMITTANCE)
        return recompose(set, out);
    // P^-1 sqrt(P Q)
    if (recompose(set, set->out) != 0)
        return kInvalid;
    matCopy(P, set->D, n, n);
    if (matInverse(set->D, set->w1, n) != 0)
        return kInvalid;
    matMultiply(set->w1, set->out, out, n);
    return 0;
}

int lytlAdmittanceSampler(void* user, double f, int mode, DiffSample** node)
{
    auto* set = static_cast<RlgcSampleSet*>(user);
    const int n = set->n;
    RlgcSample* s = lytlSample(set, f, 1);
    if (!s)
        return 2;
    if (mode == DIFF_SAMPLE_SWEEP) {
        const int rc = lytlModalFunctions(set, s, n, LYTL_MODE_ADMITTANCE);
        if (rc != 0)
            return rc;
        return fillNode(node, n, f, set->Yc) ? 0 : 2;
    }
    double** P = s->L;
    double** Q = s->C;
    if (mode == DIFF_SAMPLE_DC && !(matIsZero(s->R, n) && matIsZero(s->G, n))) {
        P = s->R;
        Q = s->G;
    }
    if (matIsZero(P, n))
        return kInvalid;
    if (matIsZero(Q, n))
        return fillNode(node, n, f, nullptr) ? 0 : 2;
    if (!realNode(node, n, f))
        return 2;
    const int rc = lytlModalReal(set, P, Q, (*node)->values, 1.0, LYTL_REAL_ADMITTANCE, nullptr);
    realTrace(*node, n);
    return rc;
}

int lytlPropagationSampler(void* user, double f, int mode, DiffSample** node)
{
    auto* set = static_cast<RlgcSampleSet*>(user);
    const int n = set->n;
    RlgcSample* s = lytlSample(set, f, 1);
    if (!s)
        return 2;
    if (!realNode(node, n, f))
        return 2;
    double** values = (*node)->values;
    if (mode == DIFF_SAMPLE_DC) {
        if (!matIsZero(s->R, n) && !matIsZero(s->G, n)) {
            const int rc = lytlModalReal(set, s->G, s->R, values, -set->segmentLength, LYTL_REAL_EXP, nullptr);
            if (rc != 0)
                return rc;
        } else {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    values[i][j] = i == j ? 1.0 : 0.0;
        }
        realTrace(*node, n);
        return 0;
    }
    if (mode == DIFF_SAMPLE_FINAL) {
        const int rc = lytlModalReal(set, s->C, s->L, values, set->segmentLength, LYTL_REAL_DELAY, set);
        if (rc != 0)
            return rc;
    }
    const int rc = lytlModalFunctions(set, s, n, LYTL_MODE_PROPAGATION);
    if (rc != 0)
        return rc;
    return fillNode(node, n, f, set->Hd) ? 0 : 2;
}

} // namespace ORV
