// Eigenspace bases of repeated eigenvalues: matrices M = S diag(d) S^-1 with clusters of equal
// values, handed nearly parallel vectors for each cluster (as the LR solver returns them).
#include "cmlib/devices/lytl/lytlModeBasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> Cx;

struct TMat {
    int n;
    cmComplex** m = nullptr;
    explicit TMat(int size) : n(size) { cmatAlloc(n, n, &m); }
    ~TMat() { cmatFree(n, &m); }
    Cx at(int i, int j) const { return {m[i][j].re, m[i][j].im}; }
    void set(int i, int j, Cx v) { m[i][j] = {v.real(), v.imag()}; }
};

double maxAbs(const TMat& A)
{
    double r = 0.0;
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j < A.n; ++j)
            r = std::max(r, std::abs(A.at(i, j)));
    return r;
}

} // namespace

TEST(LytlModeBasis, ClustersGetWellConditionedEigenspaceBases)
{
    const Cx j(0, 1);
    struct Case {
        const char* what;
        std::vector<Cx> d;   // eigenvalues
        bool defective;      // M has a 2 x 2 Jordan block on d[0] = d[1]
        int replaced;
    } cases[] = {
        {"distinct", {1.0, 2.0, 3.0, -1.0}, false, 0},
        {"one pair", {-0.17 + 0.01 * j, -0.17 + 0.01 * j, -0.3 + 0.02 * j}, false, 1},
        {"three equal", {2.0, 2.0, 2.0, 5.0}, false, 1},
        {"five equal of six", {-0.17 + 0.01 * j, -0.17 + 0.01 * j, -0.17 + 0.01 * j, -0.17 + 0.01 * j,
                               -0.17 + 0.01 * j, -0.25 + 0.03 * j}, false, 1},
        {"two clusters", {1.0 + j, 3.0, 1.0 + j, 3.0, 3.0}, false, 2},
        {"defective pair", {2.0, 2.0, 5.0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.d.size());
        // S: a fixed well-conditioned complex basis
        TMat S(n), SInv(n), work(n), M(n), T(n), TInv(n);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k)
                S.set(r, k, (r == k ? 2.0 : 0.0) + 0.3 * std::cos(1.0 + r * 1.7 + k * 0.9) + 0.2 * j * std::sin(r + 2.0 * k));
        cmatCopy(S.m, work.m, n, n);
        cmatInverse(work.m, SInv.m, n);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k) {
                Cx v = 0.0;
                for (int q = 0; q < n; ++q)
                    v += S.at(r, q) * c.d[size_t(q)] * SInv.at(q, k) + (c.defective && q == 0 ? S.at(r, 0) * SInv.at(1, k) : 0.0);
                M.set(r, k, v);
            }
        // the solver's kind of vectors: each later member of a cluster a near copy of the first
        std::vector<cmComplex> eigen;
        for (int k = 0; k < n; ++k) {
            eigen.push_back({c.d[size_t(k)].real(), c.d[size_t(k)].imag()});
            int first = k;
            for (int q = 0; q < k; ++q)
                if (c.d[size_t(q)] == c.d[size_t(k)]) {
                    first = q;
                    break;
                }
            for (int r = 0; r < n; ++r)
                T.set(r, k, S.at(r, first) + (first == k ? 0.0 : 1e-13 * S.at(r, k)));
        }
        TMat before(n);
        cmatCopy(T.m, before.m, n, n);
        EXPECT_EQ(c.replaced, lytlRepeatedModeBasis(M.m, eigen.data(), T.m, work.m, n));
        if (c.replaced == 0) {
            for (int r = 0; r < n; ++r)
                for (int k = 0; k < n; ++k)
                    EXPECT_EQ(before.at(r, k), T.at(r, k)) << r << "," << k;
            continue;
        }
        // every column an eigenvector of its value, and T far from singular
        for (int k = 0; k < n; ++k) {
            double residual = 0.0;
            for (int r = 0; r < n; ++r) {
                Cx v = -c.d[size_t(k)] * T.at(r, k);
                for (int q = 0; q < n; ++q)
                    v += M.at(r, q) * T.at(q, k);
                residual = std::max(residual, std::abs(v));
            }
            EXPECT_LT(residual, 1e-13) << "column " << k;
        }
        cmatCopy(T.m, work.m, n, n);
        cmatInverse(work.m, TInv.m, n);
        EXPECT_LT(maxAbs(T) * maxAbs(TInv), 100.0);
        // so the matrix functions are those of M: T diag(d) T^-1 gives M back
        double error = 0.0;
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k) {
                Cx v = 0.0;
                for (int q = 0; q < n; ++q)
                    v += T.at(r, q) * c.d[size_t(q)] * TInv.at(q, k);
                error = std::max(error, std::abs(v - M.at(r, k)));
            }
        EXPECT_LT(error, 1e-13 * maxAbs(M));
    }
}
