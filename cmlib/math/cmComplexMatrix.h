// Dense complex matrix kit of the code-model library: complex scalars (real part then imaginary
// part, passed by pointer), row-pointer matrices of them with explicit int dimensions, LU,
// inverse, Hessenberg reduction and an LR eigen-solver with eigenvectors. Nothing throws or
// reports, except a fatal "Memory allocation error for matrix" when the heap is exhausted.
//
// Every quotient is formed by Smith's rule. |z|1 = |re| + |im| is used for comparisons; the
// modulus proper only by the LU's pivot choice. No result matrix may be one of the inputs.
#pragma once

namespace ORV {

// Layout-compatible with two doubles (and so with std::complex<double>).
struct cmComplex {
    double re;
    double im;
};

// --- Scalars ---------------------------------------------------------------------------------

// |re| + |im|.
double cplxAbs1(const cmComplex* z);
// out = e^re (cos im, sin im).
void cplxExp(const cmComplex* z, cmComplex* out);
// out = a / b by Smith's rule; no check for a zero divisor.
void cplxDivide(const cmComplex* a, const cmComplex* b, cmComplex* out);
// Principal square root, overflow-safe. (-4, -0.0) gives (-0.0, 2): -0.0 counts as not negative.
void cplxSqrt(const cmComplex* z, cmComplex* out);
// out = sum a[k] b[k], without conjugation.
void cvecDot(const cmComplex* a, const cmComplex* b, cmComplex* out, int n);

// --- Storage, copies and products ------------------------------------------------------------

// *out = zero-filled heap matrix rows x cols, owned by the caller until cmatFree (null, reported
// fatal, when the heap is exhausted).
void cmatAlloc(int rows, int cols, cmComplex*** out);
// Releases every row and the row-pointer array and sets *m to null.
void cmatFree(int rows, cmComplex*** m);
// 1 when every element of the n x n matrix has both parts exactly 0, else 0.
int cmatIsZero(cmComplex* const* A, int n);
void cmatCopy(cmComplex* const* src, cmComplex** dst, int rows, int cols);
// Every element multiplied by the real s.
void cmatScale(cmComplex** A, int rows, int cols, double s);
// C = A + B, C = A - B.
void cmatAdd(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int rows, int cols);
void cmatSubtract(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int rows, int cols);
// C = A * B (n x n); C += A * B; C -= A * B.
void cmatMultiply(cmComplex* const* A, cmComplex* const* B, cmComplex** C, int n);
void cmatMultiplyAdd(cmComplex** C, cmComplex* const* A, cmComplex* const* B, int n);
void cmatMultiplySubtract(cmComplex** C, cmComplex* const* A, cmComplex* const* B, int n);
// A = A^T in place (n x n).
void cmatTranspose(cmComplex** A, int n);

// --- LU (Gaussian elimination with scaled partial pivoting) ----------------------------------

// Factors A in place (unit lower triangle below the diagonal, upper triangle on and above it).
// rows[i] is the original index of the row now at position i: the caller initialises it (for
// example 0 .. n-1) and the decomposition permutes it. A column whose candidates are all zero is
// left unreduced; on equal candidates the first row wins.
void cmatLUDecompose(cmComplex** A, int* rows, int n);
// x = solution of the factored system for the right-hand side b (b unchanged). An exactly zero
// diagonal element multiplies by 999999999999999.9 instead of dividing, so a singular system
// gives finite but meaningless values.
void cmatLUSolve(cmComplex* const* A, const cmComplex* b, cmComplex* x, const int* rows, int n);
// Y = inverse of A; A is replaced by its factors.
void cmatInverse(cmComplex** A, cmComplex** Y, int n);

// --- Eigen-solver ----------------------------------------------------------------------------

// Stabilised elementary reduction of A to upper Hessenberg form in place; the multipliers stay
// below the subdiagonal and perm[m] (m = 1 .. n-2) records the row interchanged at step m.
void cmatHessenbergReduce(cmComplex** A, int* perm, int n);
// LR iteration on the reduced H (destroyed), with the accumulated transformations of the
// reduction: w = the n eigenvalues, column j of Z the eigenvector of w[j] in the coordinates of
// the matrix that was reduced (not normalised). The result is always 0: when an eigenvalue takes
// 30 iterations the routine returns at once, the eigenvalues not yet found keep what the caller
// put there and no vectors are formed (callers pre-fill w with values they reject).
int cmatEigen(cmComplex** H, cmComplex* w, cmComplex** Z, const int* perm, int n);

// --- Tridiagonal solve -----------------------------------------------------------------------

// Solves the tridiagonal system with subdiagonal a, diagonal b, superdiagonal c and right-hand
// side r into u; every array is indexed 1 .. n, g is work of n + 1 elements. No zero check.
void cvecTridiagSolve(cmComplex* g, const cmComplex* a, const cmComplex* b, const cmComplex* c,
                      const cmComplex* r, cmComplex* u, int n);

} // namespace ORV
