#include "fsvr/fem/FSvrSkyline.h"

#include <algorithm>
#include <cmath>

#include "fsvr/core/FSvrMessage.h"

namespace ORV {

namespace {

inline int32_t topRow(const int64_t* p, int32_t k)
{
    return k - static_cast<int32_t>(p[k + 1] - p[k] - 1);
}

}  // namespace

int32_t fsvrSkylineFactor(double* a, int32_t n, const int64_t* p)
{
    for (int32_t j = 0; j < n; ++j) {
        const int32_t tj = topRow(p, j);
        double* colJ = a + p[j];  // colJ[j - r] is entry (r, j)
        // Reduce every off-diagonal entry below the top one by the overlapping inner product.
        for (int32_t i = tj + 1; i < j; ++i) {
            const int32_t m = std::max(topRow(p, i), tj);
            const int32_t len = i - m;
            if (len <= 0) continue;
            const double* li = a + p[i] + 1;       // rows i - 1 down to m of column i
            const double* uj = colJ + (j - i) + 1;  // the same rows of column j
            double sum = 0.0;
            for (int32_t t = 0; t < len; ++t) sum += li[t] * uj[t];
            colJ[j - i] -= sum;
        }
        // Divide by the pivots of the rows and reduce the diagonal.
        double d = colJ[0];
        for (int32_t r = tj; r < j; ++r) {
            const double g = colJ[j - r];
            const double l = g / a[p[r]];
            colJ[j - r] = l;
            d -= l * g;
        }
        colJ[0] = d;
        if (d < 0.0) {
            fsvrMessage("Error in Posiveness!\n");
        } else if (std::fabs(d) <= 1e-20) {
            return -1;
        }
    }
    return 0;
}

void fsvrSkylineSolve(double* v, int32_t n, const int64_t* p, const double* a, int32_t nrhs)
{
    // Forward: L y = v.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t tk = topRow(p, k);
        double* vk = v + static_cast<int64_t>(k) * nrhs;
        for (int32_t r = tk; r < k; ++r) {
            const double l = a[p[k] + (k - r)];
            if (l == 0.0) continue;
            const double* vr = v + static_cast<int64_t>(r) * nrhs;
            for (int32_t j = 0; j < nrhs; ++j) vk[j] -= l * vr[j];
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        const double d = a[p[k]];
        double* vk = v + static_cast<int64_t>(k) * nrhs;
        for (int32_t j = 0; j < nrhs; ++j) vk[j] /= d;
    }
    // Backward: L^T x = y.
    for (int32_t k = n - 1; k >= 1; --k) {
        const int32_t tk = topRow(p, k);
        const double* vk = v + static_cast<int64_t>(k) * nrhs;
        for (int32_t r = tk; r < k; ++r) {
            const double l = a[p[k] + (k - r)];
            if (l == 0.0) continue;
            double* vr = v + static_cast<int64_t>(r) * nrhs;
            for (int32_t j = 0; j < nrhs; ++j) vr[j] -= l * vk[j];
        }
    }
}

}  // namespace ORV
