/*
 * Changes matrices held as row arrays in place: trailing unknowns are eliminated and their storage
 * released, negative off-diagonal resistances are set to zero, and high-frequency off-diagonal
 * resistances are raised to the low-frequency ones. An off-diagonal entry is written together with
 * its mirror, so a symmetric matrix stays symmetric.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/engine/FSvrEngineRun.h"

namespace ORV {

int32_t fsvrFloatReduce(double*** rows, int32_t k, int32_t n)
{
    if (!rows || !*rows || k < 0 || k > n) return FSvrCode::ERROR;
    double** M = *rows;
    for (int32_t i = n - 1; i >= k; --i) {
        const double p = M[i][i];
        if (std::fabs(p) < 1e-30) continue;
        for (int32_t j = 0; j < i; ++j) {
            for (int32_t l = 0; l <= j; ++l) {
                // Row i still holds its old values here because j < i. With n = 2, k = 1 and M =
                // {4, 2; 2, 2}, M[0][0] becomes 4 - 2 * 2 / 2 = 2.
                M[j][l] -= M[i][l] * M[i][j] / p;
                M[l][j] = M[j][l];
            }
        }
    }
    if (k == n) return 0;
    // A shrink that fails keeps the larger block, which still holds the k entries.
    for (int32_t i = 0; i < k; ++i)
        if (auto* row = static_cast<double*>(std::realloc(M[i], static_cast<std::size_t>(k) * sizeof(double))))
            M[i] = row;
    // Rows and the pointer array go through free and realloc, so they must be separate malloc
    // blocks.
    for (int32_t i = k; i < n; ++i) std::free(M[i]);
    if (k == 0) {
        std::free(M);
        *rows = nullptr;
        return 0;
    }
    if (auto** shrunk = static_cast<double**>(std::realloc(M, static_cast<std::size_t>(k) * sizeof(double*))))
        *rows = shrunk;
    return 0;
}

void fsvrClampNegativeR(FSvrRlgc* set)
{
    if (!set || set->n < 1 || !set->R) return;
    double** R = set->R;
    bool large = false;
    for (int32_t i = 0; i < set->n; ++i) {
        for (int32_t j = 0; j < i; ++j) {
            if (!(R[i][j] < 0.0)) continue;
            // The diagonal decides only about the warning: with R[i][i] = 5, both -0.06 and -0.04
            // are cleared, but only -0.06 exceeds 0.05 and is reported.
            if (std::fabs(R[i][j]) > R[i][i] / 100.0) large = true;
            R[i][j] = R[j][i] = 0.0;
        }
    }
    if (large) fsvrMessage("ORV warning: Detected large negative off-diagonal in R\n");
}

void fsvrFloorHighR(const FSvrRlgc* low, FSvrRlgc* high)
{
    if (!low || !high || low->n < 1 || high->n != low->n || !low->R || !high->R) return;
    for (int32_t i = 0; i < high->n; ++i) {
        for (int32_t j = 0; j < i; ++j) {
            const double v = std::max(low->R[i][j], high->R[i][j]);
            high->R[i][j] = high->R[j][i] = v;
        }
    }
}

}  // namespace ORV
