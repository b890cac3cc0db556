// Complex symmetric solvers: inverses, the direct and iterative paths and their breakdowns.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fsvr/core/FSvrComplex.h"
#include "fsvr/static/FSvrCSym.h"

namespace {

using namespace ORV;

// Owns a packed matrix.
struct Packed {
    // Zeroed before the constructor body runs. The struct owns the elements from fsvrCSymNew until
    // the destructor hands them to fsvrCSymFree.
    CSymMatrix m{};
    explicit Packed(int32_t n) { fsvrCSymNew(&m, n); }
    ~Packed() { fsvrCSymFree(&m); }
    // Only the lower triangle is stored, so the larger index goes first: (0, 1) and (1, 0) name
    // the same element, and writing one changes both. This is why the tests fill in only i >= j.
    cxNumber& operator()(int32_t i, int32_t j) { return i >= j ? m.elem[fsvrPacked(i, j)] : m.elem[fsvrPacked(j, i)]; }
};

// A random complex symmetric matrix with a dominant diagonal whose real part is positive (like
// the mesh impedance matrices).
void RandomWellConditioned(Packed* a, uint32_t seed)
{
    // The engine is seeded by the caller, so one seed and order give the same matrix on each run.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int32_t n = a->m.order;
    for (int32_t i = 0; i < n; ++i) {
        // The division by sqrt(n) keeps a row's off-diagonal weight steady as n grows: the squared
        // magnitudes average 2/3 before scaling, so a full row sums to about 2/3 at any order. The
        // diagonal's real part stays between 2 and 4.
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
    // std::norm is the squared magnitude, so the root of the sum is the Euclidean length.
    for (const cxNumber& z : v) s += std::norm(z);
    return std::sqrt(s);
}

// The difference is measured against b, so the reference goes second; it must not be all zero and
// must be at least as long as a.
double RelDiff(const std::vector<cxNumber>& a, const std::vector<cxNumber>& b)
{
    std::vector<cxNumber> d(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) d[k] = a[k] - b[k];
    return Norm(d) / Norm(b);
}

TEST(FSvrCSym, InvertsTheTwoByTwoExampleLikeTheGaussJordanInverse)
{
    // Worked by hand: the determinant is 2 * 3 - (1 + i)^2 = 6 - 2i, and 1 / (6 - 2i) = (6 + 2i) /
    // 40. That gives 3 * (6 + 2i) / 40 = 0.45 + 0.15i, -(1 + i) * (6 + 2i) / 40 = -0.1 - 0.2i and
    // 2 * (6 + 2i) / 40 = 0.3 + 0.1i.
    const cxNumber want[2][2] = {{{0.45, 0.15}, {-0.1, -0.2}}, {{-0.1, -0.2}, {0.3, 0.1}}};
    Packed a(2), inv(2);
    a(0, 0) = 2.0;
    a(1, 0) = cxNumber(1.0, 1.0);
    a(1, 1) = 3.0;
    ASSERT_EQ(fsvrCSymInverse(a.m, &inv.m), 0);
    // This routine takes the full matrix through row pointers and overwrites it, so both
    // off-diagonal entries are given and the inverse is read back from the same rows.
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

TEST(FSvrCSym, InverseAndDirectSolveAgreeWithTheMatrix)
{
    const int32_t n = 40;
    Packed a(n), inv(n);
    RandomWellConditioned(&a, 3);
    ASSERT_EQ(fsvrCSymInverse(a.m, &inv.m), 0);
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // One entry of A times its inverse, compared with the identity. Both factors are read
            // through the symmetric accessor, so the whole product is checked, not just one
            // triangle.
            cxNumber s = 0.0;
            for (int32_t k = 0; k < n; ++k) s += a(i, k) * inv(k, j);
            worst = std::max(worst, std::abs(s - (i == j ? 1.0 : 0.0)));
        }
    EXPECT_LT(worst, 1e-13);
    const std::vector<cxNumber> b = RandomVector(n, 4);
    std::vector<cxNumber> x(static_cast<std::size_t>(n)), ax(static_cast<std::size_t>(n));
    CSymSolveSetup setup{};
    // A loose tolerance on purpose: order 40 takes the direct path, so the residual below must
    // still reach rounding level.
    setup.residError = 1e-3;
    ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data()), 0);
    fsvrCSymMatVec(a.m, x.data(), ax.data());
    EXPECT_LT(RelDiff(ax, b), 1e-14);
}

