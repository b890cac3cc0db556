// Complex symmetric solvers: inverses, the direct and iterative paths and their breakdowns.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fsvr/core/FSvrComplex.h"
#include "fsvr/static/FSvrCSym.h"

namespace {

using namespace ORV;

// Owns a packed matrix.
struct Packed {
    CSymMatrix m{};
    explicit Packed(int32_t n) { fsvrCSymNew(&m, n); }
    ~Packed() { fsvrCSymFree(&m); }
    cxNumber& operator()(int32_t i, int32_t j) { return i >= j ? m.elem[fsvrPacked(i, j)] : m.elem[fsvrPacked(j, i)]; }
};

// A random complex symmetric matrix with a dominant diagonal whose real part is positive (like
// the mesh impedance matrices).
void RandomWellConditioned(Packed* a, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int32_t n = a->m.order;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < i; ++j) (*a)(i, j) = cxNumber(u(gen), u(gen)) / std::sqrt(double(n));
        (*a)(i, i) = cxNumber(3.0 + u(gen), 2.0 * u(gen));
    }
}

std::vector<cxNumber> RandomVector(int32_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cxNumber> v(static_cast<std::size_t>(n));
    for (cxNumber& z : v) z = cxNumber(u(gen), u(gen));
    return v;
}

double Norm(const std::vector<cxNumber>& v)
{
    double s = 0.0;
    for (const cxNumber& z : v) s += std::norm(z);
    return std::sqrt(s);
}

double RelDiff(const std::vector<cxNumber>& a, const std::vector<cxNumber>& b)
{
    std::vector<cxNumber> d(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) d[k] = a[k] - b[k];
    return Norm(d) / Norm(b);
}

TEST(FSvrCSym, InvertsTheTwoByTwoExampleLikeTheGaussJordanInverse)
{
    const cxNumber want[2][2] = {{{0.45, 0.15}, {-0.1, -0.2}}, {{-0.1, -0.2}, {0.3, 0.1}}};
    Packed a(2), inv(2);
    a(0, 0) = 2.0;
    a(1, 0) = cxNumber(1.0, 1.0);
    a(1, 1) = 3.0;
    ASSERT_EQ(fsvrCSymInverse(a.m, &inv.m), 0);
    cxNumber r0[2] = {2.0, {1.0, 1.0}}, r1[2] = {{1.0, 1.0}, 3.0};
    cxNumber* rows[2] = {r0, r1};
    ASSERT_EQ(fsvrComplexInverse(rows, 2), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_LT(std::abs(inv(i, j) - want[i][j]), 1e-15) << i << j;
            EXPECT_LT(std::abs(rows[i][j] - want[i][j]), 1e-15) << i << j;
        }
    Packed one(1), oneInv(1);
    one(0, 0) = cxNumber(0.5, -2.0);
    ASSERT_EQ(fsvrCSymInverse(one.m, &oneInv.m), 0);
    EXPECT_LT(std::abs(oneInv(0, 0) - 1.0 / cxNumber(0.5, -2.0)), 1e-16);
}

TEST(FSvrCSym, InverseAndLdlSolveAgreeWithTheMatrix)
{
    const int32_t n = 40;
    Packed a(n), inv(n);
    RandomWellConditioned(&a, 3);
    ASSERT_EQ(fsvrCSymInverse(a.m, &inv.m), 0);
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            cxNumber s = 0.0;
            for (int32_t k = 0; k < n; ++k) s += a(i, k) * inv(k, j);
            worst = std::max(worst, std::abs(s - (i == j ? 1.0 : 0.0)));
        }
    EXPECT_LT(worst, 1e-13);
    const std::vector<cxNumber> b = RandomVector(n, 4);
    std::vector<cxNumber> x(static_cast<std::size_t>(n)), ax(static_cast<std::size_t>(n));
    CSymSolveSetup setup{};
    setup.residError = 1e-3;
    ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data()), 0);
    fsvrCSymMatVec(a.m, x.data(), ax.data());
    EXPECT_LT(RelDiff(ax, b), 1e-14);
}

// The factor and the product give the very values of the plain row-by-row forms (the results of
// the low-frequency solves rest on them), whatever the order's place against the factor's row
// groups; the factor also reproduces the matrix.
TEST(FSvrCSym, FactorAndProductMatchThePlainRowByRowForms)
{
    for (int32_t n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 133}) {
        Packed a(n), f(n);
        RandomWellConditioned(&a, 11u + static_cast<uint32_t>(n));
        std::vector<cxNumber> plain(a.m.elem, a.m.elem + fsvrPackedSize(n));
        for (int32_t i = 0; i < n; ++i) {
            cxNumber* ri = plain.data() + fsvrPacked(i, 0);
            std::vector<cxNumber> w(static_cast<std::size_t>(i));
            cxNumber d = ri[i];
            for (int32_t j = 0; j < i; ++j) {
                const cxNumber* rj = plain.data() + fsvrPacked(j, 0);
                cxNumber t = ri[j];
                for (int32_t k = 0; k < j; ++k) t -= w[k] * rj[k];
                w[j] = t;
                ri[j] = t / rj[j];
                d -= t * ri[j];
            }
            ri[i] = d;
        }
        for (std::size_t k = 0; k < fsvrPackedSize(n); ++k) f.m.elem[k] = a.m.elem[k];
        ASSERT_EQ(fsvrCLdlFactor(&f.m), 0) << n;
        int32_t differing = 0;
        for (std::size_t k = 0; k < fsvrPackedSize(n); ++k) differing += f.m.elem[k] != plain[k];
        EXPECT_EQ(differing, 0) << n;

        const std::vector<cxNumber> v = RandomVector(n, 5u + static_cast<uint32_t>(n));
        std::vector<cxNumber> y(static_cast<std::size_t>(n)), want(static_cast<std::size_t>(n), 0.0);
        fsvrCSymMatVec(a.m, v.data(), y.data());
        for (int32_t i = 0; i < n; ++i) {
            cxNumber t(0.0, 0.0);
            for (int32_t j = 0; j < i; ++j) {
                t += a(i, j) * v[j];
                want[j] += a(i, j) * v[i];
            }
            want[i] += t + a(i, i) * v[i];
        }
        EXPECT_EQ(y, want) << n;

        // L D L^T against A.
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j <= i; ++j) {
                cxNumber t(0.0, 0.0);
                for (int32_t k = 0; k <= j; ++k) {
                    const cxNumber lik = k == i ? 1.0 : f(i, k), ljk = k == j ? 1.0 : f(j, k);
                    t += lik * f(k, k) * ljk;
                }
                worst = std::max(worst, std::abs(t - a(i, j)));
            }
        EXPECT_LT(worst, 1e-12) << n;
    }
}

