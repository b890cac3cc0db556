// The finite-element solver's interface operations and its solve flow.
#include "fsvr/fem/TFSvrFinite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/fem/FSvrSkyline.h"

namespace ORV {

namespace {

// Runs during static initialisation, so the solver is registered without an explicit call; the
// factory gives null when memory runs out.
const bool registered = fsvrRegisterSolver(FSVR_FINITE_SOLVER, []() -> TFSvrBase* {
    return new (std::nothrow) TFSvrFinite;
});

// The static solver of the solve, when there is one besides this solver.
TFSvrBase* staticSolver(const TFSvrBase* self)
{
    // The table slot may hold this very solver; returning null then keeps the forwarded calls from
    // recursing into themselves.
    TFSvrBase* s = SolverTable[FSVR_STATIC_SOLVER];
    return s == self ? nullptr : s;
}

int32_t outOfMemory()
{
    fsvrMessage("Out of Memory\n");
    return FSvrCode::MEMORY;
}

}  // namespace

TFSvrFinite::TFSvrFinite() = default;

TFSvrFinite::~TFSvrFinite()
{
    if (mModelReady) FreeAll();
    triIoFree(&mOut, 0);
    // The data root may outlive this object, so its pointer to the member mControl is withdrawn,
    // but only if it is still this solver's.
    if (sFSvrDat && sFSvrDat->meshControl == &mControl) sFSvrDat->meshControl = nullptr;
}

// Resets the solve state and points mControl at this object's own members. The stack, the
// conductors and mMeshed are left alone, so PrepareMesh can still call it after they were handed
// over.
int32_t TFSvrFinite::InitModel()
{
    mN = 0;
    mLayering = 0;
    mLossKind = 0;
    mPass = 0;
    mConductorCondition = 1;
    mEnergy.clear();
    mControl.materials = &mMaterials;
    mControl.field = &mField;
    mControl.mesh = &mMesh;
    mField.last = 1.0;
    mModelReady = true;
    if (sFSvrDat) sFSvrDat->meshControl = &mControl;
    return 0;
}

int32_t TFSvrFinite::Start(StaticSession** runSlot, const char* runName)
{
    if (!sFSvrDat) return 0;
    const int32_t code = InitModel();
    if (code != 0) return code;
    if (TFSvrBase* s = staticSolver(this)) {
        StaticSession* own = nullptr;
        // Without a caller's slot a local one receives the session, so it still reaches the data
        // root below.
        StaticSession** slot = runSlot ? runSlot : &own;
        const int32_t st = s->Start(slot, runName);
        if (st != 0) return st;
        sFSvrDat->session = *slot;
    }
    return 0;
}

int32_t TFSvrFinite::Release(StaticSession*)
{
    if (mModelReady) FreeAll();
    if (sFSvrDat && sFSvrDat->meshControl == &mControl) sFSvrDat->meshControl = nullptr;
    // Keeps the destructor from calling FreeAll a second time.
    mModelReady = false;
    return 0;
}

int32_t TFSvrFinite::SetSettings(FSvrSettings* settings)
{
    if (!settings) return FSvrCode::ERROR;
    if (!sFSvrDat) return FSvrCode::SOLVER_INCONSISTENT;
    if (sFSvrDat->settings) {
        fsvrMergeSettings(settings, sFSvrDat->settings);
    } else {
        // The copy comes from calloc, so it has to be released with free, not delete.
        auto* copy = static_cast<FSvrSettings*>(std::calloc(1, sizeof(FSvrSettings)));
        if (!copy) return outOfMemory();
        *copy = *settings;
        sFSvrDat->settings = copy;
    }
    // The name is switched on the data root's settings, not on the caller's record, and is set
    // back below whatever code the static solver returns.
    fsvrCopyText(sFSvrDat->settings->solver, "INDUCT:CUBE", "solver name");
    int32_t held = 0;
    if (TFSvrBase* s = staticSolver(this)) held = s->SetSettings(settings);
    fsvrCopyText(sFSvrDat->settings->solver, "INDUCT:SFEM", "solver name");
    return held;
}

void TFSvrFinite::CopyLengthBound()
{
    if (sFSvrDat) mMesh.lengthBound = sFSvrDat->lengthBound;
}

int32_t TFSvrFinite::SetStack(const FSvrStack* stack)
{
    if (!stack) return FSvrCode::EMPTY_STACK;
    try {
        mStackLayers.clear();
        // Running height: thicknesses of 0.0001 and 0.0002 m give layers from 0 to 0.0001 and from
        // 0.0001 to 0.0003.
        double z = 0.0;
        const int count = stack->layers ? stack->layerCount : 0;
        for (int i = 0; i < count; ++i) {
            const FSvrLayer& l = stack->layers[i];
            mStackLayers.push_back({z, z + l.thickness, l.er, l.tand, false});
            z += l.thickness;
        }
        mHasTop = stack->top != nullptr;
        mHasBack = stack->back != nullptr;
        mHaveStack = true;
        BuildStackGeometry();
        // A mesh handed in from outside is kept even when the heights differ. With equal heights
        // the mesh stays too, and changed material values are noticed by SolvePass through its
        // coefficients.
        if (mMeshed && !mExternalMesh && !LayerHeightsMatchMesh()) mMeshed = false;
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    CopyLengthBound();
    return 0;
}

int32_t TFSvrFinite::AddConductor(const FSvrConductor* c)
{
    if (!c) return FSvrCode::CONDUCTOR_SHAPE_ERR;
    // Goes first so that a conductor the static solver refuses is not stored here either.
    if (TFSvrBase* s = staticSolver(this)) {
        const int32_t st = s->AddConductor(c);
        if (st != 0) return st;
    }
    try {
        // Polygons count here although they do not join the cross-section, so Solve's check for a
        // signal conductor sees them.
        mMaxSignal = std::max<int32_t>(mMaxSignal, c->signal);
        if (std::strncmp(c->shape, "POLY", 4) != 0) {
            Conductor k;
            // The length is bounded by the field's size because the text may fill it without a
            // terminating null.
            k.shape.assign(c->shape, strnlen(c->shape, sizeof c->shape));
            k.signal = c->signal;
            k.index = c->index;
            k.x1 = c->x1;
            k.z1 = c->z1;
            k.w = c->width;
            k.t = c->thickness;
            const bool trapezoid = std::strncmp(c->shape, "TRAPEZ", 6) == 0;
            k.tw = trapezoid ? c->topWidth : c->width;
            k.to = trapezoid ? c->topOffset : 0.0;
            // Taken before the conductor is stored, to compare with the span after it.
            const double span = ConductorSpan();
            mConductors.push_back(k);
            // A conductor that widens the span past the stack's height makes an open domain
            // larger: the whole geometry is made again on the new normalising length.
            // So does one smaller than the others, which lowers the geometry tolerance.
            const double T = mStackLayers.empty() ? 0.0 : mStackLayers.back().top;
            // With a stack 1 mm high, a span growing from 0.8 to 1.2 mm rebuilds everything;
            // growing to 0.9 mm only adds the new outline, provided the tolerance is unchanged.
            if (mHaveStack && (ConductorSpan() > std::max(span, T) || GeometryTolerance() != mTol))
                BuildStackGeometry();
            else if (mHaveStack)
                AddConductorGeometry(mConductors.back());
            // A mesh from the mesher lacks the new conductor and is dropped; an external mesh
            // stays in use.
            mMeshed = mMeshed && mExternalMesh;
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    CopyLengthBound();
    return 0;
}

int32_t TFSvrFinite::Relay(intptr_t, intptr_t, intptr_t) { return 0; }

int32_t TFSvrFinite::PrepareMesh()
{
    if (!mModelReady) InitModel();
    if (mExternalMesh) {
        // The external mesh replaces geometry and meshing, so only the model is built again.
        FreeModel();
        const int32_t code = BuildModel();
        if (code == 0) mMeshed = true;
        return code;
    }
    FreeModel();
    triIoFree(&mOut, 0);
    // Starts again from the stored stack and conductors. Each later step runs only if those before
    // it gave 0, and mMeshed is set only after the last, so a failed attempt is repeated by the
    // next Solve.
    int32_t code = BuildStackGeometry();
    if (code == 0) code = CloseGeometry();
    if (code == 0) code = CheckThinLayers();
    if (code == 0) code = MeshCrossSection(nullptr);
    if (code == 0) code = BuildModel();
    if (code == 0) mMeshed = true;
    return code;
}

int32_t TFSvrFinite::Solve(FSvrRlgc* result, int32_t outputForm)
{
    if (!sFSvrDat) return FSvrCode::SOLVER_INCONSISTENT;
    const FSvrSettings* settings = sFSvrDat->settings;
    // Zero flags skip the solve unless the settings ask for uniformMaterial.
    if (sFSvrDat->flags == 0 && !(settings && settings->uniformMaterial != 0)) return 0;
    try {
        int32_t code = Validate();
        if (code != 0) return code;
        // InitModel sets mN to 0, so before the first mesh the highest signal number handed over
        // decides.
        if (std::max(mN, mMaxSignal) <= 0) {
            fsvrMessage("Error: no signal conductor in the cross-section.\n");
            return FSvrCode::EMPTY_COND;
        }
        if (!mMeshed) {
            code = PrepareMesh();
            if (code != 0) return code;
        }
        // Read only after PrepareMesh, which may run InitModel and so reset mLossKind and mN. The
        // second pass solves for the losses.
        const int32_t passes =
            (outputForm == FSVR_FORM_RLGC || outputForm == FSVR_FORM_TABLE) && mLossKind > 1 ? 2
                                                                                             : 1;
        // With loss kind 1 a single pass runs, yet the G rows are still required.
        const bool needG = passes == 2 || mLossKind == 1;
        if (!result || result->n != mN || !result->C || (needG && !result->G)) {
            fsvrMessage("Error: result record of order %d for %d conductors.\n",
                        result ? static_cast<int>(result->n) : 0, static_cast<int>(mN));
            return FSvrCode::RLGCMAT_SPACE_ERR;
        }
        mPass = 0;
        mSolvedPasses = 0;
        for (int32_t p = 0; p < passes; ++p) {
            ++mPass;
            code = SolvePass(mPass, result);
            if (code != 0) return code;
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    return 0;
}

int32_t TFSvrFinite::SolvePass(int32_t pass, FSvrRlgc* result)
{
    // pass counts from 1 and must be 1 or 2, the two entries of mCache.
    PassCache& cache = mCache[pass - 1];
    std::vector<double> coefs(mMaterials.size());
    for (std::size_t k = 1; k < mMaterials.size(); ++k) {
        const FSvrFemMaterial& m = mMaterials[k];
        // Pass 1 uses the permittivity, pass 2 the loss per hertz, with 2 pi as the factor: er 4
        // and tand 0.02 give 4 * 6.2832 * 0.02 = 0.503. Entry 0 stays 0 and so never affects the
        // comparison below.
        coefs[k] = pass == 1 ? m.er : m.er * (6.283185307179586 * m.tand);
    }
    // The comparison is exact and covers the coefficients only, so code that changes the mesh must
    // also clear valid.
    if (cache.valid && cache.coefs == coefs) {
        mEnergy = cache.energy;
        return Extract(result);
    }
    // The system is assembled anew for each uncached pass because factoring overwrites its values.
    // Ground and conductors have to be applied before that.
    int32_t code = Assemble();
    if (code == 0) code = ApplyGround();
    for (int32_t j = 0; code == 0 && j < mN; ++j) {
        if (mConductorCondition < 0 || mConductorCondition > 1) return -901;
        code = ApplyConductor(j);
    }
    if (code != 0) return code;
    FSvrFemSystem& s = mSystem;
    // Column 0 has nothing to reduce, so its pivot can be tested beforehand. This also stops a
    // tiny negative one, for which fsvrSkylineFactor would only print its message and go on.
    if (std::fabs(s.values[static_cast<std::size_t>(s.profile[0])]) < 1e-20) return -1;
    if (fsvrSkylineFactor(s.values.data(), s.order, s.profile.data()) != 0) return -1;
    // The excitations hold mN right-hand sides, one per conductor, and are replaced by the
    // solutions.
    fsvrSkylineSolve(s.excitations.data(), s.order, s.profile.data(), s.values.data(), mN);
    std::vector<double> w;
    code = SelfEnergies(w);
    if (code == 0) code = PairEnergies(w);
    if (code != 0) return code;
    // Passes answered from the cache are not counted.
    ++mSolvedPasses;
    cache.valid = true;
    cache.coefs = coefs;
    cache.energy = mEnergy;
    return Extract(result);
}

}  // namespace ORV
