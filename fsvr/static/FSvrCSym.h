// Complex symmetric (not Hermitian) dense matrices in packed storage and their solvers: LAPACK's
// pivoted factorisations over the BLAS (the direct path and the inverse), and the preconditioned
// conjugate-orthogonal conjugate-gradient iteration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// A complex vector: count values.
struct CVector {
    int32_t count;
    cxNumber* elem;
};

// A complex symmetric matrix of order n, its lower triangle packed row by row: element (i, j),
// j <= i, at i (i + 1) / 2 + j: LAPACK's packed upper triangle, column by column.
struct CSymMatrix {
    int32_t order;
    cxNumber* elem;
};

inline std::size_t fsvrPacked(int32_t i, int32_t j)
{
    return static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2 +
           static_cast<std::size_t>(j);
}
inline std::size_t fsvrPackedSize(int32_t n) { return fsvrPacked(n, 0); }

// Zero-filled allocation (0 or FSvrCode::MEMORY; n < 1 gives an empty record and 0) and release.
int32_t fsvrCVectorNew(CVector* v, int32_t n);
void fsvrCVectorFree(CVector* v);
int32_t fsvrCSymNew(CSymMatrix* m, int32_t n);
void fsvrCSymFree(CSymMatrix* m);

// Principal square root, computed without cancellation; for a negative real z it is +j sqrt(-z).
cxNumber fsvrCSqrt(cxNumber z);

// Status of the factorisations and solves: 0, FSVR_CSYM_BREAKDOWN (a singular or non-finite
// matrix) or FSvrCode::MEMORY.
constexpr int32_t FSVR_CSYM_BREAKDOWN = -1;

// The inverse of a (same order), by LAPACK's pivoted packed factorisation.
int32_t fsvrCSymInverse(const CSymMatrix& a, CSymMatrix* inv);
// y = A v (y and v of the order's length, distinct).
void fsvrCSymMatVec(const CSymMatrix& a, const cxNumber* v, cxNumber* y);

// The factor of a complex symmetric matrix for its solves: LAPACK's blocked LU factorisation
// with partial pivoting of the full matrix (column-major). The symmetric factorisation would
// save half the work, but its panels run on level-2 calls that are not safe to make from
// several threads at once in the BLAS, and that open a parallel region per column.
struct CSymFactor {
    int32_t order = 0;
    std::vector<cxNumber> a;
    std::vector<int> ipiv;
};

// Threads of the dense routines: `threads` when positive, else OPENBLAS_NUM_THREADS when set to
// an integer from 1 to 1023, else the OpenMP default (OMP_NUM_THREADS or all cores; another value
// of OPENBLAS_NUM_THREADS is named in one warning a process).
int32_t fsvrDenseThreads(int32_t threads);
// Factors a with the given thread setting (orders below 2000 serially): 0, FSVR_CSYM_BREAKDOWN
// or FSvrCode::MEMORY. Safe to call from several threads at once.
int32_t fsvrCSymFactor(const CSymMatrix& a, CSymFactor* f, int32_t threads = 0);
// Solves A X = B in place for nrhs right-hand sides (x holds B column after column, each of the
// order's length): 0 or FSVR_CSYM_BREAKDOWN (a non-finite result).
int32_t fsvrCSymFactorSolve(const CSymFactor& f, cxNumber* x, int32_t nrhs, int32_t threads = 0);

// Preconditioners of the iteration (the session's setting).
constexpr int32_t FSVR_PRECOND_NONE = 0;
constexpr int32_t FSVR_PRECOND_DIAGONAL = 1;
constexpr int32_t FSVR_PRECOND_SPARSE = 2;
// Systems of this order and above are solved by iteration.
constexpr int32_t FSVR_CSYM_DIRECT_LIMIT = 300;

// What fsvrCSymSolveSystem needs beside the matrix. The sparse preconditioner is the complex
// Cholesky factor of T = D^T diag(selfZ) D, D the difference map of the filament currents:
// blockStart[k] != 0 marks the filaments whose current is their cumulative unknown itself, and
// the filament count may exceed the order by the dropped last unknown.
struct CSymSolveSetup {
    int32_t precond;          // FSVR_PRECOND_*
    double residError;        // relative residual at which the iteration stops
    const cxNumber* selfZ;    // filament self impedances (sparse preconditioner)
    const uint8_t* blockStart;
    int32_t filaments;
    bool forceDirect;         // solve directly whatever the order
};

// How a solve went.
struct CSymSolveStats {
    bool direct;          // the direct path gave the result
    bool fellBack;        // the iteration did not reach its tolerance; the direct path took over
    int32_t iterations;
    double residual;      // final relative residual of the iteration
};

// Solves A x = b: directly (fsvrCSymFactor) below FSVR_CSYM_DIRECT_LIMIT or when forced, otherwise
// by the preconditioned iteration on (M A M^T) y = M b, x = M^T y, with a direct solve when the
// iteration breaks down, stalls or does not reach the tolerance within 2 n + 4 steps. A residual error of
// 1 or more gives x = 0 (the iteration's first test). x is written, b is not changed.
// 0, FSVR_CSYM_BREAKDOWN or FSvrCode::MEMORY.
int32_t fsvrCSymSolveSystem(const CSymMatrix& a, const CSymSolveSetup& setup, cxNumber* x,
                            const cxNumber* b, CSymSolveStats* stats = nullptr);

}  // namespace ORV
