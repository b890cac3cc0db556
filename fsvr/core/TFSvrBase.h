// The interface of the two cross-section solvers and the process-wide solver state.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// Both solvers (static partial-element, finite-element) behind one interface. Every operation
// returns 0 or a result code (FSvrCodes.h). Slot order: destructor, Start, Release, SetSettings,
// SetStack, AddConductor, Relay, Solve.
class TFSvrBase {
public:
    virtual ~TFSvrBase();
    // Starts the run: the static solver makes the session and stores it through runSlot; the
    // finite-element solver also publishes its mesh-control record in the data root.
    virtual int32_t Start(StaticSession** runSlot, const char* runName) = 0;
    // Releases the run records (the static solver: the given session).
    virtual int32_t Release(StaticSession* session) = 0;
    // Takes the settings (the static solver upper-cases some texts of the record in place).
    virtual int32_t SetSettings(FSvrSettings* settings) = 0;
    // Takes the stack; lengths in metres. The solver never changes or keeps the record.
    virtual int32_t SetStack(const FSvrStack* stack) = 0;
    // Takes one conductor (lengths in metres); the solver keeps its own copies, never the record.
    virtual int32_t AddConductor(const FSvrConductor* conductor) = 0;
    // Not called by the system; 0 or DELETE_CONDUCTOR_ERR.
    virtual int32_t Relay(intptr_t a, intptr_t b, intptr_t c) = 0;
    // Fills its matrices of result (rows 0 to result->n - 1). outputForm: FSVR_FORM_RLGC or
    // FSVR_FORM_TABLE from the engine; the static solver's kind 0 fills R and L, its kind
    // FSVR_SOLVE_FIRST_SYSTEM the same from the first filament systems.
    virtual int32_t Solve(FSvrRlgc* result, int32_t outputForm) = 0;
};

// Entries of SolverTable.
constexpr int16_t FSVR_STATIC_SOLVER = 0;
constexpr int16_t FSVR_FINITE_SOLVER = 1;

// The solver table: entry 0 the static solver, entry 1 the finite-element solver of the current
// solve (code that needs one solver by kind reads its entry). Filled by the driver's set-up,
// emptied by its teardown.
extern TFSvrBase* SolverTable[2];
// Index of the active solver in SolverTable; the set-up makes it FSVR_FINITE_SOLVER.
extern int16_t ActiveSolverIndex;
// The data root of the current solve; null between solves.
extern FSvrData* sFSvrDat;

// Makers of the two solvers: each solver registers its maker at load with one line in its .cpp,
//   static const bool registered = fsvrRegisterSolver(FSVR_STATIC_SOLVER, [] () -> TFSvrBase* {
//       return new (std::nothrow) TFSvrStatic; });
// and the driver's set-up creates the solvers of a solve through them. A maker returns null when
// memory runs out. Tests may register their own makers (and restore the previous one).
using FSvrSolverMaker = TFSvrBase* (*)();
// Installs maker for the entry (FSVR_STATIC_SOLVER or FSVR_FINITE_SOLVER); true when the index
// is valid. The previous maker is returned through previous when given.
bool fsvrRegisterSolver(int16_t index, FSvrSolverMaker maker, FSvrSolverMaker* previous = nullptr);
// The registered maker of an entry, or null.
FSvrSolverMaker fsvrSolverMaker(int16_t index);

}  // namespace ORV
