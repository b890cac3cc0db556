// Eigen-decomposition of a general complex matrix (LAPACK ZGEEV) with its workspace handled.
#pragma once

#include <complex>
#include <cstdint>

namespace ORV {

constexpr int32_t ZGEEV_NO_VECTORS = 201;  // job code 'N'
constexpr int32_t ZGEEV_VECTORS = 202;     // job code 'V'

// a: n x n column-major with leading dimension lda (overwritten); w: n eigenvalues; vl, vr: the
// left and right eigenvectors when asked for. Returns -1 / -2 for an unknown left / right job
// code, -12 when the workspace cannot be had, the number (negative) of another argument LAPACK
// would refuse (n < 1, a leading dimension too small, a missing array), else ZGEEV's info.
int32_t zgeevEasy(int32_t leftJob, int32_t rightJob, int32_t n, std::complex<double>* a,
                  int32_t lda, std::complex<double>* w, std::complex<double>* vl, int32_t ldvl,
                  std::complex<double>* vr, int32_t ldvr);

}  // namespace ORV
