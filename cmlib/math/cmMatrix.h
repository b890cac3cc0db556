// Dense real matrix kit of the code-model library: row-pointer matrices (an array of row
// pointers, each row its own contiguous array of doubles) with explicit int dimensions, for the
// small systems of the line, IBIS and S-parameter devices. Plain O(n^3) loops; nothing throws.
//
// A dimension of 0 or less makes every loop empty. No routine that writes a result matrix may be
// given that matrix as an input too. Element (i, j) is row i, column j, from 0.
#pragma once

namespace ORV {

struct cmPool;

// Elements at most this large in magnitude count as zero in the LU pair, matIsZero and
// cplxDivideParts; it is also the clamp of the LU pivots.
constexpr double CM_MAT_TINY = 1e-15;

// --- Storage ---------------------------------------------------------------------------------

// *out = zero-filled heap matrix rows x cols, owned by the caller (release with matFree). When
// the heap is exhausted the failure is reported fatal ("matrix") and *out is null.
void matAlloc(int rows, int cols, double*** out);
// Releases every row and the row-pointer array of a matAlloc matrix and sets *m to null.
void matFree(int rows, double*** m);
// *out = zero-filled matrix rows x cols from the pool in *pool (never released alone). 0 on
// success; non-zero with *out null when the pool could not grow (reported fatal by the pool).
int matPoolAlloc(int rows, int cols, cmPool** pool, double*** out);
// As matPoolAlloc for an n x n matrix of 4-byte cells.
int matPoolAllocNarrow(int n, cmPool** pool, float*** out);

// --- Copies and products ---------------------------------------------------------------------

void vecCopy(const double* src, double* dst, int n);
void matCopy(double* const* src, double** dst, int rows, int cols);
// C = A * B (n x n).
void matMultiply(double* const* A, double* const* B, double** C, int n);
// y = A * x (n x n).
void matVecMultiply(double* const* A, const double* x, double* y, int n);
// A = s * A (n x n).
void matScale(double** A, double s, int n);
// 1 when no element of the n x n matrix exceeds CM_MAT_TINY in magnitude, else 0.
int matIsZero(double* const* A, int n);

// --- LU (Crout, implicit partial pivoting) ---------------------------------------------------

// Factors A in place (unit lower triangle below the diagonal, upper triangle on and above it,
// rows in pivoted order; perm[j] = row exchanged with row j at step j). Pivots are clamped to
// +-CM_MAT_TINY (an exact zero becomes -CM_MAT_TINY), so a singular matrix with no zero row
// factors to large finite values. 0 = factored; 1 = a row has no element above CM_MAT_TINY (A is
// unchanged, nothing was factored or the work storage could not be had).
int matLUDecompose(double** A, int* perm, int n);
// b = solution x of the factored system A x = b (factors and perm from matLUDecompose).
void matLUSolve(double* const* A, double* b, const int* perm, int n);
// Y = inverse of A; A is replaced by its factors. Result as matLUDecompose; on 1 Y is unwritten.
int matInverse(double** A, double** Y, int n);
// One-unknown system: x[0] = b[0], then LU and solve with n = 1. A null perm uses a record of
// its own. Result as matLUDecompose.
int matSolveSingle(double** A, const double* b, double* x, int* perm);

// --- Scalars ---------------------------------------------------------------------------------

// (a + ib) / (c + id) by the plain formula. 2 without writing when |c| and |d| are both below
// CM_MAT_TINY, else 0.
int cplxDivideParts(double a, double b, double c, double d, double* re, double* im);

// --- Eigen-solver for general real matrices --------------------------------------------------
// Calling order: matHessenbergReduce, matHessenbergVectors (same perm), matHessenbergEigen with
// the reduced matrix and the accumulated Z.

// Stabilised elementary reduction of A to upper Hessenberg form in place; the multipliers stay
// below the subdiagonal and perm[m] (m = 1 .. n-2) records the row interchanged at step m.
void matHessenbergReduce(double** A, int* perm, int n);
// Z = the product of the transformations of matHessenbergReduce (A as it left it).
void matHessenbergVectors(double* const* A, double** Z, const int* perm, int n);
// Shifted double-step QR on the Hessenberg matrix H (destroyed): eigenvalues into wr/wi,
// eigenvectors into Z. A real eigenvalue k has its vector in column k; a complex pair is stored
// +imaginary first (k) and its conjugate next (k+1), columns k and k+1 holding the real and
// imaginary parts of the vector of the eigenvalue at k. Vectors are not normalised. The result
// is always 0: when an eigenvalue takes 30 iterations the routine returns at once, the values
// not yet found keep what the caller put there and no vectors are formed (callers pre-fill wr/wi
// with values they reject).
int matHessenbergEigen(double** H, double* wr, double* wi, double** Z, int n);

// --- Singular value decomposition (Golub-Reinsch) --------------------------------------------

// A (m x n, m >= n) = U diag(w) V^T with U replacing A; w has n entries, V is n x n. Singular
// values are not sorted. 3 when m < n (nothing is touched); 2 when the work storage cannot be
// had (reported fatal, nothing touched); else 0, also when a value took 30 passes without
// converging (values not yet converged stay as they stand).
int matSVD(double** A, int m, int n, double* w, double** V);
// x = V diag(1/w) U^T b, terms with w[j] exactly 0 dropped (b has m entries, x has n).
void matSVDSolve(double* const* U, const double* w, double* const* V, int m, int n,
                 const double* b, double* x);

} // namespace ORV
