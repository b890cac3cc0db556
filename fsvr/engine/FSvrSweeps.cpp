/*
 * Spreads a low and a high solve, with optional resistance solves between them, over a list of
 * frequencies. Both sweeps check their inputs, build an inductance curve if the caller gave none,
 * make the frequencies, allocate the points in a SweepPoints, fill them and call store(). The
 * result record is replaced in store() alone, so an earlier return keeps the old result and the
 * destructor frees the unfinished points. The roughness sweep adds a surface factor and a
 * dielectric model at each frequency.
 */
#include "fsvr/engine/FSvrSweeps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/engine/FSvrInductanceCurve.h"

namespace ORV {

namespace {

// The points of a sweep, made whole before the result record takes them.
struct SweepPoints {
    std::vector<double> freqs;
    std::vector<FSvrRlgc*> sets;
    // Frees whatever store() has not handed over, which covers every early return of the sweeps.
    ~SweepPoints()
    {
        for (FSvrRlgc* s : sets) fsvrFreeRlgc(s);
    }
    int32_t make(int32_t n)
    {
        // The null entries matter when an allocation fails halfway: the destructor then walks the
        // whole vector and must not meet stray pointers.
        sets.assign(freqs.size(), nullptr);
        for (FSvrRlgc*& s : sets)
            if (fsvrNewRlgc(n, &s)) return FSvrCode::MEMORY;
        return 0;
    }
    // Hands the points to the data root's result record (replacing what it held).
    int32_t store()
    {
        FSvrResult* res = sFSvrDat ? sFSvrDat->fsvrRes : nullptr;
        if (!res) return FSvrCode::TLINE_ERR;
        const std::size_t count = sets.size();
        auto** points = static_cast<FSvrRlgc**>(std::malloc(count * sizeof(FSvrRlgc*)));
        auto* f = static_cast<double*>(std::malloc(count * sizeof(double)));
        // Both arrays must exist before the old result is cleared, so running out of memory leaves
        // the record as it was.
        if (!points || !f) {
            std::free(points);
            std::free(f);
            return FSvrCode::MEMORY;
        }
        std::copy(sets.begin(), sets.end(), points);
        std::copy(freqs.begin(), freqs.end(), f);
        fsvrClearResult(res);
        res->points = points;
        res->freqs = f;
        res->count = static_cast<int32_t>(count);
        // The record owns the sets from here on; without this clear the destructor would free them
        // under it.
        sets.clear();
        return 0;
    }
};

bool usable(const FSvrRlgc* set, int32_t n)
{
    return set && set->n == n && set->R && set->L && set->G && set->C;
}

// R(i, j) of one sweep point: the skin-effect law from the high set, not below R_DC; or the solves'
// curve, where only the diagonal is kept at R_DC or above (a mutual resistance that falls below its
// DC value with frequency is what the solves found).
double sweepR(int32_t i, int32_t j, double f, double fLow, const FSvrRlgc* low,
              const FSvrRSolves* between, double w, const FSvrRlgc* high, double factor)
{
    // The high set's R is scaled by sqrt(f / w). With 10 at w, a quarter of w and factor 1, the
    // law gives 5; a low-set value of 6 would win.
    if (!between || between->empty())
        return std::max(std::sqrt(f) * factor * (high->R[i][j] / std::sqrt(w)), low->R[i][j]);
    const double r = factor * fsvrInterpolatedR(i, j, f, fLow, low, *between, w, high);
    return i == j ? std::max(r, low->R[i][j]) : r;
}

// The curve the sweep takes: the one given, else (into own) the low and the high solve's and those
// between.
int32_t curveOf(const FSvrLCurve* given, double fLow, const FSvrRlgc* low, const FSvrRSolves* between,
                double w, const FSvrRlgc* high, FSvrLCurve& own)
{
    // The own curve stays unfilled in this case, so callers must read the given curve instead of
    // it.
    if (given) return 0;
    return fsvrInductanceCurve(nullptr, nullptr, fLow, low, between ? *between : FSvrRSolves{}, w, high,
                               nullptr, &own);
}

}  // namespace

double fsvrKnotValue(double f, double f0, double v0, double f1, double v1)
{
    // Returning v1 itself at f1 gives a solve's exact value at its own frequency, free of rounding
    // from log and pow.
    if (!(f1 > f0) || f == f1) return v1;
    // The position x is the fraction of the way in log f: 1e7 between 1e6 and 1e8 gives 0.5.
    // Values 1 and 4 then give 2 in log-log, while -1 and 4 give 1.5 on the linear path.
    const double x = std::log(f / f0) / std::log(f1 / f0);
    if (v0 > 0.0 && v1 > 0.0) return v0 * std::pow(v1 / v0, x);
    return v0 + (v1 - v0) * x;
}

double fsvrInterpolatedR(int32_t i, int32_t j, double f, double fLow, const FSvrRlgc* low,
                         const FSvrRSolves& between, double w, const FSvrRlgc* high)
{
    // The low set is knot 0, the high set is knot count - 1, and the solves between sit one place
    // up from their index. Both lambdas must keep to this numbering.
    const std::size_t count = between.freqs.size() + 2;
    auto knotF = [&](std::size_t k) {
        return k == 0 ? fLow : k + 1 == count ? w : between.freqs[k - 1];
    };
    auto knotR = [&](std::size_t k) {
        const FSvrRlgc* set = k == 0 ? low : k + 1 == count ? high : between.sets[k - 1];
        return set->R[i][j];
    };
    if (!(f > fLow)) return knotR(0);
    if (!(f < w)) return knotR(count - 1);
    // Stops at the first knot not below f, or at the last one. With knots 1, 10, 100 and 1000, f =
    // 50 gives k = 2 and the pair 10 and 100, while f = 10 gives k = 1 and returns that solve's
    // value.
    std::size_t k = 1;
    while (k + 1 < count && knotF(k) < f) ++k;
    return fsvrKnotValue(f, knotF(k - 1), knotR(k - 1), knotF(k), knotR(k));
}

std::vector<double> fsvrSweepFrequencies(FSvrSettings* settings, int32_t N, double b, double w)
{
    bool lin = false;
    if (settings) {
        lin = std::strcmp(settings->sweepScale, "LIN") == 0;
        if (!lin && std::strcmp(settings->sweepScale, "LOG") != 0)
            fsvrCopyText(settings->sweepScale, "LOG", "sweep scale");
    }
    std::vector<double> f(static_cast<std::size_t>(std::max(N, 0)));
    if (lin) {
        const double step = N > 1 ? (w - b) / (N - 1) : w - b;
        for (int32_t k = 0; k < N; ++k) f[static_cast<std::size_t>(k)] = b + k * step;
    } else {
        if (b <= 0.0) b = 1.0;
        // With b = 0 taken as 1, w = 1e6 and N = 4, the ratio is 100 and the points are 1, 100,
        // 1e4 and 1e6.
        const double ratio = N >= 2 ? std::pow(w / b, 1.0 / (N - 1)) : 1.0;
        for (int32_t k = 0; k < N; ++k) f[static_cast<std::size_t>(k)] = b * std::pow(ratio, k);
    }
    return f;
}

int32_t fsvrPlainSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                       const FSvrRSolves* between, const FSvrLCurve* inductance)
{
    if (!sFSvrDat || !sFSvrDat->settings || !low) return FSvrCode::TLINE_ERR;
    const int32_t n = low->n;
    // The order n comes from the low set, so a high set of another order is refused before the
    // loops index it.
    if (!usable(low, n) || !usable(high, n)) return FSvrCode::RLGCMAT_SPACE_ERR;
    FSvrSettings* s = sFSvrDat->settings;
    FSvrLCurve own;
    if (int32_t code = curveOf(inductance, fLow, low, between, w, high, own)) return code;
    const FSvrLCurve& curve = inductance ? *inductance : own;
    SweepPoints sweep;
    sweep.freqs = fsvrSweepFrequencies(s, s->points < 2 ? 30 : s->points, b, w);
    if (int32_t code = sweep.make(n)) return code;
    for (std::size_t k = 0; k < sweep.freqs.size(); ++k) {
        const double f = sweep.freqs[k];
        FSvrRlgc* p = sweep.sets[k];
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                p->R[i][j] = sweepR(i, j, f, fLow, low, between, w, high, 1.0);
                p->L[i][j] = high->L[i][j] + curve.Excess(i, j, f);
                p->C[i][j] = high->C[i][j];
                p->G[i][j] = low->G[i][j];
            }
        }
    }
    return sweep.store();
}

