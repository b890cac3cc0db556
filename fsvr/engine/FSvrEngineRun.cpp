#include "fsvr/engine/FSvrEngineRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/engine/FSvrInductanceCurve.h"
#include "fsvr/engine/FSvrSweeps.h"
#include "fsvr/engine/FSvrLowerInverse.h"

namespace ORV {

namespace {

constexpr double kLightSquared = 8.987551787368176e16;  // (m/s)^2
constexpr double kLowFrequency = 1.0;                   // Hz, the low solve
constexpr double kMinHighFrequency = 1e9;               // Hz

// The two sets of a run; released unless the result record took them.
struct RunSets {
    FSvrRlgc* low = nullptr;
    FSvrRlgc* high = nullptr;
    ~RunSets()
    {
        fsvrFreeRlgc(low);
        fsvrFreeRlgc(high);
    }
};

// Conductors thinner (or narrower) than this many skin depths at the high frequency do not
// follow the skin-effect law below it: R is solved again at the table's frequencies below w.
constexpr double kThinSkinDepths = 10.0;
// A solve whose every R entry lies within this share of sqrt(R_ii R_jj) at DC from its DC value
// is the last one.
constexpr double kNearDc = 0.005;
// Two solves are at least this ratio apart (2^(1/8)): a table denser than that has points
// interpolated between its solves.
constexpr double kLeastRatio = 1.0905077326652577;

bool thinAt(const FSvrData* root, double w)
{
    const double mu0 = 4e-7 * 3.141592653589793;
    for (const FSvrCondLink* link = root->conductors; link && link->cond; link = link->next) {
        const FSvrConductor* c = link->cond;
        if (!(c->sigma > 0.0) || !(c->thickness > 0.0) || !(c->width > 0.0)) continue;
        const double depth = 1.0 / std::sqrt(3.141592653589793 * w * mu0 * c->sigma);
        if (std::min(c->thickness, c->width) < kThinSkinDepths * depth) return true;
    }
    return false;
}

// Whether every entry of the set's R, off the diagonal too, is within kNearDc of the low set's.
bool nearDc(const FSvrRlgc* set, const FSvrRlgc* low, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) {
            const double scale = std::sqrt(std::fabs(low->R[i][i] * low->R[j][j]));
            if (!(std::fabs(set->R[i][j] - low->R[i][j]) <= kNearDc * scale)) return false;
        }
    return true;
}

// The further R solves of thin conductors, released with the run.
struct BetweenSets {
    FSvrRSolves solves;
    std::vector<FSvrRlgc*> owned;
    ~BetweenSets()
    {
        for (FSvrRlgc* set : owned) fsvrFreeRlgc(set);
    }
};

// Static solves at the table's own frequencies below w, from the top down (a point closer than
// kLeastRatio to the last solve is passed over, none at or below 2 fLow), until every R entry is
// near its DC value; ascending in the result. The settings' frequencies are w again afterwards.
int32_t solveBetween(TFSvrBase* statics, FSvrSettings* s, int32_t n, double fLow, double w,
                     const FSvrRlgc* low, BetweenSets& between)
{
    const std::vector<double> table = fsvrSweepFrequencies(s, s->points, fLow, w);
    std::vector<FSvrRlgc*> sets;
    std::vector<double> freqs;
    int32_t code = 0;
    double last = w;
    for (auto at = table.rbegin(); at != table.rend() && code == 0; ++at) {
        const double f = *at;
        if (!(f * kLeastRatio <= last)) continue;
        if (!(f > fLow * 2.0)) break;
        FSvrRlgc* set = nullptr;
        if (fsvrNewRlgc(n, &set)) {
            code = FSvrCode::MEMORY;
            break;
        }
        between.owned.push_back(set);
        s->fStart = s->fStop = f;
        code = statics->Solve(set, 0);
        if (code != 0) break;
        sets.push_back(set);
        freqs.push_back(f);
        last = f;
        if (nearDc(set, low, n)) break;
    }
    s->fStart = s->fStop = w;
    if (code != 0) return code;
    between.solves.freqs.assign(freqs.rbegin(), freqs.rend());
    between.solves.sets.assign(sets.rbegin(), sets.rend());
    return 0;
}

bool homogeneous(const FSvrStack* stack)
{
    if (!stack || !stack->top || stack->layerCount < 1 || !stack->layers) return false;
    for (int16_t k = 1; k < stack->layerCount; ++k)
        if (stack->layers[k].er != stack->layers[0].er) return false;
    return true;
}

// Puts the driver's stack back in the data root and in the finite-element solver, and releases
// the vacuum copy: by Restore, or on the way out when a solver throws.
class VacuumStack {
public:
    VacuumStack(TFSvrBase* finite, const FSvrStack* saved, FSvrStack* copy)
        : mFinite(finite), mSaved(saved), mCopy(copy)
    {
        sFSvrDat->stackIn = copy;
    }
    ~VacuumStack()
    {
        if (!mCopy) return;
        try {
            Restore();
        } catch (...) {
        }
    }
    VacuumStack(const VacuumStack&) = delete;
    VacuumStack& operator=(const VacuumStack&) = delete;

