// Symmetric matrices in skyline (profile) storage: L D L^T factorisation and solution.
// Column k holds rows k, k - 1, ... up to its top row at positions profile[k], profile[k] + 1,
// ... profile[k + 1] - 1; entry (r, k) with r <= k lies at profile[k] + (k - r).
#pragma once

#include <cstdint>

namespace ORV {

// Factors the matrix in place by the active-column method: the off-diagonal entries of column k
// become L(k, r) and the diagonal D(k). A negative pivot prints "Error in Posiveness!" and the
// factorisation goes on; a pivot of magnitude at most 1e-20 stops it with -1. Otherwise 0.
int32_t fsvrSkylineFactor(double* values, int32_t n, const int64_t* profile);

// Solves L D L^T x = v in place for nrhs right-hand sides stored equation by equation (entry
// (q, j) at q * nrhs + j), with the factors of fsvrSkylineFactor.
void fsvrSkylineSolve(double* v, int32_t n, const int64_t* profile, const double* values,
                      int32_t nrhs = 1);

}  // namespace ORV
