// The sample list of the lossy line and the modal decomposition of each sample.
#include "cmlib/devices/lytl/lytlSamples.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/devices/lytl/lytlModeBasis.h"
#include "cmlib/fit/matInterpolate.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/rlgc/lcfModel.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace ORV {

namespace {

const double kTwoPi = 6.28318530717959;
// An absolute tolerance in Hz. Neighbouring doubles lie further apart than this from 8 Hz upwards,
// so there only an identical frequency matches; the slack matters only close to 0 Hz.
constexpr double kSameFrequency = 1e-15;
constexpr double kNegligibleEigen = 1e-24;

// Takes samples at any stage: newSample passes one whose matrices are only partly allocated, and a
// sample never decomposed still has null eigen, T, TInv and Y from calloc.
void freeSample(RlgcSample* s, int n)
{
    if (!s)
        return;
    matFree(n, &s->R);
    matFree(n, &s->L);
    matFree(n, &s->G);
    matFree(n, &s->C);
    std::free(s->eigen);
    cmatFree(n, &s->T);
    cmatFree(n, &s->TInv);
    cmatFree(n, &s->Y);
    std::free(s);
}

// A sample with its four matrices (zeroed), or null (reported).
RlgcSample* newSample(int n, double f)
{
    // Zeroed memory makes the sample temporary, not decomposed and unlinked until a caller sets
    // inList or next.
    auto* s = static_cast<RlgcSample*>(std::calloc(1, sizeof(RlgcSample)));
    if (s) {
        matAlloc(n, n, &s->R);
        matAlloc(n, n, &s->L);
        matAlloc(n, n, &s->G);
        matAlloc(n, n, &s->C);
    }
    if (!s || !s->R || !s->L || !s->G || !s->C) {
        freeSample(s, n);
        cmReport(nullptr, CM_FATAL, 2, lytlMessage, "RLGC sample");
        return nullptr;
    }
    s->frequency = f;
    return s;
}

// Only the per-unit-length matrices are taken over. The decomposition depends on w = 2 pi f, so
// the copy must get its own even though R, L, G and C are equal.
RlgcSample* copyOf(const RlgcSample* from, int n, double f)
{
    RlgcSample* s = newSample(n, f);
    if (!s)
        return nullptr;
    matCopy(from->R, s->R, n, n);
    matCopy(from->L, s->L, n, n);
    matCopy(from->G, s->G, n, n);
    matCopy(from->C, s->C, n, n);
    return s;
}

// The caller guarantees a->frequency < f < b->frequency, so the interval has a nonzero width.
RlgcSample* between(const RlgcSample* a, const RlgcSample* b, int n, double f)
{
    RlgcSample* s = newSample(n, f);
    if (!s)
        return nullptr;
    const double fa = a->frequency, fb = b->frequency;
    matInterpolateSymmetric(n, fa, a->R, fb, b->R, f, s->R);
    matInterpolateSymmetric(n, fa, a->L, fb, b->L, f, s->L);
    matInterpolateSymmetric(n, fa, a->G, fb, b->G, f, s->G);
    matInterpolateSymmetric(n, fa, a->C, fb, b->C, f, s->C);
    return s;
}

// Y, Z, the eigenvalues and eigenvectors of Y Z. False when memory ran out (reported).
bool decompose(RlgcSampleSet* set, RlgcSample* s)
{
    const int n = set->n;
    // The modal storage is allocated at the first decomposition, so table points that are never
    // asked for cost only their four real matrices.
    if (!s->eigen) {
        s->eigen = static_cast<cmComplex*>(std::calloc(size_t(n), sizeof(cmComplex)));
        cmatAlloc(n, n, &s->Y);
        cmatAlloc(n, n, &s->T);
        cmatAlloc(n, n, &s->TInv);
        if (!s->eigen || !s->Y || !s->T || !s->TInv) {
            cmReport(nullptr, CM_FATAL, 2, lytlMessage, "RLGC sample");
            return false;
        }
    }
    const double w = kTwoPi * s->frequency;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Z lives in the set and is overwritten by each decomposition that follows, while Y is
            // kept with the sample.
            set->Z[i][j] = {s->R[i][j], w * s->L[i][j]};
            s->Y[i][j] = {s->G[i][j], w * s->C[i][j]};
        }
    // Set before the solver runs, so a degenerate or failed sample counts as done too and is not
    // solved again at the next request.
    s->decomposed = 1;
    s->degenerate = 0;
    s->failed = 0;
    // Happens at 0 Hz for a line with G = 0. There are no modes to find: T and TInv are left
    // unfilled, and users must test degenerate before reading them.
    if (cmatIsZero(s->Y, n)) {
        s->degenerate = 1;
        return true;
    }
    // The reduction works on c1 in place, which is why Y Z is formed a second time further down.
    cmatMultiply(s->Y, set->Z, set->c1, n);
    cmatHessenbergReduce(set->c1, set->perm, n);
    // values the solver leaves unfound stay not-a-number: a failed decomposition
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < n; ++i)
        s->eigen[i] = {nan, nan};
    cmatEigen(set->c1, s->eigen, s->T, set->perm, n);
    // One value that is not finite fails the whole sample. A negligible one only marks it
    // degenerate, as with a single mode without shunt loss at 0 Hz, and its eigenvectors are still
    // completed; lytlAcLoad then falls back to the DC network.
    for (int i = 0; i < n; ++i) {
        const cmComplex& e = s->eigen[i];
        if (!std::isfinite(e.re) || !std::isfinite(e.im))
            s->failed = 1;
        else if (std::hypot(e.re, e.im) < kNegligibleEigen)
            s->degenerate = 1;
    }
    // True means only that memory sufficed. TInv is not computed here, so the caller has to look
    // at failed.
    if (s->failed)
        return true;
    // equal eigenvalues (modes of one velocity) get a sound basis of their eigenspace
    cmatMultiply(s->Y, set->Z, set->c2, n);
    lytlRepeatedModeBasis(set->c2, s->eigen, s->T, set->c1, n);
    // The inversion gets a copy, so T keeps the eigenvectors whatever happens to the argument. c2
    // is free for this because Y Z is no longer needed.
    cmatCopy(s->T, set->c2, n, n);
    cmatInverse(set->c2, s->TInv, n);
    return true;
}

