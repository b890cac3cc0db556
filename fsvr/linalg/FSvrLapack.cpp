/*
 * Wraps LAPACK and BLAS for row-major matrices. Each numeric wrapper first checks shapes and
 * element pointers, and the factorising ones also allocate work arrays and refuse non-finite
 * input. The symmetric routines and the products pass the storage as it is and adapt the arguments
 * to the transposed view, while the general inverse and the eigen-decomposition transpose in place
 * around the call. Inputs of the inverses and of the eigen-decomposition are overwritten.
 */
#include "fsvr/linalg/FSvrLapack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "fsvr/core/TFSvrMemMgr.h"
#include "fsvr/linalg/FSvrLapackCalls.h"

namespace ORV {

namespace {

// Largest order whose n x n workspace length still fits LAPACK's integer.
constexpr int32_t kMaxOrder = 46340;

// Serves complex and real matrices alike. The upper bound on each dimension is what lets later
// code square an order in int.
template <class M>
bool shapeOk(const M& m)
{
    return m.elem && m.rows >= 1 && m.cols >= 1 && m.rows <= kMaxOrder && m.cols <= kMaxOrder;
}

template <class M>
bool squareOk(const M& m)
{
    return shapeOk(m) && m.rows == m.cols;
}

// Widened before multiplying, so the product is not formed in 32 bits.
template <class M>
std::size_t count(const M& m)
{
    return static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols);
}

bool finiteValue(double x) { return std::isfinite(x); }
bool finiteValue(const cxNumber& z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

template <class M>
bool finite(const M& m)
{
    const std::size_t n = count(m);
    for (std::size_t i = 0; i < n; ++i)
        if (!finiteValue(m.elem[i])) return false;
    return true;
}

// The lower triangle only: the symmetric routines never read the upper one.
template <class M>
bool finiteLower(const M& m)
{
    // A NaN in the upper triangle is therefore accepted.
    for (int32_t i = 0; i < m.rows; ++i)
        for (int32_t j = 0; j <= i; ++j)
            if (!finiteValue(m.elem[static_cast<std::size_t>(i) * m.cols + j])) return false;
    return true;
}

// Work arrays of one call, released on every return path.
template <class T>
struct Work {
    // Zero-filled. At least one element is requested, so a null pointer means that memory ran out
    // and not that the length was 0.
    T* p = nullptr;
    explicit Work(std::size_t n) : p(static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)))) {}
    ~Work() { std::free(p); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
};

int32_t noMemory()
{
    fsvrAllocFailure();
    return FSVR_LA_NOMEM;
}

// n x n, but never below the 2n that ZSYTRI and ZGEEV need.
int workLength(int n)
{
    // Order 1 gives 2, order 3 gives 9. The square fits an int because squareOk has capped n at
    // 46340, whose square is 2147395600; 46341 would overflow.
    return std::max(n * n, 2 * n);
}

// Copies without conjugating, since the matrices are symmetric and not Hermitian. For order 3,
// element 6 (row 2, column 0) goes to element 2.
template <class M>
void mirrorLower(M& a)
{
    const int32_t n = a.rows;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < i; ++j)
            a.elem[static_cast<std::size_t>(j) * n + i] = a.elem[static_cast<std::size_t>(i) * n + j];
}

}  // namespace

FSvrMatrix* fsvrNewMatrix(int32_t rows, int32_t cols)
{
    return fsvrNewDense<FSvrMatrix, double>(rows, cols);
}

void fsvrFreeMatrix(FSvrMatrix* m) { fsvrFreeDense(m); }

// Visits only pairs below the diagonal; going over the full square would swap each pair twice and
// undo the work.
void fsvrTranspose(cxMatrix& a)
{
    if (!squareOk(a)) return;
    const int32_t n = a.cols;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < i; ++j)
            std::swap(a.elem[static_cast<std::size_t>(i) * n + j],
                      a.elem[static_cast<std::size_t>(j) * n + i]);
}

// "U" is right although the lower triangle is meant: read column by column, the row-major lower
// triangle is the upper one. After a non-zero info from LAPACK, a may no longer hold the input.
int32_t fsvrSymInverse(cxMatrix& a, bool mirror)
{
    if (!squareOk(a) || !finiteLower(a)) return FSVR_LA_BADARG;
    const int n = a.rows;
    const int lwork = workLength(n);
    Work<int> ipiv(n);
    Work<cxNumber> work(lwork);
    if (!ipiv.p || !work.p) return noMemory();
    int info = 0;
    zsytrf_("U", &n, a.elem, &n, ipiv.p, work.p, &lwork, &info, 1);
    if (info == 0) zsytri_("U", &n, a.elem, &n, ipiv.p, work.p, &info, 1);
    if (info == 0 && mirror) mirrorLower(a);
    return info;
}