// The factor solves many right-hand sides at once, on both sides of the factorisation's block
// size, with one thread and with several; the product matches the plain row-by-row form.
TEST(FSvrCSym, FactorSolvesEveryRightHandSideAndProductMatchesThePlainForm)
{
    // 63, 64 and 65 step across 64, and 133 = 2 * 64 + 5 leaves a short remainder; 1 and 2 are the
    // smallest cases.
    for (int32_t n : {1, 2, 7, 63, 64, 65, 133, 300}) {
        Packed a(n);
        RandomWellConditioned(&a, 11u + static_cast<uint32_t>(n));
        const int32_t nrhs = 3;
        // The right-hand sides lie one after another: number c fills elements c * n up to (c + 1)
        // * n.
        std::vector<cxNumber> bs = RandomVector(n * nrhs, 5u + static_cast<uint32_t>(n));
        for (int32_t threads : {1, 4}) {
            CSymFactor f;
            ASSERT_EQ(fsvrCSymFactor(a.m, &f, threads), 0) << n;
            // The solve overwrites its argument, so it works on a copy; bs is needed again for the
            // residuals and for the next thread count.
            std::vector<cxNumber> x = bs;
            ASSERT_EQ(fsvrCSymFactorSolve(f, x.data(), nrhs, threads), 0) << n;
            for (int32_t c = 0; c < nrhs; ++c) {
                const std::vector<cxNumber> xc(x.begin() + c * n, x.begin() + (c + 1) * n);
                const std::vector<cxNumber> bc(bs.begin() + c * n, bs.begin() + (c + 1) * n);
                std::vector<cxNumber> ax(static_cast<std::size_t>(n));
                fsvrCSymMatVec(a.m, xc.data(), ax.data());
                EXPECT_LT(RelDiff(ax, bc), 1e-13) << n << " rhs " << c << " threads " << threads;
            }
        }

        const std::vector<cxNumber> v = RandomVector(n, 5u + static_cast<uint32_t>(n));
        std::vector<cxNumber> y(static_cast<std::size_t>(n)), want(static_cast<std::size_t>(n), 0.0);
        fsvrCSymMatVec(a.m, v.data(), y.data());
        // Each stored off-diagonal element serves two rows. For n = 2, row 1 adds a(1, 0) * v[0]
        // to want[1] and a(1, 0) * v[1] to want[0], so want must start at zero and is complete
        // only after the last row.
        for (int32_t i = 0; i < n; ++i) {
            cxNumber t(0.0, 0.0);
            for (int32_t j = 0; j < i; ++j) {
                t += a(i, j) * v[j];
                want[j] += a(i, j) * v[i];
            }
            want[i] += t + a(i, i) * v[i];
        }
        EXPECT_LT(RelDiff(y, want), 1e-15) << n;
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
        // Makes order 300 take the direct path too, which gives a reference for the iterative
        // answers.
        exact.forceDirect = true;
        ASSERT_EQ(fsvrCSymSolveSystem(a.m, exact, direct.data(), b.data()), 0);
        // (The sparse preconditioner suits mesh matrices; FSvrFilamentTest solves one with it.)
        for (int32_t precond : {FSVR_PRECOND_NONE, FSVR_PRECOND_DIAGONAL}) {
            // The null pointers and the zero count are the places where the sparse preconditioner
            // gets its filament data; the two preconditioners tried here run without it.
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
    // The zero vector already has a relative residual of 1, since b - A * 0 = b, so a tolerance of
    // 1 or more is met before any iteration.
    for (double err : {1.0, 5.0}) {
        CSymSolveSetup setup{FSVR_PRECOND_NONE, err, nullptr, nullptr, 0, false};
        CSymSolveStats stats{};
        // Filled with 7 + 7i so that the zeros below can only come from the solver writing them.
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
    // Rounding in doubles keeps a relative residual far above 1e-300, so the iteration cannot
    // finish by converging.
    CSymSolveSetup setup{FSVR_PRECOND_DIAGONAL, 1e-300, nullptr, nullptr, 0, false};
    CSymSolveStats stats{};
    std::vector<cxNumber> x(static_cast<std::size_t>(n)), ax(static_cast<std::size_t>(n));
    ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x.data(), b.data(), &stats), 0);
    EXPECT_TRUE(stats.fellBack);
    // Bounds the work spent before the hand-over: 644 iterations for n = 320.
    EXPECT_LE(stats.iterations, 2 * n + 4);
    fsvrCSymMatVec(a.m, x.data(), ax.data());
    EXPECT_LT(RelDiff(ax, b), 1e-13);
}

// A zero on the diagonal is pivoted around (the matrix is its own inverse); a singular or
// non-finite matrix is reported, never solved.
TEST(FSvrCSym, ZeroPivotIsPivotedAndSingularMatricesAreReported)
{
    // The matrix {{0, 1}, {1, 0}} swaps the two components, so b = (1, 2) must give x = (2, 1).
    // Only zeros, ones and small integers take part, hence the exact comparisons.
    Packed a(2), inv(2);
    a(0, 0) = 0.0;
    a(1, 0) = 1.0;
    a(1, 1) = 0.0;
    ASSERT_EQ(fsvrCSymInverse(a.m, &inv.m), 0);
    EXPECT_EQ(inv(0, 0), cxNumber(0.0, 0.0));
    EXPECT_EQ(inv(1, 0), cxNumber(1.0, 0.0));
    EXPECT_EQ(inv(1, 1), cxNumber(0.0, 0.0));
    const cxNumber b[2] = {1.0, 2.0};
    cxNumber x[2];
    CSymSolveSetup setup{};
    ASSERT_EQ(fsvrCSymSolveSystem(a.m, setup, x, b), 0);
    EXPECT_EQ(x[0], cxNumber(2.0, 0.0));
    EXPECT_EQ(x[1], cxNumber(1.0, 0.0));

    // The three values are the whole matrix, because a10 also stands for the upper element. The
    // first case has determinant (1 + i)^2 - (1 + i)^2 = 0.
    struct Case {
        cxNumber a00, a10, a11;
    } bad[] = {
        {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}},  // rank one
        {0.0, 0.0, 0.0},
        {{1.0, 0.0}, {NAN, 0.0}, {1.0, 0.0}},
        {{INFINITY, 0.0}, 0.0, {1.0, 0.0}},
    };
    // The inverse, the system solve and the factorisation are separate entry points, so each must
    // report the breakdown itself.
    for (const Case& c : bad) {
        a(0, 0) = c.a00;
        a(1, 0) = c.a10;
        a(1, 1) = c.a11;
        EXPECT_EQ(fsvrCSymInverse(a.m, &inv.m), FSVR_CSYM_BREAKDOWN) << c.a00;
        EXPECT_EQ(fsvrCSymSolveSystem(a.m, setup, x, b), FSVR_CSYM_BREAKDOWN) << c.a00;
        CSymFactor f;
        EXPECT_EQ(fsvrCSymFactor(a.m, &f), FSVR_CSYM_BREAKDOWN) << c.a00;
    }
}