TEST(FSvrCSym, DirectBelowThreeHundredIterativeFromThreeHundredAndTheyAgree)
{
    for (int32_t n : {299, 300}) {
        Packed a(n);
        RandomWellConditioned(&a, 7);
        const std::vector<cxNumber> b = RandomVector(n, 8);
        std::vector<cxNumber> direct(static_cast<std::size_t>(n));
        CSymSolveSetup exact{};
        exact.forceDirect = true;
        ASSERT_EQ(fsvrCSymSolveSystem(a.m, exact, direct.data(), b.data()), 0);
        // (The sparse preconditioner suits mesh matrices; FSvrFilamentTest solves one with it.)
        for (int32_t precond : {FSVR_PRECOND_NONE, FSVR_PRECOND_DIAGONAL}) {
            CSymSolveSetup setup{precond, 1e-6, nullptr, nullptr, 0, false};
            CSymSolveStats stats{};
            std::vector<cxNumber> x(static_cast<std::size_t>(n));
            ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data(), &stats), 0);
            EXPECT_EQ(stats.direct, n < 300) << n << " precond " << precond;
            EXPECT_FALSE(stats.fellBack) << n << " precond " << precond;
            // The iteration stops at a relative residual of 1e-6 of the preconditioned system.
            EXPECT_LT(RelDiff(x, direct), 1e-5) << n << " precond " << precond;
        }
    }
}

TEST(FSvrCSym, ResidualErrorOfOneOrMoreGivesZero)
{
    const int32_t n = 300;
    Packed a(n);
    RandomWellConditioned(&a, 9);
    const std::vector<cxNumber> b = RandomVector(n, 10);
    for (double err : {1.0, 5.0}) {
        CSymSolveSetup setup{FSVR_PRECOND_NONE, err, nullptr, nullptr, 0, false};
        CSymSolveStats stats{};
        std::vector<cxNumber> x(static_cast<std::size_t>(n), cxNumber(7.0, 7.0));
        ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data(), &stats), 0);
        EXPECT_EQ(stats.iterations, 0);
        for (const cxNumber& z : x) EXPECT_EQ(z, cxNumber(0.0, 0.0));
    }
}

TEST(FSvrCSym, AnUnreachedToleranceHandsOverToTheDirectPath)
{
    const int32_t n = 320;
    Packed a(n);
    RandomWellConditioned(&a, 12);
    const std::vector<cxNumber> b = RandomVector(n, 13);
    CSymSolveSetup setup{FSVR_PRECOND_DIAGONAL, 1e-300, nullptr, nullptr, 0, false};
    CSymSolveStats stats{};
    std::vector<cxNumber> x(static_cast<std::size_t>(n)), ax(static_cast<std::size_t>(n));
    ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data(), &stats), 0);
    EXPECT_TRUE(stats.fellBack);
    EXPECT_LE(stats.iterations, 2 * n + 4);
    fsvrCSymMatVec(a.m, x.data(), ax.data());
    EXPECT_LT(RelDiff(ax, b), 1e-13);
}

TEST(FSvrCSym, ZeroPivotIsReportedNotSolved)
{
    Packed a(2), inv(2);
    a(0, 0) = 0.0;
    a(1, 0) = 1.0;
    a(1, 1) = 0.0;
    EXPECT_EQ(fsvrCSymInverse(a.m, &inv.m), FSVR_CSYM_BREAKDOWN);
    const cxNumber b[2] = {1.0, 2.0};
    cxNumber x[2];
    CSymSolveSetup setup{};
    EXPECT_EQ(fsvrCSymSolveSystem(a.m, setup, x, b), FSVR_CSYM_BREAKDOWN);
}

TEST(FSvrCSym, SquareRootIsThePrincipalOneWithoutCancellation)
{
    const cxNumber cases[] = {{-4.0, 0.0}, {3.0, 4.0}, {-3.0, -4.0}, {0.0, 2.0}, {-1e10, 1e-6}, {-1e10, -1e-6},
                              {1e-300, 1e-300}, {0.0, 0.0}};
    for (const cxNumber& z : cases) {
        const cxNumber r = fsvrCSqrt(z);
        EXPECT_LT(std::abs(r * r - z), 1e-15 * std::abs(z) + 1e-300) << z;
        EXPECT_GE(r.real(), 0.0) << z;
        EXPECT_LT(std::abs(r - std::sqrt(z)), 1e-15 * std::abs(r) + 1e-300) << z;
    }
    EXPECT_EQ(fsvrCSqrt(cxNumber(-4.0, 0.0)), cxNumber(0.0, 2.0));
    // The small imaginary part survives (the textbook form cancels it to 0).
    EXPECT_NEAR(fsvrCSqrt(cxNumber(-1e10, 1e-6)).real(), 5e-12, 1e-26);
}

}  // namespace
