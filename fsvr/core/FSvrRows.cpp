/*
 * Makes and releases the square row arrays and line-parameter records of a solve, and sorts id
 * lists. A matrix is an array of n separately allocated, zero-filled rows, so its release needs
 * the n it was made with; FSvrRlgc carries that n for its four matrices. A maker that runs out of
 * memory releases what it had built and leaves the output null.
 */
#include <algorithm>
#include <cstdlib>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"

namespace ORV {

int32_t fsvrNewRows(int32_t n, double*** rows)
{
    if (!rows) return FSvrCode::MEMORY;
    *rows = nullptr;
    // Succeeds with null rows here, whereas fsvrNewRlgc refuses the same n with EMPTY_COND.
    if (n < 1) return 0;
    const auto count = static_cast<std::size_t>(n);
    auto** array = static_cast<double**>(std::calloc(count, sizeof(double*)));
    if (!array) return FSvrCode::MEMORY;
    for (std::size_t i = 0; i < count; ++i) {
        array[i] = static_cast<double*>(std::calloc(count, sizeof(double)));
        if (!array[i]) {
            // Rows not reached are still null from calloc, so freeing all n entries works: with n
            // = 4 and a failure at i = 2, two rows are released and two frees do nothing.
            fsvrFreeRows(n, array);
            return FSvrCode::MEMORY;
        }
    }
    *rows = array;
    return 0;
}

void fsvrFreeRows(int32_t n, double** rows)
{
    if (!rows) return;
    for (int32_t i = 0; i < n; ++i) std::free(rows[i]);
    std::free(rows);
}

int32_t fsvrNewRlgc(int32_t n, FSvrRlgc** out)
{
    if (!out) return FSvrCode::MEMORY;
    *out = nullptr;
    if (n < 1) return FSvrCode::EMPTY_COND;
    auto* r = static_cast<FSvrRlgc*>(std::calloc(1, sizeof(FSvrRlgc)));
    if (!r) return FSvrCode::MEMORY;
    // Must precede the matrices: fsvrFreeRlgc reads n to release the rows already made when a
    // later matrix fails.
    r->n = n;
    if (fsvrNewRows(n, &r->R) || fsvrNewRows(n, &r->L) || fsvrNewRows(n, &r->G) ||
        fsvrNewRows(n, &r->C)) {
        fsvrFreeRlgc(r);
        return FSvrCode::MEMORY;
    }
    *out = r;
    return 0;
}

int32_t fsvrFreeRlgc(FSvrRlgc* rlgc)
{
    if (!rlgc) return 0;
    fsvrFreeRows(rlgc->n, rlgc->R);
    fsvrFreeRows(rlgc->n, rlgc->L);
    fsvrFreeRows(rlgc->n, rlgc->G);
    fsvrFreeRows(rlgc->n, rlgc->C);
    std::free(rlgc);
    return 0;
}

// Releases the contents but not the record itself; the nulled pointers and zero count make a
// second call harmless.
void fsvrClearResult(FSvrResult* result)
{
    if (!result) return;
    if (result->points)
        for (int32_t k = result->count - 1; k >= 0; --k) fsvrFreeRlgc(result->points[k]);
    std::free(result->points);
    std::free(result->freqs);
    result->points = nullptr;
    result->freqs = nullptr;
    result->count = 0;
}

// Sorts in place and returns how many distinct values stand in front: 3, 1, 3, 2 gives 3 with 1,
// 2, 3 leading. Entries past that count are unspecified.
int32_t fsvrSortUnique(int32_t count, int32_t* values)
{
    if (!values || count < 1) return 0;
    std::sort(values, values + count);
    return static_cast<int32_t>(std::unique(values, values + count) - values);
}

}  // namespace ORV