// On false the arrays that did succeed stay in the set; the caller frees them by releasing the
// set.
bool allocWork(RlgcSampleSet* set)
{
    const int n = set->n;
    set->delays = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
    set->perm = static_cast<int*>(std::calloc(size_t(n) + 1, sizeof(int)));
    set->wr = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
    set->wi = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
    set->d = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
    set->s = static_cast<cmComplex*>(std::calloc(size_t(n), sizeof(cmComplex)));
    for (double*** m : {&set->w1, &set->w2, &set->w3, &set->D, &set->out})
        matAlloc(n, n, m);
    for (cmComplex*** m : {&set->Thf, &set->ThfInv, &set->Z, &set->H, &set->Hd, &set->Yc, &set->c1, &set->c2})
        cmatAlloc(n, n, m);
    return set->delays && set->perm && set->wr && set->wi && set->d && set->s && set->w1 && set->w2 &&
           set->w3 && set->D && set->out && set->Thf && set->ThfInv && set->Z && set->H && set->Hd && set->Yc && set->c1 &&
           set->c2;
}

} // namespace

RlgcSampleSet* lytlSampleSetCreate(const lcfModel* model, double segmentLength)
{
    const int n = model->lineCount;
    // The braces null every pointer, so lytlSampleSetRelease can take a set that is only half
    // built. It needs set->n as well, hence n is stored before the first allocation.
    auto* set = new (std::nothrow) RlgcSampleSet{};
    if (!set) {
        cmReport(nullptr, CM_FATAL, 2, lytlMessage, "RLGC sample");
        return nullptr;
    }
    set->n = n;
    set->segmentLength = segmentLength;
    if (!allocWork(set)) {
        lytlSampleSetRelease(&set);
        cmReport(nullptr, CM_FATAL, 2, lytlMessage, "RLGC matrix");
        return nullptr;
    }
    set->tableKey.push_back(n);
    set->tableKey.push_back(model->pointCount);
    // Samples are appended in the model's order. lytlSample searches the list by frequency, so the
    // points must come in ascending order.
    for (const lcfPoint* p = model->first; p; p = p->next) {
        RlgcSample* s = newSample(n, p->frequency);
        if (!s) {
            lytlSampleSetRelease(&set);
            return nullptr;
        }
        s->inList = 1;
        set->tableKey.push_back(p->frequency);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                s->R[i][j] = p->R[i][j];
                s->L[i][j] = p->L[i][j] * 1e-9;
                s->G[i][j] = p->G[i][j];
                s->C[i][j] = p->C[i][j] * 1e-12;
                // The key holds the table's own numbers, before unit scaling. Two lines and three
                // points give 2 + 3 * (1 + 4 * 4) = 53 entries. The fit lookup compares it
                // together with the segment length.
                for (double v : {p->R[i][j], p->L[i][j], p->G[i][j], p->C[i][j]})
                    set->tableKey.push_back(v);
            }
        if (set->last)
            set->last->next = s;
        else
            set->first = s;
        set->last = s;
        ++set->pointCount;
    }
    // Recorded now because lytlSample may later insert samples in front of the first point or
    // after the last, while the fit's frequency range must stay that of the table.
    if (set->first) {
        set->tableLow = set->first->frequency;
        set->tableHigh = set->last->frequency;
    }
    return set;
}