TEST(FSvrCSym, SquareRootIsThePrincipalOneWithoutCancellation)
{
    // The pair at -1e10 lies just above and below the negative real axis, where the root's
    // imaginary part changes sign. For the upper one it is about 1e5, so the real part is 1e-6 /
    // (2 * 1e5) = 5e-12. At 1e-300 the squares of the parts underflow to zero.
    const cxNumber cases[] = {{-4.0, 0.0}, {3.0, 4.0}, {-3.0, -4.0}, {0.0, 2.0}, {-1e10, 1e-6}, {-1e10, -1e-6},
                              {1e-300, 1e-300}, {0.0, 0.0}};
    for (const cxNumber& z : cases) {
        const cxNumber r = fsvrCSqrt(z);
        // The added 1e-300 lets the zero case pass a strict comparison, yet a root of 0 for the
        // tiny input still fails, since its magnitude is about 1.41e-300.
        EXPECT_LT(std::abs(r * r - z), 1e-15 * std::abs(z) + 1e-300) << z;
        // Both r and -r square to z; the sign of the real part picks the principal one.
        EXPECT_GE(r.real(), 0.0) << z;
        EXPECT_LT(std::abs(r - std::sqrt(z)), 1e-15 * std::abs(r) + 1e-300) << z;
    }
    EXPECT_EQ(fsvrCSqrt(cxNumber(-4.0, 0.0)), cxNumber(0.0, 2.0));
    // The small imaginary part survives (the textbook form cancels it to 0).
    EXPECT_NEAR(fsvrCSqrt(cxNumber(-1e10, 1e-6)).real(), 5e-12, 1e-26);
}

}  // namespace

namespace {

// The dense routines' threads: the setting, else OPENBLAS_NUM_THREADS when it is a count from 1 to
// 1023, else the OpenMP default.
TEST(FSvrCSym, DenseThreadsFollowTheSettingThenTheBlasVariable)
{
    const char* saved = std::getenv("OPENBLAS_NUM_THREADS");
    // The text is copied because changing the variable may invalidate the pointer from getenv;
    // afterwards that pointer only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    unsetenv("OPENBLAS_NUM_THREADS");
    // The default depends on the machine, so it is measured with the variable unset and used as
    // the expected value for rejected texts.
    const int32_t fallback = fsvrDenseThreads(0);
    EXPECT_GE(fallback, 1);
    // A null env means the variable is unset. The row {5, "3", 5} shows that a nonzero setting
    // wins over the variable.
    struct Case {
        int32_t setting;
        const char* env;
        int32_t want;
    } cases[] = {
        {2, nullptr, 2}, {0, "3", 3}, {5, "3", 5}, {0, "0", fallback}, {0, "x", fallback}, {0, "-4", fallback},
        // The whole value is the count (read as the library reads numbers): "4abc" was 4.
        {0, "4abc", fallback}, {0, "1e3", fallback}, {0, "1023", 1023}, {0, "1024", fallback},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("OPENBLAS_NUM_THREADS", c.env, 1);
        else
            unsetenv("OPENBLAS_NUM_THREADS");
        EXPECT_EQ(fsvrDenseThreads(c.setting), c.want) << c.setting << " " << (c.env ? c.env : "-");
    }
    // Puts the environment back for later tests in this process, keeping unset distinct from
    // empty. The checks above are EXPECTs, which do not return early, so a failed one still
    // reaches this step.
    if (saved)
        setenv("OPENBLAS_NUM_THREADS", keep.c_str(), 1);
    else
        unsetenv("OPENBLAS_NUM_THREADS");
}

}  // namespace