    int32_t Restore()
    {
        sFSvrDat->stackIn = mSaved;
        sFSvrDat->flags = 0;
        fsvrFreeStack(mCopy);
        mCopy = nullptr;
        return mFinite->SetStack(mSaved);
    }

private:
    TFSvrBase* mFinite;
    const FSvrStack* mSaved;
    FSvrStack* mCopy;
};

// Solves the high set in vacuum: the finite-element solver gets a copy of the driver's stack
// with every permittivity 1, and the driver's stack again afterwards.
int32_t solveInVacuum(FSvrRlgc* high, int32_t outputForm)
{
    TFSvrBase* finite = SolverTable[FSVR_FINITE_SOLVER];
    const FSvrStack* saved = sFSvrDat->stackIn;
    if (!saved) return FSvrCode::EMPTY_STACK;
    FSvrStack* copy = fsvrCopyStack(saved);
    if (!copy) return FSvrCode::MEMORY;
    for (int16_t k = 0; k < copy->layerCount; ++k) copy->layers[k].er = 1.0;
    VacuumStack vacuum(finite, saved, copy);
    int32_t code = finite->SetStack(copy);
    if (code == 0) {
        sFSvrDat->flags = 1;
        code = finite->Solve(high, outputForm);
    }
    const int32_t restored = vacuum.Restore();
    return code ? code : restored;
}

// L := M^-1 x scale, both triangles, from the lower triangle of the capacitance matrix M.
int32_t externalInductance(double** M, int32_t n, double scale, FSvrRlgc* high)
{
    for (int32_t i = 0; i < n; ++i) {
        bool zero = true;
        for (int32_t j = 0; j < n && zero; ++j) zero = M[i][j] == 0.0;
        if (zero) {
            fsvrMessage("Capacitance matrix: line %d has no capacitance\n", static_cast<int>(i + 1));
            return FSvrCode::RLGCMAT_SPACE_ERR;
        }
    }
    FSvrMatrix* inv = nullptr;
    if (const int32_t code = fsvrLowerInverse(M, n, &inv)) {
        if (code == FSvrCode::MEMORY) return code;
        fsvrMessage("Capacitance matrix is singular\n");
        return FSvrCode::TLINE_ERR;
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) high->L[i][j] = inv->elem[i * n + j] * scale;
    fsvrFreeMatrix(inv);
    return 0;
}

void copyRows(double** from, double** to, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) std::copy(from[i], from[i] + n, to[i]);
}

// n rows of n doubles, released with the run.
struct RunRows {
    double** rows = nullptr;
    int32_t n = 0;
    ~RunRows()
    {
        if (rows) fsvrFreeRows(n, rows);
    }
};

}  // namespace

