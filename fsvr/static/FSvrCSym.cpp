/*
 * Stores complex symmetric matrices as packed triangles and solves, inverts and multiplies with
 * them through LAPACK and BLAS. fsvrCSymSolveSystem sends small or forced systems straight to an
 * LU factorisation and treats the others with a preconditioned conjugate gradient iteration, which
 * hands over to the same factorisation when it breaks down or stalls. A factor from fsvrCSymFactor
 * can serve many calls of fsvrCSymFactorSolve, but its status must be checked first. Results that
 * are not finite are reported as a breakdown, and failed allocations as a memory code.
 */
#include "fsvr/static/FSvrCSym.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundation/Number.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/linalg/FSvrLapackCalls.h"

namespace ORV {

namespace {

// Test for a number that is about to be a divisor: it must be finite and not 0.
bool usable(cxNumber z) { return z != cxNumber(0.0, 0.0) && std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Unconjugated product (a, b) and norm.
cxNumber dotU(const std::vector<cxNumber>& a, const std::vector<cxNumber>& b)
{
    cxNumber s(0.0, 0.0);
    // Leaving out the conjugate matches a symmetric, not Hermitian, matrix, but a nonzero vector
    // can then have product 0: (1, i) gives 1 - 1. The iteration therefore tests these products
    // before dividing and measures its residual with norm() instead.
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

double norm(const std::vector<cxNumber>& a)
{
    double s = 0.0;
    for (const cxNumber& z : a) s += std::norm(z);
    return std::sqrt(s);
}

}  // namespace

// The vector is made empty before anything can fail, so fsvrCVectorFree may follow any outcome. An
// old elem pointer is overwritten, not freed, so a vector in use has to be freed first. A count
// below 1 gives an empty vector and success.
int32_t fsvrCVectorNew(CVector* v, int32_t n)
{
    if (!v) return FSvrCode::MEMORY;
    v->count = 0;
    v->elem = nullptr;
    if (n < 1) return 0;
    v->elem = static_cast<cxNumber*>(std::calloc(static_cast<std::size_t>(n), sizeof(cxNumber)));
    if (!v->elem) return FSvrCode::MEMORY;
    v->count = n;
    return 0;
}

void fsvrCVectorFree(CVector* v)
{
    if (!v) return;
    std::free(v->elem);
    // Clearing the pointer makes a second call harmless.
    v->elem = nullptr;
    v->count = 0;
}

// Same contract as fsvrCVectorNew, with room for one triangle and its diagonal: order 3 takes 6
// elements, which start at zero.
int32_t fsvrCSymNew(CSymMatrix* m, int32_t n)
{
    if (!m) return FSvrCode::MEMORY;
    m->order = 0;
    m->elem = nullptr;
    if (n < 1) return 0;
    m->elem = static_cast<cxNumber*>(std::calloc(fsvrPackedSize(n), sizeof(cxNumber)));
    if (!m->elem) return FSvrCode::MEMORY;
    m->order = n;
    return 0;
}

void fsvrCSymFree(CSymMatrix* m)
{
    if (!m) return;
    std::free(m->elem);
    m->elem = nullptr;
    m->order = 0;
}

// Root with a real part of 0 or more. The larger part is computed first from a sum of two
// non-negative terms, and the other by division, so no digits cancel. For 3+4i the modulus is 5,
// the real part sqrt(4) = 2 and the imaginary part 4/4 = 1; for -3+4i the imaginary part 2 comes
// first and gives the real part 1.
cxNumber fsvrCSqrt(cxNumber z)
{
    const double u = z.real();
    const double w = z.imag();
    // Real input is handled apart because z = 0 would divide 0 by 0 below. A negative number gives
    // a positive imaginary root whatever the sign of its zero imaginary part: -4 gives 2i.
    if (w == 0.0) return u >= 0.0 ? cxNumber(std::sqrt(u), 0.0) : cxNumber(0.0, std::sqrt(-u));
    const double mod = std::abs(z);
    if (u >= 0.0) {
        const double re = std::sqrt(0.5 * (mod + u));
        return cxNumber(re, w / (2.0 * re));
    }
    const double im = std::copysign(std::sqrt(0.5 * (mod - u)), w);
    return cxNumber(w / (2.0 * im), im);
}

namespace {

// Threads of the calling thread's next parallel regions (those the BLAS opens too) set for the
// dense calls of one routine and restored after them.
class DenseThreads {
public:
    explicit DenseThreads(int32_t threads)
    {
#ifdef _OPENMP
        mSaved = omp_get_max_threads();
        const int32_t t = fsvrDenseThreads(threads);
        if (t != mSaved) omp_set_num_threads(t);
#else
        (void)threads;
#endif
    }
    ~DenseThreads()
    {
#ifdef _OPENMP
        // The destructor puts the count back on every way out of the scope, so the caller's later
        // parallel regions are not affected.
        if (omp_get_max_threads() != mSaved) omp_set_num_threads(mSaved);
#endif
    }
    DenseThreads(const DenseThreads&) = delete;
    DenseThreads& operator=(const DenseThreads&) = delete;

private:
    int mSaved = 1;
};

// LAPACK's info tells of a zero pivot, not of NaN or infinity, so those are looked for separately.
bool finitePacked(const CSymMatrix& a)
{
    const std::size_t n = fsvrPackedSize(a.order);
    for (std::size_t k = 0; k < n; ++k)
        if (!std::isfinite(a.elem[k].real()) || !std::isfinite(a.elem[k].imag())) return false;
    return true;
}

// The order's n x n workspace still fits LAPACK's integers.
constexpr int32_t kMaxDenseOrder = 46340;
// Orders from which the factorisation and its solves use more than one thread.
constexpr int32_t kThreadedOrder = 2000;

}  // namespace

// The order of preference is the caller's count, then a readable OPENBLAS_NUM_THREADS from 1 to
// 1023, then the OpenMP count, or 1 when built without OpenMP.
int32_t fsvrDenseThreads(int32_t threads)
{
    if (threads > 0) return threads;
    if (const char* env = std::getenv("OPENBLAS_NUM_THREADS")) {
        int t = 0;
        const TNumberRead read = gReadInt(env, t, 1, 1023);
        if (read) return t;
        // The BLAS reads the variable its own way: one warning, and the OpenMP count.
        static std::atomic<bool> warned{false};
        // The atomic exchange lets a single caller through even when several threads arrive at
        // once.
        if (!warned.exchange(true))
            fsvrMessage("Warning: OPENBLAS_NUM_THREADS %s: the factorisations take the OpenMP thread count\n",
                        read.cause.c_str());
    }
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

// The result must already be allocated with the order of a, which stays unchanged. After a
// breakdown the contents of inv are not an inverse and must not be used.
int32_t fsvrCSymInverse(const CSymMatrix& a, CSymMatrix* inv)
{
    // The order limit keeps n squared within a 32-bit integer: 46340 squared is 2147395600, while
    // 46341 squared exceeds 2147483647.
    if (!inv || inv->order != a.order || a.order > kMaxDenseOrder) return FSVR_CSYM_BREAKDOWN;
    const int n = a.order;
    if (n < 1) return 0;
    if (!finitePacked(a)) return FSVR_CSYM_BREAKDOWN;
    std::copy(a.elem, a.elem + fsvrPackedSize(n), inv->elem);
    try {
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        std::vector<cxNumber> work(static_cast<std::size_t>(n));
        int info = 0;
        // The rows of the lower triangle, stored one after another, are for a symmetric matrix the
        // same sequence as the columns of the upper one, hence "U". zsptri then needs both the
        // factor and the pivots left by this call.
        zsptrf_("U", &n, inv->elem, ipiv.data(), &info, 1);
        if (info == 0) zsptri_("U", &n, inv->elem, ipiv.data(), work.data(), &info, 1);
        if (info != 0 || !finitePacked(*inv)) return FSVR_CSYM_BREAKDOWN;
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
    return 0;
}

// The output must not overlap v. It needs no initial values, because the zero factor makes the
// BLAS overwrite it.
void fsvrCSymMatVec(const CSymMatrix& a, const cxNumber* v, cxNumber* y)
{
    const int n = a.order;
    if (n < 1) return;
    const cxNumber one(1.0, 0.0), zero(0.0, 0.0);
    const int inc = 1;
    zspmv_("U", &n, &one, a.elem, v, &inc, &zero, y, &inc, 1);
}

int32_t fsvrCSymFactor(const CSymMatrix& a, CSymFactor* f, int32_t threads)
{
    const int n = a.order;
    // The order stays 0 until the factorisation has succeeded. A solve with such a factor returns
    // 0 and leaves x as it was, so callers have to look at the status returned here.
    f->order = 0;
    if (n < 1) return 0;
    if (n > kMaxDenseOrder || !finitePacked(a)) return FSVR_CSYM_BREAKDOWN;
    try {
        const std::size_t un = static_cast<std::size_t>(n);
        f->a.resize(un * un);
        f->ipiv.assign(un, 0);
        // zgetrf expects a full matrix stored by columns and makes no use of symmetry, so each
        // packed row i is written twice: down column i as far as the diagonal, and across row i.
        for (int32_t i = 0; i < n; ++i) {
            const cxNumber* row = a.elem + fsvrPacked(i, 0);
            cxNumber* col = f->a.data() + i * un;
            for (int32_t j = 0; j <= i; ++j) {
                col[j] = row[j];
                f->a[j * un + i] = row[j];
            }
        }
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
    int info = 0;
    {
        // Small systems stay serial: the factorisation's parallel regions wait on each other,
        // which costs more than it gives below some thousands of unknowns (and far more on a busy
        // machine).
        DenseThreads scope(n < kThreadedOrder ? 1 : threads);
        zgetrf_(&n, &n, f->a.data(), &n, f->ipiv.data(), &info);
    }
    if (info != 0) return FSVR_CSYM_BREAKDOWN;
    f->order = n;
    return 0;
}

// On entry x holds nrhs right-hand sides of n elements one after another; on return the solutions
// stand in their place. One element that is not finite makes the whole call a breakdown.
int32_t fsvrCSymFactorSolve(const CSymFactor& f, cxNumber* x, int32_t nrhs, int32_t threads)
{
    const int n = f.order, m = nrhs;
    if (n < 1 || m < 1) return 0;
    int info = 0;
    {
        DenseThreads scope(n < kThreadedOrder ? 1 : threads);
        zgetrs_("N", &n, &m, f.a.data(), &n, f.ipiv.data(), x, &n, &info, 1);
    }
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
    for (std::size_t k = 0; k < count; ++k)
        if (!std::isfinite(x[k].real()) || !std::isfinite(x[k].imag())) return FSVR_CSYM_BREAKDOWN;
    return info == 0 ? 0 : FSVR_CSYM_BREAKDOWN;
}

namespace {

int32_t solveDirect(const CSymMatrix& a, cxNumber* x, const cxNumber* b)
{
    CSymFactor f;
    const int32_t status = fsvrCSymFactor(a, &f);
    if (status != 0) return status;
    // The solve works in place, so the right-hand side is copied and b itself is kept.
    std::copy(b, b + a.order, x);
    return fsvrCSymFactorSolve(f, x, 1);
}

// The preconditioner M and its transpose.
struct Precond {
    int32_t kind = FSVR_PRECOND_NONE;
    std::vector<cxNumber> d;  // diagonal: d_k; sparse: the factor's diagonal l_k
    std::vector<cxNumber> s;  // sparse: the factor's subdiagonal s_k (row k + 1, column k)

    // v := M v
    void apply(std::vector<cxNumber>& v) const
    {
        if (kind == FSVR_PRECOND_DIAGONAL) {
            for (std::size_t k = 0; k < v.size(); ++k) v[k] *= d[k];
        } else if (kind == FSVR_PRECOND_SPARSE) {
            // Q v, Q the inverse of the bidiagonal factor: forward substitution.
            for (std::size_t k = 0; k < v.size(); ++k) {
                // v[k - 1] already holds its solved value here, so the loop has to run upwards.
                if (k > 0) v[k] -= s[k - 1] * v[k - 1];
                v[k] /= d[k];
            }
        }
    }
    // v := M^T v
    void applyT(std::vector<cxNumber>& v) const
    {
        if (kind == FSVR_PRECOND_DIAGONAL) {
            apply(v);
        } else if (kind == FSVR_PRECOND_SPARSE) {
            // The transposed factor is upper bidiagonal, so the substitution runs from the last
            // element down. The decrement inside the condition lets the unsigned index reach 0
            // without wrapping round.
            for (std::size_t k = v.size(); k-- > 0;) {
                if (k + 1 < v.size()) v[k] -= s[k] * v[k + 1];
                v[k] /= d[k];
            }
        }
    }
};

// The bidiagonal complex Cholesky factor of T = D^T diag(z) D (order n unknowns over the
// filaments of the setup). false on a breakdown.
bool sparseFactor(const CSymSolveSetup& setup, int32_t n, Precond* m)
{
    const int32_t nf = setup.filaments;
    // Whether filament k exists and continues the block of the one before it; a block start cuts
    // the coupling.
    auto linked = [&](int32_t k) { return k < nf && !setup.blockStart[k]; };
    std::vector<cxNumber> diag(static_cast<std::size_t>(n)), sub(static_cast<std::size_t>(n), 0.0);
    // Builds the tridiagonal matrix T. For n = 2 and three filaments of one block with selfZ 2, 3
    // and 4, the diagonal is 5 and 7 and the coupling -3. The last unknown still takes the 4 of
    // filament 2, but has no further unknown to couple with.
    for (int32_t j = 0; j < n; ++j) {
        diag[j] = setup.selfZ[j];
        if (linked(j + 1)) {
            diag[j] += setup.selfZ[j + 1];
            if (j + 1 < n) sub[j] = -setup.selfZ[j + 1];
        }
    }
    m->d.resize(static_cast<std::size_t>(n));
    m->s.assign(static_cast<std::size_t>(n), 0.0);
    // Each step takes the square of the previous subdiagonal element off the diagonal, without
    // conjugation. In the example above the factor's diagonal becomes sqrt(5) and sqrt(7 - 9/5).
    for (int32_t j = 0; j < n; ++j) {
        cxNumber t = diag[j];
        if (j > 0) {
            m->s[j - 1] = sub[j - 1] / m->d[j - 1];
            t -= m->s[j - 1] * m->s[j - 1];
        }
        m->d[j] = fsvrCSqrt(t);
        // Both substitutions divide by this value, so a zero or non-finite root ends the
        // factorisation.
        if (!usable(m->d[j])) return false;
    }
    return true;
}

}  // namespace

int32_t fsvrCSymSolveSystem(const CSymMatrix& a, const CSymSolveSetup& setup, cxNumber* x,
                            const cxNumber* b, CSymSolveStats* stats)
{
    CSymSolveStats local{};
    // Binding to a local record when the caller passes none spares a null test at each update.
    CSymSolveStats& st = stats ? *stats : local;
    st = CSymSolveStats{};
    const int32_t n = a.order;
    if (n < 1) return 0;
    if (n < FSVR_CSYM_DIRECT_LIMIT || setup.forceDirect) {
        st.direct = true;
        return solveDirect(a, x, b);
    }
    try {
        Precond m;
        m.kind = setup.precond;
        if (m.kind == FSVR_PRECOND_DIAGONAL) {
            m.d.resize(static_cast<std::size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                // Scales the diagonal of M A M^T to 1: an element of 4 gives 0.5, and 0.5 * 4 *
                // 0.5 = 1. A zero on the diagonal gives a value that is not finite and is reported
                // as a breakdown.
                m.d[k] = 1.0 / fsvrCSqrt(a.elem[fsvrPacked(k, k)]);
                if (!usable(m.d[k])) return FSVR_CSYM_BREAKDOWN;
            }
        } else if (m.kind == FSVR_PRECOND_SPARSE) {
            // Missing setup data or a failed factor is no error here; the iteration goes on
            // without a preconditioner.
            if (!setup.selfZ || !setup.blockStart || setup.filaments < n || !sparseFactor(setup, n, &m))
                m.kind = FSVR_PRECOND_NONE;
        } else {
            m.kind = FSVR_PRECOND_NONE;
        }
        const std::size_t un = static_cast<std::size_t>(n);
        std::vector<cxNumber> y(un, 0.0), r(b, b + n), p, c(un), t(un);
        // The iteration solves M A M^T y = M b. With y starting at 0, the first residual is M b
        // itself.
        m.apply(r);
        p = r;
        cxNumber rho = dotU(r, r);
        const double beta0 = norm(r);
        for (int32_t k = 0; k < n; ++k) x[k] = 0.0;
        // A right-hand side of 0 has the solution 0, and a tolerance of 1 or more is already met
        // by x = 0, whose relative residual is 1.
        if (beta0 == 0.0 || !(setup.residError < 1.0)) {
            st.residual = beta0 == 0.0 ? 0.0 : 1.0;
            return 0;
        }
        double res = 1.0;
        // In exact arithmetic n steps would be enough; the surplus makes room for rounding.
        const int32_t maxIter = 2 * n + 4;
        // A residual that stalls (its best value gains less than 10% over a window) will not
        // reach the tolerance: the direct path takes over without the rest of the steps.
        const int32_t window = std::max<int32_t>(64, n / 4);
        double best = 1.0, bestAtCheck = 1.0;
        bool broke = false;
        for (int32_t it = 0; it < maxIter; ++it) {
            // c = M A M^T p
            t = p;
            m.applyT(t);
            fsvrCSymMatVec(a, t.data(), c.data());
            m.apply(c);
            const cxNumber cp = dotU(c, p);
            // cp divides in alpha and rho in beta, and either can vanish for nonzero vectors, so
            // both are tested first.
            if (!usable(cp) || !usable(rho)) {
                broke = true;
                break;
            }
            const cxNumber alpha = rho / cp;
            for (std::size_t k = 0; k < un; ++k) {
                y[k] += alpha * p[k];
                r[k] -= alpha * c[k];
            }
            const cxNumber rhoNew = dotU(r, r);
            const cxNumber beta = rhoNew / rho;
            for (std::size_t k = 0; k < un; ++k) p[k] = r[k] + beta * p[k];
            rho = rhoNew;
            ++st.iterations;
            // Measured on the preconditioned system and relative to its start, so it is not the
            // residual of A x = b.
            res = norm(r) / beta0;
            // A NaN residual also leaves the loop here; the test after the loop then counts it as
            // not converged.
            if (!(res > setup.residError)) break;
            best = std::min(best, res);
            if ((it + 1) % window == 0) {
                // If the best residual was 0.5 at the last check, it must now be below 0.45 for
                // the iteration to go on.
                if (!(best < 0.9 * bestAtCheck)) break;
                bestAtCheck = best;
            }
        }
        st.residual = res;
        if (broke || !(res <= setup.residError)) {
            // Not converged: the iteration's answer would be reported as a solution.
            st.fellBack = true;
            st.direct = true;
            return solveDirect(a, x, b);
        }
        // Turns the solution of the preconditioned system back into that of the original one, x =
        // M^T y.
        m.applyT(y);
        for (int32_t k = 0; k < n; ++k) x[k] = y[k];
        return 0;
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
}

}  // namespace ORV
