// Process-wide state of the field solver and the singletons made at load (engine first, then the
// allocator).
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/core/TFSvrMemMgr.h"
#include "fsvr/engine/TFSvrEngine.h"

namespace ORV {

TFSvrBase::~TFSvrBase() = default;
TFSvrEngine::~TFSvrEngine() = default;

TFSvrBase* SolverTable[2] = {nullptr, nullptr};
int16_t ActiveSolverIndex = 0;
FSvrData* sFSvrDat = nullptr;

namespace {

// Constant-initialised, so registrations from other translation units' static initialisers
// always find it ready.
FSvrSolverMaker gSolverMakers[2] = {nullptr, nullptr};

// Objects of this copy's own storage (a heap object would outlive an unloaded copy).
TFSvrEngine gEngineObject;
TFSvrMemMgr gMemMgrObject;
TFSvrEngine* const gEngine = &gEngineObject;
TFSvrMemMgr* const gMemMgr = &gMemMgrObject;

}  // namespace

TFSvrEngine* fsvrEngine() { return gEngine; }
TFSvrMemMgr* fsvrMemMgr() { return gMemMgr; }

bool fsvrRegisterSolver(int16_t index, FSvrSolverMaker maker, FSvrSolverMaker* previous)
{
    if (index != FSVR_STATIC_SOLVER && index != FSVR_FINITE_SOLVER) return false;
    if (previous) *previous = gSolverMakers[index];
    gSolverMakers[index] = maker;
    return true;
}

FSvrSolverMaker fsvrSolverMaker(int16_t index)
{
    if (index != FSVR_STATIC_SOLVER && index != FSVR_FINITE_SOLVER) return nullptr;
    return gSolverMakers[index];
}

}  // namespace ORV
