/*
 * Copies the lower triangle of a row-array matrix into a new FSvrMatrix and inverts it there, so M
 * stays unchanged and a failed inversion only has the copy to free.
 */
#include "fsvr/engine/FSvrLowerInverse.h"

#include "fsvr/core/FSvrCodes.h"

namespace ORV {

int32_t fsvrLowerInverse(double** M, int32_t n, FSvrMatrix** inverse)
{
    *inverse = nullptr;
    FSvrMatrix* inv = fsvrNewMatrix(n, n);
    if (!inv) return FSvrCode::MEMORY;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) inv->elem[i * n + j] = M[i][j];
    const int32_t info = fsvrRealSymInverse(*inv);
    if (info != 0) {
        fsvrFreeMatrix(inv);
        return info == FSVR_LA_NOMEM ? FSvrCode::MEMORY : -1;
    }
    *inverse = inv;
    return 0;
}

}  // namespace ORV