int32_t fsvrRealSymInverse(FSvrMatrix& a)
{
    if (!squareOk(a) || !finiteLower(a)) return FSVR_LA_BADARG;
    const int n = a.rows;
    const int lwork = workLength(n);
    Work<int> ipiv(n);
    Work<double> work(lwork);
    if (!ipiv.p || !work.p) return noMemory();
    int info = 0;
    dsytrf_("U", &n, a.elem, &n, ipiv.p, work.p, &lwork, &info, 1);
    if (info == 0) dsytri_("U", &n, a.elem, &n, ipiv.p, work.p, &info, 1);
    if (info == 0) mirrorLower(a);
    return info;
}

int32_t fsvrSymMultiply(const cxMatrix& a, const cxMatrix& b, cxMatrix& p)
{
    if (!squareOk(a) || !shapeOk(b) || !shapeOk(p) || b.rows != a.rows || p.rows != a.rows ||
        p.cols != b.cols || p.elem == a.elem || p.elem == b.elem)
        return FSVR_LA_BADARG;
    const int m = b.cols;
    const int n = a.rows;
    const cxNumber one(1.0), zero(0.0);
    // In the transposed view the product is p^T = b^T a, so a stands on the right. With b 2 x 5, m
    // is 5 and n is 2.
    zsymm_("R", "U", &m, &n, &one, a.elem, &n, b.elem, &m, &zero, p.elem, &m, 1, 1);
    return 0;
}

int32_t fsvrEigen(cxMatrix& a, cxMatrix& w, cxMatrix& v)
{
    if (!squareOk(a) || !squareOk(w) || !squareOk(v) || w.rows != a.rows || v.rows != a.rows ||
        a.elem == w.elem || a.elem == v.elem || w.elem == v.elem || !finite(a))
        return FSVR_LA_BADARG;
    const int n = a.rows;
    const int lwork = workLength(n);
    // No left vectors are asked for, yet LAPACK still requires a leading dimension of at least 1.
    const int ldvl = 1;
    Work<cxNumber> values(n);
    Work<cxNumber> work(lwork);
    Work<double> rwork(2 * static_cast<std::size_t>(n));
    Work<cxNumber> vl(1);
    if (!values.p || !work.p || !rwork.p || !vl.p) return noMemory();
    // Without this LAPACK would see a's transpose, which has the same eigenvalues but different
    // right vectors.
    fsvrTranspose(a);
    int info = 0;
    zgeev_("N", "V", &n, a.elem, &n, values.p, vl.p, &ldvl, v.elem, &n, work.p, &lwork, rwork.p,
           &info, 1, 1);
    fsvrTranspose(v);
    // Only the diagonal is written, so w must come in with zeros elsewhere if it is to be a
    // diagonal matrix.
    if (info == 0)
        for (int i = 0; i < n; ++i) w.elem[static_cast<std::size_t>(i) * n + i] = values.p[i];
    return info;
}

int32_t fsvrGenInverse(cxMatrix& a)
{
    if (!squareOk(a) || !finite(a)) return FSVR_LA_BADARG;
    const int n = a.rows;
    const int lwork = workLength(n);
    Work<int> ipiv(n);
    Work<cxNumber> work(lwork);
    if (!ipiv.p || !work.p) return noMemory();
    fsvrTranspose(a);
    int info = 0;
    zgetrf_(&n, &n, a.elem, &n, ipiv.p, &info);
    if (info == 0) zgetri_(&n, a.elem, &n, ipiv.p, work.p, &lwork, &info);
    // Undoes the first transposition; otherwise a would hold the transpose of the inverse.
    if (info == 0) fsvrTranspose(a);
    return info;
}

int32_t fsvrMultiply(const cxMatrix& a, const cxMatrix& b, cxMatrix& p)
{
    if (!shapeOk(a) || !shapeOk(b) || !shapeOk(p) || a.cols != b.rows || p.rows != a.rows ||
        p.cols != b.cols || p.elem == a.elem || p.elem == b.elem)
        return FSVR_LA_BADARG;
    const int m = b.cols, n = a.rows, k = a.cols;
    const cxNumber one(1.0), zero(0.0);
    // Computes p^T = b^T a^T, hence b first. For a 2 x 3 and b 3 x 4, m is 4, n is 2 and k is 3,
    // and the leading dimensions are the row lengths 4, 3 and 4.
    zgemm_("N", "N", &m, &n, &k, &one, b.elem, &m, a.elem, &k, &zero, p.elem, &m, 1, 1);
    return 0;
}

int32_t fsvrRealMultiply(const FSvrMatrix& a, const FSvrMatrix& b, FSvrMatrix& p, double alpha,
                         double beta)
{
    if (!shapeOk(a) || !shapeOk(b) || !shapeOk(p) || a.cols != b.rows || p.rows != a.rows ||
        p.cols != b.cols || p.elem == a.elem || p.elem == b.elem)
        return FSVR_LA_BADARG;
    const int m = b.cols, n = a.rows, k = a.cols;
    // With a non-zero beta, p is also an input and must hold values beforehand; with beta 0 its
    // old contents are not used.
    dgemm_("N", "N", &m, &n, &k, &alpha, b.elem, &m, a.elem, &k, &beta, p.elem, &m, 1, 1);
    return 0;
}

}  // namespace ORV