void lytlSampleSetRelease(RlgcSampleSet** cell)
{
    RlgcSampleSet* set = *cell;
    if (!set)
        return;
    const int n = set->n;
    // Only samples in the list are reached; temporary ones must go through lytlSampleRelease while
    // the set still exists, since it supplies n.
    for (RlgcSample* s = set->first; s;) {
        RlgcSample* next = s->next;
        freeSample(s, n);
        s = next;
    }
    std::free(set->delays);
    std::free(set->perm);
    std::free(set->wr);
    std::free(set->wi);
    std::free(set->d);
    std::free(set->s);
    for (double*** m : {&set->w1, &set->w2, &set->w3, &set->D, &set->out})
        matFree(n, m);
    for (cmComplex*** m : {&set->Thf, &set->ThfInv, &set->Z, &set->H, &set->Hd, &set->Yc, &set->c1, &set->c2})
        cmatFree(n, m);
    // The set holds std::vector members, so it is created with new and deleted, unlike the
    // calloc'ed samples.
    delete set;
    *cell = nullptr;
}

// Finds or builds the sample for f, links it if asked, and decomposes it on first use. An empty
// list gives null without a report.
RlgcSample* lytlSample(RlgcSampleSet* set, double f, int insert)
{
    const int n = set->n;
    RlgcSample* first = set->first;
    RlgcSample* last = set->last;
    if (!first)
        return nullptr;
    RlgcSample* s = nullptr;
    RlgcSample* before = nullptr;  // a new sample goes after this one (null: in front)
    bool found = false;
    // With a single point this branch and the next cover every frequency, so the walk below runs
    // only with first < f < last.
    if (f <= first->frequency) {
        if (std::fabs(f - first->frequency) < kSameFrequency) {
            s = first;
            found = true;
        } else {
            s = copyOf(first, n, f);
        }
    } else if (f >= last->frequency) {
        if (std::fabs(f - last->frequency) < kSameFrequency) {
            s = last;
            found = true;
        } else {
            s = copyOf(last, n, f);
            before = last;
        }
    } else {
        // With samples at 0, 1e6 and 1e9 Hz, f = 5e8 passes the first interval, is interpolated
        // between 1e6 and 1e9, and before becomes the 1e6 sample. Both ends are checked for a
        // match first, so no near-duplicate is built.
        for (RlgcSample* a = first; a->next; a = a->next) {
            if (std::fabs(f - a->frequency) < kSameFrequency) {
                s = a;
                found = true;
                break;
            }
            if (std::fabs(f - a->next->frequency) < kSameFrequency) {
                s = a->next;
                found = true;
                break;
            }
            if (f > a->frequency && f < a->next->frequency) {
                s = between(a, a->next, n, f);
                before = a;
                break;
            }
        }
    }
    if (!s)
        return nullptr;
    if (!found && insert) {
        s->inList = 1;
        // Linking behind before keeps the list ascending; last must move when a held copy goes
        // beyond it, or later searches would stop short.
        if (before) {
            s->next = before->next;
            before->next = s;
            if (before == set->last)
                set->last = s;
        } else {
            s->next = set->first;
            set->first = s;
        }
        ++set->pointCount;
    }
    // A sample found in the list is decomposed at most once and reused with its modes. On failure
    // a temporary one is freed here, because the caller gets no pointer to it.
    if (!s->decomposed && !decompose(set, s)) {
        if (!s->inList)
            freeSample(s, n);
        return nullptr;
    }
    return s;
}

// Can be called on whatever lytlSample returned, so callers need not know whether f hit a table
// point.
void lytlSampleRelease(RlgcSampleSet* set, RlgcSample* sample)
{
    if (sample && !sample->inList)
        freeSample(sample, set->n);
}

} // namespace ORV
