/*
 * Checks the solver library's global objects and the registry of maker functions, through which a
 * solver is created by its entry number and used through the base class.
 */
#include <gtest/gtest.h>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/core/TFSvrMemMgr.h"
#include "fsvr/engine/TFSvrEngine.h"

using namespace ORV;

namespace {

// Relay returns a code of its own while the other methods return 0, which shows that a call
// through the base pointer reached this class.
class TFakeSolver : public TFSvrBase {
public:
    int32_t Start(StaticSession**, const char*) override { return 0; }
    int32_t Release(StaticSession*) override { return 0; }
    int32_t SetSettings(FSvrSettings*) override { return 0; }
    int32_t SetStack(const FSvrStack*) override { return 0; }
    int32_t AddConductor(const FSvrConductor*) override { return 0; }
    int32_t Relay(intptr_t, intptr_t, intptr_t) override { return FSvrCode::DELETE_CONDUCTOR_ERR; }
    int32_t Solve(FSvrRlgc*, int32_t) override { return 0; }
};

TFSvrBase* MakeFake() { return new TFakeSolver; }

}  // namespace

TEST(FsvrGlobals, SingletonsExistAndSolverStateStartsEmpty)
{
    EXPECT_NE(fsvrEngine(), nullptr);
    EXPECT_NE(fsvrMemMgr(), nullptr);
    EXPECT_EQ(fsvrEngine(), fsvrEngine());
    EXPECT_EQ(sFSvrDat, nullptr);
    EXPECT_EQ(SolverTable[FSVR_STATIC_SOLVER], nullptr);
    EXPECT_EQ(SolverTable[FSVR_FINITE_SOLVER], nullptr);
}

TEST(FsvrGlobals, SolverMakersRegisterByEntryAndCanBeRestored)
{
    FSvrSolverMaker previous = nullptr;
    // Entries outside the table are refused on both sides, and looking one up gives null.
    EXPECT_FALSE(fsvrRegisterSolver(2, MakeFake));
    EXPECT_FALSE(fsvrRegisterSolver(-1, MakeFake));
    EXPECT_EQ(fsvrSolverMaker(2), nullptr);
    // previous receives the maker registered so far. It is put back at the end, because the
    // registry is shared with other tests in the process.
    ASSERT_TRUE(fsvrRegisterSolver(FSVR_FINITE_SOLVER, MakeFake, &previous));
    ASSERT_EQ(fsvrSolverMaker(FSVR_FINITE_SOLVER), MakeFake);
    TFSvrBase* solver = fsvrSolverMaker(FSVR_FINITE_SOLVER)();
    EXPECT_EQ(solver->Relay(0, 0, 0), FSvrCode::DELETE_CONDUCTOR_ERR);
    delete solver;  // through the virtual destructor
    ASSERT_TRUE(fsvrRegisterSolver(FSVR_FINITE_SOLVER, previous));
    EXPECT_EQ(fsvrSolverMaker(FSVR_FINITE_SOLVER), previous);
}