int32_t fsvrEngineRun(const FSvrSettings* /*settings*/, int32_t outputForm)
{
    FSvrData* root = sFSvrDat;
    if (!root || !root->settings || !root->fsvrRes) return FSvrCode::TLINE_ERR;
    if (!root->conductors) return FSvrCode::EMPTY_COND;
    TFSvrBase* finite = SolverTable[FSVR_FINITE_SOLVER];
    TFSvrBase* statics = SolverTable[FSVR_STATIC_SOLVER];
    if (!statics || (ActiveSolverIndex != FSVR_STATIC_SOLVER && !finite))
        return FSvrCode::SOLVER_INCONSISTENT;
    int32_t n = 0;
    if (int32_t code = fsvrLineCount(root, &n)) return code;

    RunSets sets;
    if (fsvrNewRlgc(n, &sets.low) || fsvrNewRlgc(n, &sets.high)) return FSvrCode::MEMORY;
    FSvrSettings* s = root->settings;

    s->fStart = kLowFrequency;
    if (int32_t code = finite ? finite->Solve(sets.low, outputForm) : 0) return code;
    if (int32_t code = statics->Solve(sets.low, 0)) return code;

    const double w = fsvrHighFrequency(s->fStop);
    s->fStart = s->fStop = w;
    // The static solver's own L at w, before the external inductance takes the high set's place.
    RunRows staticL;
    if (fsvrNewRows(n, &staticL.rows)) return FSvrCode::MEMORY;
    staticL.n = n;
    if (ActiveSolverIndex == FSVR_STATIC_SOLVER) {
        if (statics->Solve(sets.high, outputForm)) return FSvrCode::ERRX;
        copyRows(sets.high->L, staticL.rows, n);
    } else {
        if (int32_t code = finite->Solve(sets.high, outputForm)) return code;
        if (int32_t code = statics->Solve(sets.high, 0)) return code;
        copyRows(sets.high->L, staticL.rows, n);
        const FSvrStack* stack = root->stackIn;
        int32_t code = 0;
        if (homogeneous(stack)) {
            code = externalInductance(sets.low->C, n, 1e17 / (kLightSquared / stack->layers[0].er),
                                      sets.high);
        } else {
            code = solveInVacuum(sets.high, outputForm);
            if (code == 0) code = externalInductance(sets.high->C, n, 1e17 / kLightSquared, sets.high);
        }
        if (code) return code;
    }
    copyRows(sets.low->C, sets.high->C, n);
    copyRows(sets.low->G, sets.high->G, n);

    BetweenSets between;
    if (outputForm == FSVR_FORM_TABLE && s->points > 1 && ActiveSolverIndex != FSVR_STATIC_SOLVER &&
        thinAt(root, w)) {
        if (int32_t code = solveBetween(statics, s, n, kLowFrequency, w, sets.low, between))
            return code;
    }
    if (s->zeroNegativeR > 0) {
        fsvrClampNegativeR(sets.low);
        fsvrClampNegativeR(sets.high);
        fsvrFloorHighR(sets.low, sets.high);
        // The solves below w are kept as solved, negative mutual resistances aside.
        for (FSvrRlgc* set : between.owned) fsvrClampNegativeR(set);
    }
    const double b = s->points > 1 ? kLowFrequency : w;
    if (outputForm == FSVR_FORM_RLGC) {
        const int32_t code = fsvrTwoPointResult(w, sets.low, sets.high);
        if (code == 0) sets.low = sets.high = nullptr;  // the result record owns them
        return code;
    }
    if (outputForm != FSVR_FORM_TABLE) return FSvrCode::UNKNOWN_OUTREQCODE;
    FSvrLCurve inductance;
    if (int32_t code = fsvrInductanceCurve(ActiveSolverIndex != FSVR_STATIC_SOLVER ? statics : nullptr, s,
                                           kLowFrequency, sets.low, between.solves, w, sets.high,
                                           staticL.rows, &inductance))
        return code;
    return s->gcTlModel == 1
               ? fsvrGcTlSweep(kLowFrequency, b, sets.low, w, sets.high, &between.solves, &inductance)
               : fsvrPlainSweep(kLowFrequency, b, sets.low, w, sets.high, &between.solves, &inductance);
}

double fsvrHighFrequency(double stop) { return std::max(stop, kMinHighFrequency); }

int32_t fsvrTwoPointResult(double w, FSvrRlgc* low, FSvrRlgc* high)
{
    if (!sFSvrDat || !sFSvrDat->fsvrRes || !sFSvrDat->settings) return FSvrCode::TLINE_ERR;
    sFSvrDat->settings->points = 2;
    auto** points = static_cast<FSvrRlgc**>(std::malloc(2 * sizeof(FSvrRlgc*)));
    auto* freqs = static_cast<double*>(std::malloc(2 * sizeof(double)));
    if (!points || !freqs) {
        std::free(points);
        std::free(freqs);
        return FSvrCode::MEMORY;
    }
    FSvrResult* res = sFSvrDat->fsvrRes;
    fsvrClearResult(res);
    points[0] = low;
    points[1] = high;
    freqs[0] = freqs[1] = w;
    res->points = points;
    res->freqs = freqs;
    res->count = 2;
    return 0;
}

}  // namespace ORV
