/*
 * Checks the clean-up steps applied to solved matrices: clamping negative resistances, flooring
 * high-frequency resistance by the low-frequency one, and eliminating floating conductors. The
 * matrices are small enough to work out by hand, and each test frees what it allocates.
 */
#include <gtest/gtest.h>

#include <string>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/engine/FSvrEngineRun.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;

namespace {

// Builds a symmetric two-line set with 10 on the diagonal of R; the caller must free it.
FSvrRlgc* TwoLines(double offDiagonalR)
{
    FSvrRlgc* s = nullptr;
    fsvrNewRlgc(2, &s);
    s->R[0][0] = s->R[1][1] = 10.0;
    s->R[0][1] = s->R[1][0] = offDiagonalR;
    return s;
}

}  // namespace

TEST(FsvrMatrixCleanup, NegativeResistancesAreClampedWithOneWarningWhenLarge)
{
    // Both negative values become 0, but only -0.2 is large enough to warn. The value sits in two
    // mirrored entries, so the exact text match also proves that the warning is printed once.
    const struct {
        double offDiagonal;
        bool warns;
    } cases[] = {{-0.05, false}, {-0.2, true}, {0.3, false}};
    for (const auto& c : cases) {
        FSvrRlgc* s = TwoLines(c.offDiagonal);
        const std::string out = orvtest::CapturedStdout([&] { fsvrClampNegativeR(s); });
        const double kept = c.offDiagonal < 0 ? 0.0 : c.offDiagonal;
        EXPECT_EQ(s->R[0][1], kept);
        EXPECT_EQ(s->R[1][0], kept);
        EXPECT_EQ(s->R[0][0], 10.0);
        EXPECT_EQ(out, c.warns ? "ORV warning: Detected large negative off-diagonal in R\n" : "")
            << c.offDiagonal;
        fsvrFreeRlgc(s);
    }
    fsvrClampNegativeR(nullptr);
}

TEST(FsvrMatrixCleanup, HighResistanceIsFlooredByTheLowOffDiagonal)
{
    FSvrRlgc* low = TwoLines(0.4);
    FSvrRlgc* high = TwoLines(0.1);
    // Lies below the low set's diagonal of 10 and must still survive, since the floor applies to
    // off-diagonal entries alone.
    high->R[0][0] = 5.0;
    fsvrFloorHighR(low, high);
    EXPECT_EQ(high->R[0][1], 0.4);
    EXPECT_EQ(high->R[1][0], 0.4);
    EXPECT_EQ(high->R[0][0], 5.0);
    fsvrFreeRlgc(low);
    fsvrFreeRlgc(high);
}

TEST(FsvrMatrixCleanup, FloatReductionIsTheSchurComplement)
{
    // M = [[A, b], [b^T, p]]: removing the last conductor leaves A - b b^T / p.
    const double M[3][3] = {{4, -1, -0.5}, {-1, 3, -0.25}, {-0.5, -0.25, 2}};
    double** rows = nullptr;
    fsvrNewRows(3, &rows);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = M[i][j];
    ASSERT_EQ(fsvrFloatReduce(&rows, 3, 3), 0);  // nothing to remove
    EXPECT_EQ(rows[2][1], -0.25);
    // Keeps 2 of 3 conductors: entry (0, 0) becomes 4 - 0.25 / 2 = 3.875 and (0, 1) becomes -1 -
    // 0.125 / 2 = -1.0625.
    ASSERT_EQ(fsvrFloatReduce(&rows, 2, 3), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(rows[i][j], M[i][j] - M[i][2] * M[2][j] / M[2][2], 1e-15);
    // Freed with the reduced row count, not the original 3.
    fsvrFreeRows(2, rows);
    EXPECT_NE(fsvrFloatReduce(nullptr, 1, 2), 0);
}
