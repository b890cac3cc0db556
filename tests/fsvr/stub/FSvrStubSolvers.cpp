/*
 * Two fake solvers take the static and finite slots of the solver registry and fill the line
 * matrices from simple formulas instead of computing fields. The static one builds the conductor
 * list in sFSvrDat and writes R and L; the finite one writes C and G and forwards session start,
 * settings and conductors to the solver in the static slot. Both read their numbers and forced
 * result codes from gConfig and record calls in gLog. The finite solver's SetStack must run before
 * its Solve, which scales C by the permittivity found there.
 */
#include "fsvr/stub/FSvrStubSolvers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"

using namespace ORV;

namespace orvtest {

namespace {

StubConfig gConfig;
StubLog gLog;

int32_t lineCount()
{
    int32_t n = 0;
    fsvrLineCount(sFSvrDat, &n);
    return n;
}

class StubStatic : public TFSvrBase {
public:
    int32_t Start(StaticSession** slot, const char* name) override
    {
        auto* s = static_cast<StaticSession*>(std::calloc(1, sizeof(StaticSession)));
        if (!s) return -1;
        fsvrCopyText(s->name, name, "run name");
        *slot = s;
        return 0;
    }
    int32_t Release(StaticSession* session) override
    {
        fsvrFreeResult(session);
        std::free(session);
        return 0;
    }
    int32_t SetSettings(FSvrSettings* s) override
    {
        gLog.solverNameAtStaticSettings = s->solver;
        return 0;
    }
    int32_t SetStack(const FSvrStack*) override { return gConfig.staticSetStack; }
    int32_t AddConductor(const FSvrConductor* c) override
    {
        // A forced code returns before anything is allocated, so the conductor list and the count
        // stay as they were.
        if (gConfig.staticAddConductor) return gConfig.staticAddConductor;
        auto* link = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
        link->cond = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
        fsvrCopyConductor(c, link->cond);
        // Walking the addresses of the links makes an empty list no special case and keeps the
        // conductors in the order they were added.
        FSvrCondLink** tail = &sFSvrDat->conductors;
        while (*tail) tail = &(*tail)->next;
        *tail = link;
        ++gLog.conductorsAdded;
        return 0;
    }
    int32_t Relay(intptr_t, intptr_t, intptr_t) override { return 0; }
    int32_t Solve(FSvrRlgc* r, int32_t kind) override
    {
        ++gLog.staticSolves;
        if (r->n != lineCount()) return 33;
        // Only the diagonal of R depends on frequency: rLow up to and including 1.0, rHigh above
        // it.
        const bool low = sFSvrDat->settings->fStart <= 1.0;
        for (int32_t i = 0; i < r->n; ++i)
            for (int32_t j = 0; j < r->n; ++j) {
                r->R[i][j] = i == j ? (low ? gConfig.rLow : gConfig.rHigh) : 0.01;
                r->L[i][j] = i == j ? gConfig.lLow : gConfig.lMutual;
            }
        return 0;
    }
};

class StubFinite : public TFSvrBase {
public:
    int32_t Start(StaticSession** slot, const char* name) override
    {
        return SolverTable[FSVR_STATIC_SOLVER]->Start(slot, name);
    }
    // Start takes the session from the static solver, so there is nothing of this class's own to
    // free.
    int32_t Release(StaticSession*) override { return 0; }
    int32_t SetSettings(FSvrSettings* s) override
    {
        if (gConfig.finiteSetSettings) return gConfig.finiteSetSettings;
        // The static solver sees the CUBE name only during the forwarded call; the settings end
        // with the SFEM name whatever code comes back.
        fsvrCopyText(s->solver, "INDUCT:CUBE", "solver");
        const int32_t code = SolverTable[FSVR_STATIC_SOLVER]->SetSettings(s);
        fsvrCopyText(s->solver, "INDUCT:SFEM", "solver");
        return code;
    }
    int32_t SetStack(const FSvrStack* stack) override
    {
        mEr = 1.0;
        mTand = 0.0;
        bool same = stack->layerCount > 0;
        if (stack->layerCount > 0) {
            mEr = stack->layers[0].er;
            mTand = stack->layers[0].tand;
            for (int16_t k = 1; k < stack->layerCount; ++k) same = same && stack->layers[k].er == mEr;
        }
        // A covered stack with equal layers counts as homogeneous: er 4 gives 4. With no top or
        // with mixed layers, the first layer is averaged with air: (1 + 4) / 2 = 2.5. An empty
        // stack gives 1.
        mErEff = (stack->top && same) ? mEr : (1.0 + mEr) / 2.0;
        gLog.finiteStackEr.push_back(mEr);
        gLog.finiteStacks.push_back(stack);
        return 0;
    }
    int32_t AddConductor(const FSvrConductor* c) override
    {
        return SolverTable[FSVR_STATIC_SOLVER]->AddConductor(c);
    }
    int32_t Relay(intptr_t, intptr_t, intptr_t) override { return 0; }
    int32_t Solve(FSvrRlgc* r, int32_t) override
    {
        ++gLog.finiteSolves;
        gLog.solveFrequencies.push_back(sFSvrDat->settings->fStart);
        // The callback runs after the solve is logged and before the forced code is read, so it
        // can still change the outcome of this very solve.
        if (gConfig.onFiniteSolve) gConfig.onFiniteSolve();
        if (gConfig.finiteSolve) return gConfig.finiteSolve;
        if (r->n != lineCount()) return 33;
        for (int32_t i = 0; i < r->n; ++i)
            for (int32_t j = 0; j < r->n; ++j) {
                double c0 = i == j ? gConfig.c0Self : (std::abs(i - j) == 1 ? gConfig.c0Mutual : 0.0);
                // Equal entries everywhere make the rows identical, hence a singular matrix from
                // two lines up. The zeroed row and column come last and override this.
                if (gConfig.singularCapacitance) c0 = gConfig.c0Self;
                if (i == gConfig.zeroCapacitanceRow || j == gConfig.zeroCapacitanceRow) c0 = 0.0;
                r->C[i][j] = mErEff * c0;
                r->G[i][j] = 2.0 * M_PI * mTand * r->C[i][j] * 1e-12;
            }
        return 0;
    }

private:
    double mEr = 1.0, mTand = 0.0, mErEff = 1.0;
};

}  // namespace

StubSolvers::StubSolvers()
{
    // Configuration and log restart from defaults here, so settings made before construction are
    // lost.
    gConfig = StubConfig();
    gLog = StubLog();
    fsvrRegisterSolver(FSVR_STATIC_SOLVER, [] () -> TFSvrBase* { return new StubStatic; }, &mPrevious[0]);
    fsvrRegisterSolver(FSVR_FINITE_SOLVER, [] () -> TFSvrBase* { return new StubFinite; }, &mPrevious[1]);
}

StubSolvers::~StubSolvers()
{
    fsvrRegisterSolver(FSVR_STATIC_SOLVER, mPrevious[0]);
    fsvrRegisterSolver(FSVR_FINITE_SOLVER, mPrevious[1]);
}

StubConfig& StubSolvers::Config() { return gConfig; }
StubLog& StubSolvers::Log() { return gLog; }

}  // namespace orvtest
