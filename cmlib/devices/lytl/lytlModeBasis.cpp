// Eigenspace bases of repeated modes of the lossy line.
#include "cmlib/devices/lytl/lytlModeBasis.h"

#include <cmath>
#include <vector>

namespace ORV {

namespace {

constexpr double kSameEigen = 1e-10;  // relative to the largest eigenvalue's modulus
constexpr double kResidual = 1e-8;    // of M x - mu x, relative to the norm of M

// hypot avoids the overflow or underflow that squaring very large or very small parts would cause.
double modulus(const cmComplex& z) { return std::hypot(z.re, z.im); }

cmComplex mul(const cmComplex& a, const cmComplex& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// The m = n - rank vectors spanning the null space of A (destroyed) of rank n - m, as the
// columns cols of T, orthonormal; the largest residual |A x| relative to normA.
double nullSpace(cmComplex** A, double normA, int m, const std::vector<int>& cols, cmComplex** T, int n)
{
    // The first r elimination positions hold pivots; the m positions after them are the free
    // unknowns, one for each basis vector.
    const int r = n - m;
    // Column exchanges happen only in this index and the entries stay where they are. Since x is
    // addressed through it too, the solution comes out in the original order.
    std::vector<int> col(static_cast<size_t>(n), 0);  // column at elimination position k
    for (int k = 0; k < n; ++k)
        col[size_t(k)] = k;
    std::vector<cmComplex> Acopy;  // the residual uses the matrix before elimination
    Acopy.reserve(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            Acopy.push_back(A[i][j]);
    for (int k = 0; k < r; ++k) {
        int pi = k, pj = k;
        double best = -1.0;
        for (int i = k; i < n; ++i)
            for (int j = k; j < n; ++j) {
                const double a = cplxAbs1(&A[i][col[size_t(j)]]);
                if (a > best) {
                    best = a;
                    pi = i;
                    pj = j;
                }
            }
        // No pivot is left before r steps, so the null space is larger than m and m vectors would
        // not span it. The huge residual makes the caller keep the solver's vectors.
        if (best <= 0.0)
            return HUGE_VAL;
        // Swaps row pointers, so the rows of the caller's scratch matrix stay permuted afterwards.
        std::swap(A[k], A[pi]);
        std::swap(col[size_t(k)], col[size_t(pj)]);
        const cmComplex p = A[k][col[size_t(k)]];
        for (int i = k + 1; i < n; ++i) {
            cmComplex f;
            cplxDivide(&A[i][col[size_t(k)]], &p, &f);
            for (int j = k; j < n; ++j) {
                const cmComplex t = mul(f, A[k][col[size_t(j)]]);
                A[i][col[size_t(j)]].re -= t.re;
                A[i][col[size_t(j)]].im -= t.im;
            }
        }
    }
    std::vector<cmComplex> x(static_cast<size_t>(n));
    std::vector<std::vector<cmComplex>> basis;
    double worst = 0.0;
    for (int q = 0; q < m; ++q) {
        for (auto& v : x)
            v = {0.0, 0.0};
        // One free unknown is set to 1 and the others to 0, then the pivot unknowns follow by
        // back-substitution. For A = [[1, 1], [1, 1]] with m = 1 the pivot is A[0][0], x[1] = 1
        // gives x[0] = -1, and normalising yields about (-0.707, 0.707).
        x[size_t(col[size_t(r + q)])] = {1.0, 0.0};
        for (int k = r - 1; k >= 0; --k) {
            cmComplex s = {0.0, 0.0};
            for (int j = k + 1; j < n; ++j) {
                const cmComplex t = mul(A[k][col[size_t(j)]], x[size_t(col[size_t(j)])]);
                s.re -= t.re;
                s.im -= t.im;
            }
            cplxDivide(&s, &A[k][col[size_t(k)]], &x[size_t(col[size_t(k)])]);
        }
        // modified Gram-Schmidt against the vectors already taken (Hermitian product)
        for (const auto& b : basis) {
            cmComplex d = {0.0, 0.0};
            for (int i = 0; i < n; ++i) {
                d.re += b[size_t(i)].re * x[size_t(i)].re + b[size_t(i)].im * x[size_t(i)].im;
                d.im += b[size_t(i)].re * x[size_t(i)].im - b[size_t(i)].im * x[size_t(i)].re;
            }
            for (int i = 0; i < n; ++i) {
                const cmComplex t = mul(d, b[size_t(i)]);
                x[size_t(i)].re -= t.re;
                x[size_t(i)].im -= t.im;
            }
        }
        double norm = 0.0;
        for (const auto& v : x)
            norm = std::hypot(norm, modulus(v));
        for (auto& v : x) {
            v.re /= norm;
            v.im /= norm;
        }
        // Tests the finished unit vector against the untouched matrix. If the rank is really above
        // r, the rows that elimination left over are ignored by the back-substitution, and the
        // error shows up here.
        for (int i = 0; i < n; ++i) {
            cmComplex s = {0.0, 0.0};
            for (int j = 0; j < n; ++j) {
                const cmComplex t = mul(Acopy[size_t(i) * size_t(n) + size_t(j)], x[size_t(j)]);
                s.re += t.re;
                s.im += t.im;
            }
            worst = std::fmax(worst, modulus(s) / normA);
        }
        basis.push_back(x);
    }
    // T is written only after all m vectors have passed, so a rejected cluster keeps its columns
    // complete rather than half replaced.
    if (!(worst <= kResidual))
        return worst;
    for (int q = 0; q < m; ++q)
        for (int i = 0; i < n; ++i)
            T[i][cols[size_t(q)]] = basis[size_t(q)][size_t(i)];
    return worst;
}

} // namespace

// The columns of T change in place, so an inverse of T computed beforehand no longer fits when the
// result is not 0.
int lytlRepeatedModeBasis(cmComplex* const* M, const cmComplex* eigen, cmComplex** T, cmComplex** work, int n)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        largest = std::fmax(largest, modulus(eigen[i]));
    // With all eigenvalues zero the relative tolerance has no scale, and T is left alone.
    if (!(largest > 0.0))
        return 0;
    // clusters: each eigenvalue joins the cluster of the first earlier one it is close to
    std::vector<int> cluster(size_t(n), -1);
    // cluster[i] is the index of the cluster's head, or -1 for a head or a single eigenvalue.
    // Closeness chains: with a largest modulus of 1, the values 1, 1 - 0.8e-10 and 1 - 1.6e-10
    // give -1, 0, 0, the third joining through the second although it is too far from the first.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i && cluster[size_t(i)] < 0; ++j)
            if (modulus({eigen[i].re - eigen[j].re, eigen[i].im - eigen[j].im}) <= kSameEigen * largest)
                cluster[size_t(i)] = cluster[size_t(j)] < 0 ? j : cluster[size_t(j)];
    // Scale of the residual test. It is above zero here, because a matrix with a nonzero
    // eigenvalue has a nonzero entry.
    double normM = 0.0;  // infinity norm
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j)
            row += modulus(M[i][j]);
        normM = std::fmax(normM, row);
    }
    int replaced = 0;
    for (int head = 0; head < n; ++head) {
        if (cluster[size_t(head)] >= 0)
            continue;
        // Collects the columns of T that belong to the cluster, which need not be adjacent, while
        // mu sums their eigenvalues for the mean.
        std::vector<int> cols{head};
        cmComplex mu = eigen[head];
        for (int i = head + 1; i < n; ++i)
            if (cluster[size_t(i)] == head) {
                cols.push_back(i);
                mu.re += eigen[i].re;
                mu.im += eigen[i].im;
            }
        const int m = int(cols.size());
        if (m < 2)
            continue;
        mu.re /= m;
        mu.im /= m;
        // Rebuilt for each cluster, since nullSpace destroys the entries and reorders the rows.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                work[i][j] = {M[i][j].re - (i == j ? mu.re : 0.0), M[i][j].im - (i == j ? mu.im : 0.0)};
        if (nullSpace(work, normM, m, cols, T, n) <= kResidual)
            ++replaced;
    }
    return replaced;
}

} // namespace ORV