int32_t fsvrGcTlSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                      const FSvrRSolves* between, const FSvrLCurve* inductance)
{
    if (!sFSvrDat || !sFSvrDat->settings || !low) return FSvrCode::TLINE_ERR;
    const FSvrGcModel& gc = sFSvrDat->gc;
    const int32_t version = gc.version;
    // The version is settled before the matrices are looked at, so these codes come back even when
    // a set is unusable.
    if (version == 1 || version == 3) return FSvrCode::MKL_ONLY_MODE;
    if (version != 0 && version != 2 && version != 11 && version != 21) {
        fsvrMessage("GC-TL Model version unknown\n");
        return FSvrCode::RLGC_INPUT;
    }
    const int32_t n = low->n;
    if (!usable(low, n) || !usable(high, n)) return FSvrCode::RLGCMAT_SPACE_ERR;
    FSvrSettings* s = sFSvrDat->settings;
    FSvrLCurve own;
    if (int32_t code = curveOf(inductance, fLow, low, between, w, high, own)) return code;
    const FSvrLCurve& curve = inductance ? *inductance : own;
    SweepPoints sweep;
    sweep.freqs = fsvrSweepFrequencies(s, std::max(s->points, 1), b, w);
    if (int32_t code = sweep.make(n)) return code;
    std::vector<double> internal;
    for (std::size_t k = 0; k < sweep.freqs.size(); ++k) {
        const double f = sweep.freqs[k];
        // The settings' stop frequency, not w, is the upper end of the range over which the factor
        // may be averaged.
        const double E = fsvrRoughnessFactor(f, &gc, s->fStop);
        double eEff = 0.0, tand = 0.0, eReal = 0.0, eImag = 0.0;
        if (int32_t code = fsvrDielectricModel(static_cast<int32_t>(k), n, high->L, high->C, low->G,
                                               f, gc.refFreq, &eEff, &tand, &eReal, &eImag))
            return code;
        // C and G are divided by eEff below, so a value near zero has to end the sweep here.
        if (std::fabs(eEff) <= 1e-20) {
            fsvrMessage("Input error in evaluating GC TLine model\n");
            return FSvrCode::RLGC_INPUT;
        }
        FSvrRlgc* p = sweep.sets[k];
        // The rough surface's internal inductance is E times the smooth one's (p->R holds the
        // smooth R until the rough one replaces it).
        internal.assign(static_cast<std::size_t>(n) * n, 0.0);
        // With E equal to 1 the extra inductance term is multiplied by zero, so the smooth R is
        // not needed and internal stays all zero.
        if (E != 1.0) {
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) p->R[i][j] = sweepR(i, j, f, fLow, low, between, w, high, 1.0);
            if (int32_t code = fsvrInternalInductance(p->R, low->R, n, f, &internal)) return code;
        }
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                // This overwrites the smooth R, so the internal inductance must already have been
                // computed from it.
                p->R[i][j] = sweepR(i, j, f, fLow, low, between, w, high, E);
                p->L[i][j] = high->L[i][j] + curve.Excess(i, j, f) + (E - 1.0) * internal[i * n + j];
                // With eReal = 3.8 and eEff = 4, C is 0.95 of the high set's.
                p->C[i][j] = eReal * high->C[i][j] / eEff;
                p->G[i][j] = std::fabs(tand) < 1e-20 ? 0.0 : eImag * low->G[i][j] / (eEff * tand);
            }
        }
    }
    return sweep.store();
}

}  // namespace ORV
