/*
 * Checks the arguments, asks ZGEEV how much workspace it wants, allocates that and then runs the
 * real decomposition, so the caller supplies only the matrix and the result arrays.
 */
#include "fsvr/linalg/ZgeevEasy.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "fsvr/linalg/FSvrLapackCalls.h"

namespace ORV {

int32_t zgeevEasy(int32_t leftJob, int32_t rightJob, int32_t n, std::complex<double>* a,
                  int32_t lda, std::complex<double>* w, std::complex<double>* vl, int32_t ldvl,
                  std::complex<double>* vr, int32_t ldvr)
{
    if (leftJob != ZGEEV_NO_VECTORS && leftJob != ZGEEV_VECTORS) return -1;
    if (rightJob != ZGEEV_NO_VECTORS && rightJob != ZGEEV_VECTORS) return -2;
    const bool left = leftJob == ZGEEV_VECTORS, right = rightJob == ZGEEV_VECTORS;
    // Everything LAPACK would refuse through its error handler (which stops the process).
    if (n < 1) return -3;
    if (!a) return -4;
    if (lda < std::max(1, n)) return -5;
    if (!w) return -6;
    if (ldvl < 1 || (left && (ldvl < n || !vl))) return -8;
    if (ldvr < 1 || (right && (ldvr < n || !vr))) return -10;
    const char jl = left ? 'V' : 'N', jr = right ? 'V' : 'N';
    // Takes the place of an eigenvector array that was not asked for; ZGEEV does not touch it
    // under job 'N', but its leading dimension must still be at least 1.
    std::complex<double> dummy[1];
    std::complex<double> query;
    std::vector<std::complex<double>> work;
    std::vector<double> rwork;
    int info = 0, lwork = -1;
    try {
        rwork.resize(2 * static_cast<std::size_t>(n));  // the query writes into it too
        // With lwork at -1 this call only reports the preferred work size in query. The trailing
        // 1, 1 are the hidden Fortran lengths of the two job characters.
        zgeev_(&jl, &jr, &n, a, &lda, w, left ? vl : dummy, &ldvl, right ? vr : dummy, &ldvr,
               &query, &lwork, rwork.data(), &info, 1, 1);
        if (info != 0) return info;
        // Keeps at least 2n entries whatever the query reports, so n = 4 gives 8 or more.
        lwork = std::max(2 * n, static_cast<int>(query.real()));
        work.resize(static_cast<std::size_t>(lwork));
    } catch (const std::bad_alloc&) {
        return -12;
    }
    zgeev_(&jl, &jr, &n, a, &lda, w, left ? vl : dummy, &ldvl, right ? vr : dummy, &ldvr,
           work.data(), &lwork, rwork.data(), &info, 1, 1);
    return info;
}

}  // namespace ORV
