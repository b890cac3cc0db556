// Stand-ins for the two field solvers (header only, so that a fuzz target can hold them), registered through the solver makers for the length of a
// test: the static stand-in keeps the conductor copies in the data root as the static solver
// does and gives R and L; the finite-element stand-in gives C = er_eff C0 and G = 2 pi tan d C
// 1e-12 from the stack it was handed, with er_eff the first layer's permittivity when the stack
// has a top plane and all layers agree, else (1 + er) / 2 of the first layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/GeomList.h"
#include "fsvr/core/TFSvrBase.h"

namespace orvtest {

struct StubConfig {
    // Per line (pF/cm, vacuum): diagonal and neighbour coupling.
    double c0Self = 1.0;
    double c0Mutual = -0.2;
    // Static side (ohm/cm, nH/cm): R at the low solve and at the high solve, L of the low solve.
    double rLow = 0.05;
    double rHigh = 1.0;
    double lLow = 4.0;
    double lMutual = 1.0;
    // When set, R(i, j) at the settings' start frequency f (Hz) instead of rLow, rHigh and 0.01.
    std::function<double(int32_t i, int32_t j, double f)> staticR;
    // When set, L(i, j) at f instead of lLow and lMutual.
    std::function<double(int32_t i, int32_t j, double f)> staticL;
    // Codes the stand-ins return (0: success).
    int32_t staticSetStack = 0;
    int32_t staticAddConductor = 0;
    int32_t finiteSolve = 0;
    int32_t finiteSetSettings = 0;
    int32_t staticStart = 0;  // -1: the session cannot be made
    // Called at the start of the finite-element Solve (may throw or write run files).
    std::function<void()> onFiniteSolve;
    // Leave the capacitance row of this line (0-based) zero; -1: none.
    int32_t zeroCapacitanceRow = -1;
    // Give every capacitance entry the same value (a singular matrix).
    bool singularCapacitance = false;
};

// What the stand-ins saw.
struct StubLog {
    int finiteSolves = 0;
    int staticSolves = 0;
    std::vector<double> staticFrequencies;  // the settings' start frequency at every static Solve
    std::vector<int32_t> staticKinds;       // and its kind
    std::vector<double> finiteStackEr;  // first-layer permittivity of every finite SetStack
    std::vector<const ORV::FSvrStack*> finiteStacks;
    std::vector<double> solveFrequencies;  // the settings' start frequency at every finite Solve
    int conductorsAdded = 0;
    std::string solverNameAtStaticSettings;
};

// Installs the stand-ins as the solver makers for its lifetime (the previous makers come back at
// its end) with a fresh configuration and log; with realStatic only the finite-element stand-in,
// in front of the static solver itself.
class StubSolvers {
public:
    explicit StubSolvers(bool realStatic = false);
    ~StubSolvers();
    StubSolvers(const StubSolvers&) = delete;
    StubSolvers& operator=(const StubSolvers&) = delete;

    StubConfig& Config();
    StubLog& Log();

private:
    ORV::FSvrSolverMaker mPrevious[2] = {nullptr, nullptr};
};

// --- The stand-ins -----------------------------------------------------------------------------


namespace stubdetail {

using namespace ORV;

inline StubConfig gConfig;
inline StubLog gLog;

inline int32_t lineCount()
{
    int32_t n = 0;
    fsvrLineCount(sFSvrDat, &n);
    return n;
}

class StubStatic : public TFSvrBase {
public:
    int32_t Start(StaticSession** slot, const char* name) override
    {
        if (gConfig.staticStart) {
            *slot = nullptr;
            return gConfig.staticStart;
        }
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
        if (gConfig.staticAddConductor) return gConfig.staticAddConductor;
        auto* link = static_cast<FSvrCondLink*>(std::calloc(1, sizeof(FSvrCondLink)));
        link->cond = static_cast<FSvrConductor*>(std::calloc(1, sizeof(FSvrConductor)));
        fsvrCopyConductor(c, link->cond);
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
        gLog.staticFrequencies.push_back(sFSvrDat->settings->fStart);
        gLog.staticKinds.push_back(kind);
        if (r->n != lineCount()) return 33;
        const double f = sFSvrDat->settings->fStart;
        const bool low = f <= 1.0;
        for (int32_t i = 0; i < r->n; ++i)
            for (int32_t j = 0; j < r->n; ++j) {
                r->R[i][j] = gConfig.staticR ? gConfig.staticR(i, j, f)
                                             : i == j ? (low ? gConfig.rLow : gConfig.rHigh) : 0.01;
                r->L[i][j] = gConfig.staticL ? gConfig.staticL(i, j, f) : i == j ? gConfig.lLow : gConfig.lMutual;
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
    int32_t Release(StaticSession*) override { return 0; }
    int32_t SetSettings(FSvrSettings* s) override
    {
        if (gConfig.finiteSetSettings) return gConfig.finiteSetSettings;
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
        if (gConfig.onFiniteSolve) gConfig.onFiniteSolve();
        if (gConfig.finiteSolve) return gConfig.finiteSolve;
        if (r->n != lineCount()) return 33;
        for (int32_t i = 0; i < r->n; ++i)
            for (int32_t j = 0; j < r->n; ++j) {
                double c0 = i == j ? gConfig.c0Self : (std::abs(i - j) == 1 ? gConfig.c0Mutual : 0.0);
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

}  // namespace stubdetail

inline StubSolvers::StubSolvers(bool realStatic)
{
    stubdetail::gConfig = StubConfig();
    stubdetail::gLog = StubLog();
    mPrevious[0] = ORV::fsvrSolverMaker(ORV::FSVR_STATIC_SOLVER);
    if (!realStatic)
        ORV::fsvrRegisterSolver(ORV::FSVR_STATIC_SOLVER,
                                []() -> ORV::TFSvrBase* { return new stubdetail::StubStatic; });
    ORV::fsvrRegisterSolver(ORV::FSVR_FINITE_SOLVER,
                            []() -> ORV::TFSvrBase* { return new stubdetail::StubFinite; }, &mPrevious[1]);
}

inline StubSolvers::~StubSolvers()
{
    ORV::fsvrRegisterSolver(ORV::FSVR_STATIC_SOLVER, mPrevious[0]);
    ORV::fsvrRegisterSolver(ORV::FSVR_FINITE_SOLVER, mPrevious[1]);
}

inline StubConfig& StubSolvers::Config() { return stubdetail::gConfig; }
inline StubLog& StubSolvers::Log() { return stubdetail::gLog; }

}  // namespace orvtest
