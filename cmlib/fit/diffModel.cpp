/*
 * Fits a sampled n x n matrix over frequency with a constant plus a weighted sum of basis
 * functions, one per pole, where all matrix entries share the poles. diffModelFit samples 0 Hz, a
 * high final frequency and a sweep, then chooses poles by fitting the trace, and at last solves
 * for the weights of each entry. The steps must run in that order, since the sweep sizes the
 * arrays and the workspace that the later ones use. Column k + 1 of lhsMtx has to match pole wc[k]
 * throughout, and column 0 is the constant. Functions returning int give 0 for success, and 2
 * marks missing memory or a missing sample.
 */
#include "cmlib/fit/diffModel.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/math/cmMatrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ORV {

namespace {

const double kThird = std::cbrt(10.0);  // 10^(1/3)
constexpr int kFirstColumns = 12;
constexpr int kColumnStep = 3;
constexpr int kFirstOrderLimit = 22;
constexpr int kSecondOrderLimit = 34;
constexpr double kGoodCorrelation = 0.99;
constexpr double kGapRatio = 95.0;

// Asks for at least one element, so null can only mean a lack of memory. The zero fill matters:
// the free functions rely on null pointers in structures that were only partly built.
void* zeroed(size_t count, size_t size)
{
    void* p = std::calloc(count ? count : 1, size);
    if (!p)
        cmReport(nullptr, CM_FATAL, 2, nullptr, "difference model");
    return p;
}

// Read through the pointer at each call, so the form follows the pointed-to value. A null pointer
// or a value other than 1 means first order.
bool secondOrder(const DiffModel* m) { return m->secondOrder && *m->secondOrder == 1; }

void freeSample(DiffSample* s, int n)
{
    if (!s)
        return;
    matFree(n, &s->values);
    std::free(s);
}

void freeList(DiffSample* s, int n)
{
    while (s) {
        DiffSample* next = s->next;
        freeSample(s, n);
        s = next;
    }
}

// rows and capacity must still be those the matrices were allocated with; V has capacity rows, the
// other two have rows. The caller's pointer is cleared, so a second call does nothing.
void freeWork(DiffFitWork** cell)
{
    DiffFitWork* w = *cell;
    if (!w)
        return;
    std::free(w->rhsVec);
    std::free(w->ansVec);
    std::free(w->fitted);
    std::free(w->singular);
    matFree(w->rows, &w->lhsMtx);
    matFree(w->rows, &w->U);
    matFree(w->capacity, &w->V);
    std::free(w);
    *cell = nullptr;
}

// Uses m->size to walk ai, so the size must not change while the arrays exist. The null tests let
// it release an array whose allocation stopped halfway.
void freeSampleArrays(DiffModel* m)
{
    std::free(m->poleOrder);
    std::free(m->wc);
    std::free(m->sampleFreq);
    m->poleOrder = nullptr;
    m->wc = nullptr;
    m->sampleFreq = nullptr;
    if (m->ai) {
        for (int i = 0; i < m->size; ++i) {
            for (int j = 0; m->ai[i] && j < m->size; ++j)
                std::free(m->ai[i][j]);
            std::free(m->ai[i]);
        }
        std::free(m->ai);
        m->ai = nullptr;
    }
}

// Per-sample arrays for N samples, zeroed. False without memory.
bool allocSampleArrays(DiffModel* m, int N)
{
    // N places are enough for the poles, as the fit stops at N - 1 of them. After a failure the
    // arrays made so far stay in the model and are released with it.
    freeSampleArrays(m);
    m->poleOrder = static_cast<int*>(zeroed(size_t(N), sizeof(int)));
    m->wc = static_cast<double*>(zeroed(size_t(N), sizeof(double)));
    m->sampleFreq = static_cast<double*>(zeroed(size_t(N), sizeof(double)));
    m->ai = static_cast<double***>(zeroed(size_t(m->size), sizeof(double**)));
    if (!m->poleOrder || !m->wc || !m->sampleFreq || !m->ai)
        return false;
    for (int i = 0; i < m->size; ++i) {
        m->ai[i] = static_cast<double**>(zeroed(size_t(m->size), sizeof(double*)));
        if (!m->ai[i])
            return false;
        for (int j = 0; j < m->size; ++j)
            if (!(m->ai[i][j] = static_cast<double*>(zeroed(size_t(N), sizeof(double)))))
                return false;
    }
    return true;
}

// Matrix of rows x cols holding the first copyCols columns of old (rows x ...); null without
// memory.
double** widened(double* const* old, int rows, int cols, int copyCols)
{
    double** m = nullptr;
    matAlloc(rows, cols, &m);
    if (m && old)
        for (int r = 0; r < rows; ++r)
            std::memcpy(m[r], old[r], sizeof(double) * size_t(copyCols));
    return m;
}

// Room for at least `columns` basis columns (the constant's included), keeping lhsMtx; the
// workspace is unchanged when memory runs out.
bool ensureColumns(DiffFitWork* w, int columns)
{
    if (columns <= w->capacity)
        return true;
    int cap = w->capacity;
    // Grows in steps of 3: a capacity of 12 becomes 15 when 13 columns are asked for.
    while (cap < columns)
        cap += kColumnStep;
    const int rows = w->rows;
    // The new arrays are all made before an old one is released, which is what keeps the workspace
    // intact on failure. Only lhsMtx is copied; the others are results that the next solve writes
    // again.
    double** lhs = widened(w->lhsMtx, rows, cap, w->capacity);
    double** U = widened(nullptr, rows, cap, 0);
    double** V = widened(nullptr, cap, cap, 0);
    auto* ans = static_cast<double*>(zeroed(size_t(cap), sizeof(double)));
    auto* sv = static_cast<double*>(zeroed(size_t(cap), sizeof(double)));
    if (!lhs || !U || !V || !ans || !sv) {
        matFree(rows, &lhs);
        matFree(rows, &U);
        matFree(cap, &V);
        std::free(ans);
        std::free(sv);
        return false;
    }
    matFree(rows, &w->lhsMtx);
    matFree(rows, &w->U);
    // V was allocated with the old capacity, so it has to go before capacity changes.
    matFree(w->capacity, &w->V);
    std::free(w->ansVec);
    std::free(w->singular);
    w->lhsMtx = lhs;
    w->U = U;
    w->V = V;
    w->ansVec = ans;
    w->singular = sv;
    w->capacity = cap;
    return true;
}

// Column k + 1 of the basis from pole k; row 0 (0 Hz) is 1 in either form.
void fillColumn(DiffModel* m, int k)
{
    double** A = m->work->lhsMtx;
    A[0][k + 1] = 1.0;
    for (int r = 1; r < m->sampleCount; ++r)
        A[r][k + 1] = diffModelBasis(m, k, m->sampleFreq[r]);
}

// Least squares over the first K + 1 columns; the constant is then set so that the model meets
// row 0 exactly.
void decompose(DiffModel* m)
{
    // The SVD gets a copy in U because lhsMtx is still needed by evaluate and for later poles. The
    // callers keep order + 1 within the number of rows.
    DiffFitWork* w = m->work;
    const int cols = m->order + 1;
    for (int r = 0; r < w->rows; ++r)
        std::memcpy(w->U[r], w->lhsMtx[r], sizeof(double) * size_t(cols));
    matSVD(w->U, w->rows, cols, w->singular, w->V);
}

void backSubstitute(DiffModel* m)
{
    DiffFitWork* w = m->work;
    const int K = m->order;
    matSVDSolve(w->U, w->singular, w->V, w->rows, K + 1, w->rhsVec, w->ansVec);
    // Every basis function is 1 at 0 Hz, so the model's value there is the constant plus the sum
    // of the weights. With a sample of 5 and weights 1.5 and 2 the constant becomes 1.5, replacing
    // the one from the least squares.
    double sum = 0.0;
    for (int c = 1; c <= K; ++c)
        sum += w->ansVec[c];
    w->ansVec[0] = w->rhsVec[0] - sum;
}

void solve(DiffModel* m)
{
    decompose(m);
    backSubstitute(m);
}

void evaluate(DiffModel* m)
{
    DiffFitWork* w = m->work;
    for (int r = 0; r < w->rows; ++r) {
        double s = 0.0;
        for (int c = 0; c <= m->order; ++c)
            s += w->lhsMtx[r][c] * w->ansVec[c];
        w->fitted[r] = s;
    }
}

// Pearson correlation of sampled (rhsVec) and fitted values; NaN when either is constant. The
// worst row is the first sweep row with the largest |x - y| (row 0, the 0 Hz sample, is met by
// construction: a corner there would divide by zero).
double diffModelCorrelation(const DiffModel* m, int* worst)
{
    const DiffFitWork* w = m->work;
    const int N = w->rows;
    const double* x = w->rhsVec;
    const double* y = w->fitted;
    double mx = 0.0, my = 0.0, err = -1.0;
    // Flatness is tested by exact comparison, because a constant side makes its sum of squares
    // zero and the quotient meaningless.
    bool xFlat = true, yFlat = true;
    *worst = 0;
    for (int r = 0; r < N; ++r) {
        mx += x[r];
        my += y[r];
        xFlat = xFlat && x[r] == x[0];
        yFlat = yFlat && y[r] == y[0];
        const double e = std::fabs(x[r] - y[r]);
        // err starts at -1, so a row is chosen even when the fit is exact. The strict comparison
        // keeps the first of equal errors.
        if (e > err && (r > 0 || N == 1)) {
            err = e;
            *worst = r;
        }
    }
    if (xFlat || yFlat)
        return std::nan("");
    mx /= N;
    my /= N;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int r = 0; r < N; ++r) {
        sxy += (x[r] - mx) * (y[r] - my);
        sxx += (x[r] - mx) * (x[r] - mx);
        syy += (y[r] - my) * (y[r] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// Rows follow the sample list, 0 Hz first. rhsVec keeps the traces afterwards, so diffModelIterate
// can solve again after adding a pole without loading them anew.
double fitTrace(DiffModel* m, int* worst)
{
    DiffFitWork* w = m->work;
    int r = 0;
    for (const DiffSample* s = m->samples; s && r < w->rows; s = s->next)
        w->rhsVec[r++] = s->trace;
    solve(m);
    evaluate(m);
    return diffModelCorrelation(m, worst);
}

// Appends pole f to wc (and to the ascending order when ordered); false without memory.
bool appendPole(DiffModel* m, double f, bool ordered)
{
    // wc keeps the poles in the order they were added, which leaves existing columns valid, while
    // poleOrder lists them ascending. With wc = {1e3, 1e6}, adding 1e4 makes it pole 2 and turns
    // poleOrder from {0, 1} into {0, 2, 1}. A pole added with ordered false is absent from
    // poleOrder, so addPoleNear must not follow until the poles are set afresh.
    const int K = m->order;
    // K poles, the new one and the constant make K + 2 columns.
    if (!ensureColumns(m->work, K + 2))
        return false;
    if (ordered) {
        int pos = 0;
        while (pos < K && m->wc[m->poleOrder[pos]] < f)
            ++pos;
        for (int q = K; q > pos; --q)
            m->poleOrder[q] = m->poleOrder[q - 1];
        m->poleOrder[pos] = K;
    }
    m->wc[K] = f;
    m->order = K + 1;
    fillColumn(m, K);
    return true;
}

// Adds a pole near x: 0, or -1 when the poles around x are closer than 0.02 decade.
int addPoleNear(DiffModel* m, double x)
{
    const int K = m->order;
    // When x equals a pole, below is that pole's place in ascending order. A second pole at the
    // same frequency would repeat a column, so another frequency is sought.
    int below = 0;
    bool equal = false;
    for (int k = 0; k < K; ++k) {
        below += m->wc[k] < x ? 1 : 0;
        equal = equal || m->wc[k] == x;
    }
    double f = x;
    if (equal) {
        const int* o = m->poleOrder;
        // This test comes first, so a single pole is halved: 1000 gives 500.
        if (below == 0) {
            f = 0.5 * m->wc[o[0]];
        } else if (below == K - 1) {
            f = 5.0 * m->wc[o[K - 1]];
        } else {
            const double lo = m->wc[o[below - 1]];
            const double hi = m->wc[o[below + 1]];
            const double at = m->wc[o[below]];
            if (std::log10(hi / lo) < 0.02)
                return -1;
            // Geometric mean of the two neighbours. For poles 1e3, 1e4 and 1e6 with x = 1e4 it
            // gives about 3.16e4. For 1e3, 1e4 and 1e5 it falls on 1e4 itself, so the midpoint
            // towards the upper neighbour is taken, 5.5e4.
            f = std::sqrt(hi / lo) * lo;
            if (std::fabs(f - at) < 0.1 * at)
                f = 0.5 * (hi + at);
        }
    }
    // Running out of memory also gives -1, and the pole set then stays as it was.
    return appendPole(m, f, true) ? 0 : -1;
}

// Splits wide gaps at the bottom of the pole set (the poles go to wc only).
void widenGaps(DiffModel* m)
{
    // N - 1 poles and the constant make N columns, as many as there are rows.
    const int cap = m->sampleCount - 1;
    if (m->order < 2)
        return;
    // The three frequencies are read before anything is appended, so the second test still sees
    // the original gap.
    const double w0 = m->wc[0];
    const double w1 = m->wc[m->poleOrder[1]];
    const bool third = m->order >= 3;
    const double w2 = third ? m->wc[m->poleOrder[2]] : 0.0;
    // The new pole is the geometric mean of the gap's ends: 1e3 and 1e5 have a ratio of 100, above
    // 95, and get a pole at 1e4.
    if (w1 / w0 > kGapRatio && m->order < cap)
        appendPole(m, std::sqrt(w1 / w0) * w0, false);
    if (third && w1 <= 1e5 && w2 / w1 > kGapRatio && m->order < cap)
        appendPole(m, std::sqrt(w2 / w1) * w1, false);
}

// Two poles a decade from the first sweep frequency to the last (at most N - 1 of them).
void logSpacedPoles(DiffModel* m)
{
    const int N = m->sampleCount;
    const double f1 = m->sampleFreq[1], fl = m->sampleFreq[N - 1];
    const double q = fl / f1;
    // For f1 = 1e3 and fl = 1e6, g is 6 and h is 1000^(1/5), about 3.98, which gives six poles
    // from 1e3 to 1e6 if N allows them.
    int g = int(std::ceil(2.0 * std::log10(q)));
    if (g > N - 1)
        g = N - 1;
    // With g below 2 the exponent would divide by zero or turn negative, so a fixed ratio of 2 is
    // used.
    const double h = g >= 2 ? std::pow(q, 1.0 / (g - 1)) : 2.0;
    // Drops the existing poles; the ordered appends below rebuild wc, poleOrder and the columns
    // from the start.
    m->order = 0;
    for (int k = 0; m->order < N - 1; ++k) {
        const double f = f1 * std::pow(h, double(k));
        // The small margin keeps the last pole when rounding puts it slightly above fl.
        if (!(f < 1.0001 * fl))
            break;
        if (!appendPole(m, f, true))
            return;
    }
}

// Where the sweep begins in the list: behind the 0 Hz sample, or at the head when there is none.
DiffSample** tailSlot(DiffModel* m)
{
    return m->samples ? &m->samples->next : &m->samples;
}

}  // namespace

// The zeroed node has a null next pointer and can be linked as it is. Once in a model's list it
// belongs to the model, which frees it with matrices of size n.
DiffSample* diffSampleNew(int n)
{
    auto* s = static_cast<DiffSample*>(zeroed(1, sizeof(DiffSample)));
    if (!s)
        return nullptr;
    matAlloc(n, n, &s->values);
    if (!s->values) {
        std::free(s);
        return nullptr;
    }
    return s;
}

double diffModelBasis(const DiffModel* m, int k, double f)
{
    // h is the frequency relative to the pole. The first-order form is 1 at 0 Hz, 0.5 at the pole
    // and 0.1 at three times the pole.
    const double h = f / m->wc[k];
    if (!secondOrder(m))
        return 1.0 / (1.0 + h * h);
    const double z = m->damping ? *m->damping : 0.0;
    const double a = 1.0 - h * h;
    return a / (a * a + 4.0 * z * z * h * h);
}

double diffModelValue(const DiffModel* m, int i, int j, double f)
{
    // After diffModelCoefficients the final sample's matrix holds the fitted constants, no longer
    // the sampled values.
    double v = m->finalSample ? m->finalSample->values[i][j] : 0.0;
    for (int k = 0; k < m->order; ++k)
        v += m->ai[i][j][k] * diffModelBasis(m, k, f);
    return v;
}

double diffModelFinalFrequency(double fmax)
{
    // Rounds almost always upwards to a third of a decade, from at least 5e10. For 5e10, 3 *
    // log10(f) + 0.95 is about 33.05, cut to 33, which gives 1e11; 2e11 gives about 2.15e11.
    const double f = fmax > 5e10 ? fmax : 5e10;
    const double e = std::trunc(3.0 * std::log10(f) + 0.95);
    return std::pow(10.0, e / 3.0);
}

int diffModelSweep(DiffModel* m, DiffSampler sampler, void* user, double fstop)
{
    // With fstop = 1e6 the points are 1e3, 1e4, 2.15e4, 4.64e4, 1e5, 2.15e5, 4.64e5, 1e6 and
    // finally x = 1.001e6. If x is below 1000 there are no sweep points.
    const double x = 1.001 * fstop;
    double b = 1000.0, c = 1000.0;
    DiffSample** slot = tailSlot(m);
    int count = 0;
    for (int s = 0; b <= x; ++s) {
        // The slot may already hold a node of an earlier sweep, which the sampler is handed for
        // reuse.
        const int rc = sampler(user, b, DIFF_SAMPLE_SWEEP, slot);
        if (rc != 0)
            return rc;
        if (!*slot)
            return 2;
        slot = &(*slot)->next;
        ++count;
        if (b == x)
            break;  // the last point
        if (s % 3 == 0) {
            // Each decade restarts from c, so rounding errors of the cube root do not add up.
            c *= 10.0;
            b = c;
        } else {
            b *= kThird;
        }
        // When the next step passes the end, x itself becomes the last point.
        if (b > x && b / kThird < x)
            b = x;
    }
    // Nodes of a longer earlier sweep.
    freeList(*slot, m->size);
    *slot = nullptr;

    const int N = 1 + count;
    // The arrays survive a repeated sweep of the same length. Otherwise the workspace goes too,
    // because its row count no longer fits.
    if (N != m->sampleCount || !m->wc) {
        m->sampleCount = N;
        if (!allocSampleArrays(m, N))
            return 2;
        freeWork(&m->work);
    }
    int r = 0;
    // Frequencies come from the nodes, so the sampler has to set freq in the samples it delivers.
    for (const DiffSample* s = m->samples; s && r < N; s = s->next)
        m->sampleFreq[r++] = s->freq;
    return 0;
}

int diffModelCreateWork(DiffModel* m)
{
    if (m->work && m->work->rows == m->sampleCount)
        return 0;
    freeWork(&m->work);
    auto* w = static_cast<DiffFitWork*>(zeroed(1, sizeof(DiffFitWork)));
    if (!w)
        return 2;
    // Attached to the model before its arrays exist, so that diffModelFree releases it if one of
    // them fails.
    m->work = w;
    w->rows = m->sampleCount;
    w->rhsVec = static_cast<double*>(zeroed(size_t(w->rows), sizeof(double)));
    w->fitted = static_cast<double*>(zeroed(size_t(w->rows), sizeof(double)));
    if (!w->rhsVec || !w->fitted || !ensureColumns(w, kFirstColumns))
        return 2;
    return 0;
}

// Needs a workspace and an order below sampleCount, since wc and poleOrder have only that many
// places.
int diffModelAddPole(DiffModel* m, double x) { return addPoleNear(m, x); }

void diffModelSeedPoles(DiffModel* m)
{
    m->order = 0;
    if (m->sampleCount < 2)
        return;  // no sweep sample: the model is the zero-frequency sample
    m->wc[0] = m->sampleFreq[1];
    m->poleOrder[0] = 0;
    m->order = 1;
}

void diffModelIterate(DiffModel* m, double threshold)
{
    const int N = m->sampleCount;
    DiffFitWork* w = m->work;
    // The constant's column is written once here; ensureColumns carries it over when the matrix
    // grows.
    for (int r = 0; r < w->rows; ++r)
        w->lhsMtx[r][0] = 1.0;
    for (int k = 0; k < m->order; ++k)
        fillColumn(m, k);
    int worst = 0;
    double r = fitTrace(m, &worst);

    const bool second = secondOrder(m);
    const int limit = second ? kSecondOrderLimit : (N < kFirstOrderLimit ? N : kFirstOrderLimit);
    // K + 1 columns must not exceed the N rows.
    while (r < threshold && m->order <= limit && m->order < N - 1) {
        // The new pole goes to the frequency where the trace is fitted worst.
        if (addPoleNear(m, m->sampleFreq[worst]) != 0)
            break;
        solve(m);
        evaluate(m);
        r = diffModelCorrelation(m, &worst);
    }
    if (second && r < kGoodCorrelation) {
        *m->secondOrder = 0;
        m->correlation = r;
        return;
    }
    // A good or constant fit keeps its poles and only has wide gaps filled; a poor one has them
    // replaced by an even spread.
    if (r >= kGoodCorrelation || std::isnan(r))
        widenGaps(m);
    else if (N >= 2)
        logSpacedPoles(m);
    m->correlation = fitTrace(m, &worst);
}

void diffModelCoefficients(DiffModel* m)
{
    DiffFitWork* w = m->work;
    const int n = m->size;
    // The matrix depends on the poles alone, so one decomposition serves all n * n entries and
    // only the right-hand side changes.
    decompose(m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int r = 0;
            for (const DiffSample* s = m->samples; s && r < w->rows; s = s->next)
                w->rhsVec[r++] = s->values[i][j];
            backSubstitute(m);
            for (int k = 0; k < m->order; ++k)
                m->ai[i][j][k] = w->ansVec[k + 1];
            if (m->finalSample)
                m->finalSample->values[i][j] = w->ansVec[0];
        }
}

int diffModelFit(DiffSampler sampler, void* user, double fmin, double fmax, int n,
                 double threshold, DiffModel** holder)
{
    // The matrices are sized by n, so a model of another size cannot be reused. A new model is
    // zeroed and thus first order; secondOrder and damping take effect only if set in a model of
    // the same size passed in.
    if (*holder && (*holder)->size != n)
        diffModelFree(holder);
    if (!*holder) {
        *holder = static_cast<DiffModel*>(zeroed(1, sizeof(DiffModel)));
        if (!*holder)
            return 2;
    }
    DiffModel* m = *holder;
    m->size = n;

    // Must come first: this sample becomes the head of the list and row 0 of the fit. After an
    // error the model stays in *holder for the caller to free.
    int rc = sampler(user, 0.0, DIFF_SAMPLE_DC, &m->samples);
    if (rc != 0)
        return rc;
    if (!m->samples)
        return 2;
    // Kept outside the list, so it is no row of the fit; its matrix later receives the constants.
    rc = sampler(user, diffModelFinalFrequency(fmax), DIFF_SAMPLE_FINAL, &m->finalSample);
    if (rc != 0)
        return rc;
    if (!m->finalSample)
        return 2;
    // The sweep runs a decade beyond fmax, so 1e9 leads to 1e10; for a single frequency it runs to
    // 5e10.
    const double fstop = fmax - fmin < 1e-15 ? 5e10 : 10.0 * fmax;
    rc = diffModelSweep(m, sampler, user, fstop);
    if (rc != 0)
        return rc;
    if (diffModelCreateWork(m) != 0)
        return 2;
    diffModelSeedPoles(m);
    diffModelIterate(m, threshold);
    diffModelCoefficients(m);
    return 0;
}

void diffModelFree(DiffModel** holder)
{
    if (!holder || !*holder)
        return;
    DiffModel* m = *holder;
    // The parts are freed before the model because they need its size. What secondOrder and
    // damping point to is left alone, as it is not the model's.
    freeWork(&m->work);
    freeSampleArrays(m);
    freeList(m->samples, m->size);
    freeSample(m->finalSample, m->size);
    std::free(m);
    *holder = nullptr;
}

}  // namespace ORV
