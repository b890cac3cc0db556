// Dense linear algebra of the field solver over LAPACK and BLAS. Matrices are row-major
// (element (r, c) at r * cols + c); handed to the column-major routines unchanged they are the
// transpose, which the wrappers rely on instead of copying: the symmetric routines work on the
// lower triangle (row >= column).
//
// Every wrapper checks its arguments before LAPACK sees them (reference LAPACK ends the process
// on an illegal argument), gives LAPACK the workspace it needs, allocates its work arrays per
// call and releases them before returning. Results: 0 success; LAPACK's info (> 0: singular
// factor, or eigenvalues that did not converge); FSVR_LA_BADARG for arguments the wrapper refuses
// (order < 1, shapes that do not fit, a null or shared element array, non-finite input to a
// factorisation); FSVR_LA_NOMEM when a work array cannot be allocated (after the message of
// fsvrAllocFailure). A caller maps FSVR_LA_NOMEM to FSvrCode::MEMORY and any other non-zero
// result to a failure of its own.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrComplex.h"
#include "fsvr/core/TFSvrMemMgr.h"

namespace ORV {

// rows x cols doubles, row-major.
struct FSvrMatrix {
    int32_t rows;
    int32_t cols;
    double* elem;
};

constexpr int32_t FSVR_LA_BADARG = -1000;
constexpr int32_t FSVR_LA_NOMEM = -1001;

// A zero-filled rows x cols matrix; null when rows or cols < 1, or (after fsvrAllocFailure) when
// memory runs out.
FSvrMatrix* fsvrNewMatrix(int32_t rows, int32_t cols);
void fsvrFreeMatrix(FSvrMatrix* m);

// Complex symmetric inverse (ZSYTRF, ZSYTRI): the lower triangle of a becomes the inverse's; with
// mirror the upper triangle is filled from it too (only on success).
int32_t fsvrSymInverse(cxMatrix& a, bool mirror);
// Real symmetric inverse (DSYTRF, DSYTRI) from the lower triangle of a; on success both triangles
// hold the inverse. Callers must check the result (a singular matrix gives > 0).
int32_t fsvrRealSymInverse(FSvrMatrix& a);
// p := a b with a complex symmetric n x n (lower triangle read), b n x m, p n x m (ZSYMM).
int32_t fsvrSymMultiply(const cxMatrix& a, const cxMatrix& b, cxMatrix& p);
// Eigen-decomposition of a square complex a (ZGEEV, right vectors): a is overwritten; eigenvector
// k becomes column k of v (n x n); on success eigenvalue i goes to w's diagonal (i, i).
int32_t fsvrEigen(cxMatrix& a, cxMatrix& w, cxMatrix& v);
// General complex inverse in place (ZGETRF, ZGETRI). On a LAPACK failure a stays transposed and
// holds the partial factors.
int32_t fsvrGenInverse(cxMatrix& a);
// p := a b, a n x k, b k x m, p n x m (ZGEMM).
int32_t fsvrMultiply(const cxMatrix& a, const cxMatrix& b, cxMatrix& p);
// p := alpha a b + beta p (DGEMM).
int32_t fsvrRealMultiply(const FSvrMatrix& a, const FSvrMatrix& b, FSvrMatrix& p, double alpha,
                         double beta);
// Transposes a square complex matrix in place (non-square or empty: nothing).
void fsvrTranspose(cxMatrix& a);

}  // namespace ORV
