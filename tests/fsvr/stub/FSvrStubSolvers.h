// Stand-ins for the two field solvers, registered through the solver makers for the length of a
// test: the static stand-in keeps the conductor copies in the data root as the static solver
// does and gives R and L; the finite-element stand-in gives C = er_eff C0 and G = 2 pi tan d C
// 1e-12 from the stack it was handed, with er_eff the first layer's permittivity when the stack
// has a top plane and all layers agree, else (1 + er) / 2 of the first layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // Codes the stand-ins return (0: success).
    int32_t staticSetStack = 0;
    int32_t staticAddConductor = 0;
    int32_t finiteSolve = 0;
    int32_t finiteSetSettings = 0;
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
    std::vector<double> finiteStackEr;  // first-layer permittivity of every finite SetStack
    std::vector<const ORV::FSvrStack*> finiteStacks;
    std::vector<double> solveFrequencies;  // the settings' start frequency at every finite Solve
    int conductorsAdded = 0;
    std::string solverNameAtStaticSettings;
};

// Installs the stand-ins as the solver makers for its lifetime (the previous makers come back at
// its end) with a fresh configuration and log.
class StubSolvers {
public:
    StubSolvers();
    ~StubSolvers();
    StubSolvers(const StubSolvers&) = delete;
    StubSolvers& operator=(const StubSolvers&) = delete;

    StubConfig& Config();
    StubLog& Log();

private:
    ORV::FSvrSolverMaker mPrevious[2] = {nullptr, nullptr};
};

}  // namespace orvtest
