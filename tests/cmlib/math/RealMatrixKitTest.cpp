// The real dense matrix kit: storage, the LU pair and inverse, the eigen-solver and the SVD,
// against LAPACK on seeded random matrices and on the kit's own edge cases.
#include "KitTestUtil.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/util/cmPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ORV;
using namespace kittest;

namespace {

// The fixed small matrices every decomposition is also checked on.
std::vector<RMat> fixedMatrices()
{
    std::vector<RMat> v;
    // A zero leading element, so elimination has to exchange rows before it can start.
    v.push_back(RMat{{0, 1}, {1, 0}});
    // Rank one: its eigenvalues are 0 and 2, and so are its singular values.
    v.push_back(RMat{{1, 1}, {1, 1}});
    v.push_back(RMat{{2.5}});
    v.push_back(RMat{{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
    // Two 2x2 blocks with the eigenvalue pairs +-i and +-2i, so the whole spectrum is complex and
    // the pairs must be split apart correctly.
    v.push_back(RMat{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, -2, 0}});
    return v;
}

// Seeded random square matrices of every size 1..10, several of each.
std::vector<RMat> randomSquares(uint64_t seed)
{
    // One generator runs through all 60 matrices, so changing the sizes or the repeat count also
    // changes the matrices that follow for the same seed.
    Uniform u(seed);
    std::vector<RMat> v;
    for (int n = 1; n <= 10; ++n)
        for (int rep = 0; rep < 6; ++rep)
            v.push_back(randomReal(u, n, n));
    return v;
}

// ---------------------------------------------------------------------------------------------
// Storage and element-wise routines

TEST(RealMatrixKit, HeapAndPoolMatricesAreZeroedRowsOfTheirOwn)
{
    double** m = nullptr;
    matAlloc(3, 4, &m);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m[i][j], 0.0);
    m[2][3] = 1.0; // the last element is inside its row
    matFree(3, &m);
    EXPECT_EQ(m, nullptr);
    matFree(3, &m); // a freed matrix may be freed again

    // The pool is passed by address because an allocation may move it on to another block; first
    // remembers the starting block for the comparison below.
    cmPool* pool = nullptr;
    ASSERT_EQ(cmPoolCreate(CM_POOL_BLOCK, &pool), 0);
    cmPool* first = pool;
    double** p = nullptr;
    ASSERT_EQ(matPoolAlloc(3, 5, &pool, &p), 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(p[i][j], 0.0);
        // The pointer difference counts doubles, so 5 is one full row.
        if (i > 0)
            EXPECT_GE(p[i] - p[i - 1], 5); // rows do not overlap
    }
    float** f = nullptr;
    ASSERT_EQ(matPoolAllocNarrow(3, &pool, &f), 0);
    EXPECT_EQ(reinterpret_cast<char*>(f[1]) - reinterpret_cast<char*>(f[0]), 16); // 12 -> 16
    // A matrix larger than a block comes from a new block.
    double** big = nullptr;
    // The elements alone take 10 * 1000 * 8 = 80000 bytes.
    ASSERT_EQ(matPoolAlloc(10, 1000, &pool, &big), 0);
    big[9][999] = 1.0;
    EXPECT_NE(pool, first);
    cmPoolFree(pool);
}

TEST(RealMatrixKit, ProductsCopiesAndScaling)
{
    RMat A{{1, 2}, {3, 4}};
    RMat B{{0, 1}, {-1, 2}};
    // The nonzero start values show that the product overwrites its target instead of adding to
    // it; y is prefilled with 7 for the same reason.
    RMat C{{9, 9}, {9, 9}};
    matMultiply(A.m, B.m, C.m, 2);
    EXPECT_EQ(C[0][0], -2);
    EXPECT_EQ(C[0][1], 5);
    EXPECT_EQ(C[1][0], -4);
    EXPECT_EQ(C[1][1], 11);
    double x[2] = {1, -1}, y[2] = {7, 7};
    matVecMultiply(A.m, x, y, 2);
    EXPECT_EQ(y[0], -1);
    EXPECT_EQ(y[1], -1);
    // This scales A in place, so it has to come after the two products that read A.
    matScale(A.m, -0.5, 2);
    EXPECT_EQ(A[1][1], -2);
    // A non-square shape would expose swapped row and column counts.
    RMat D(2, 3);
    RMat E{{1, 2, 3}, {4, 5, 6}};
    matCopy(E.m, D.m, 2, 3);
    EXPECT_EQ(D[1][2], 6);
    double v[3];
    vecCopy(E[1], v, 3);
    EXPECT_EQ(v[0], 4);
}

TEST(RealMatrixKit, IsZeroCountsMagnitudesUpToTheThreshold)
{
    struct Case {
        double value;
        // The threshold is inclusive: 1e-15 itself still counts as zero. NaN does not, so a matrix
        // holding one is not taken for a zero matrix.
        int zero;
    } cases[] = {{0.0, 1}, {1e-15, 1}, {-1e-15, 1}, {1.1e-15, 0}, {-1.1e-15, 0}, {NAN, 0}};
    for (auto& c : cases) {
        RMat A{{0, 0}, {0, 0}};
        // The value sits in the last element, so the scan has to cover the whole matrix to see it.
        A[1][1] = c.value;
        EXPECT_EQ(matIsZero(A.m, 2), c.zero) << c.value;
    }
}

TEST(RealMatrixKit, DividePartsRefusesATinyDivisor)
{
    // The quotient is (a + bi) / (c + di). For the first row (1 + 2i)(3 - 4i) / 25 gives (3 + 8) /
    // 25 and (6 - 4) / 25. Result 2 means refused, and then the outputs keep their prefill of 7.
    struct Case {
        double a, b, c, d;
        int result;
        double re, im;
    } cases[] = {
        {1, 2, 3, 4, 0, 11.0 / 25, 2.0 / 25},
        {1, 0, 0, 1, 0, 0, -1},
        {1, 1, 1e-16, -1e-16, 2, 7, 7},    // both parts below 1e-15: not formed
        {1, 0, 1e-15, 0, 0, 1e15, 0},      // 1e-15 itself is a divisor
        {0, 1, 0, -2e-15, 0, -0.5e15, 0},
    };
    for (auto& c : cases) {
        double re = 7, im = 7;
        EXPECT_EQ(cplxDivideParts(c.a, c.b, c.c, c.d, &re, &im), c.result);
        // The tolerance is relative, so an expected 0 must be met exactly.
        EXPECT_NEAR(re, c.re, 1e-12 * std::fabs(c.re)) << c.a << " " << c.c;
        EXPECT_NEAR(im, c.im, 1e-12 * std::fabs(c.im)) << c.a << " " << c.c;
    }
}

// ---------------------------------------------------------------------------------------------
// LU pair and inverse

TEST(RealMatrixKit, LUMatchesLapackFactorsOnRowEquilibratedMatrices)
{
    // With every row's largest element 1 the implicit scaling picks the pivots of dgetrf. The
    // ones stand in distinct columns so that no two rows tie.
    for (RMat& a : randomSquares(11)) {
        int n = a.rows;
        for (int i = 0; i < n; ++i) {
            // After the factor 0.9 no element exceeds 0.9 in magnitude, so the +-1 written next is
            // the strict maximum of its row. Its column (i + 1) % n differs from row to row; for n
            // = 3 the columns are 1, 2, 0.
            for (int j = 0; j < n; ++j)
                a[i][j] *= 0.9;
            a[i][(i + 1) % n] = a[i][0] < 0 ? -1.0 : 1.0;
        }
        // The reference is copied before matLUDecompose overwrites a with its factors.
        std::vector<double> ref = a.colMajor();
        std::vector<int> ipiv(n);
        int info = 0;
        dgetrf_(&n, &n, ref.data(), &n, ipiv.data(), &info);
        ASSERT_EQ(info, 0);
        std::vector<int> perm(n, -1);
        ASSERT_EQ(matLUDecompose(a.m, perm.data(), n), 0);
        for (int j = 0; j < n; ++j) {
            // Both records name the row exchanged with row j at step j, but LAPACK counts from 1
            // and the kit from 0.
            EXPECT_EQ(perm[j], ipiv[j] - 1) << "n=" << n << " j=" << j;
            // Comparing whole matrices also fixes the layout: multipliers below the diagonal, U on
            // and above it, and the unit diagonal of L not stored.
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(a[i][j], ref[size_t(j) * n + i], 1e-10) << "n=" << n;
        }
    }
}

TEST(RealMatrixKit, LUSolveAndInverseMatchLapack)
{
    Uniform u(12);
    for (RMat& a : randomSquares(13)) {
        int n = a.rows;
        // Rows of very different size exercise the implicit scaling.
        for (int j = 0; j < n; ++j)
            a[n - 1][j] *= 1e6;
        std::vector<double> b(n);
        for (double& x : b)
            x = u();
        // lu and x are LAPACK's working copies; a and b stay intact for the kit's own run further
        // down.
        std::vector<double> lu = a.colMajor(), x = b;
        std::vector<int> ipiv(n);
        int info = 0, one = 1;
        dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
        ASSERT_EQ(info, 0);
        // The solve must come before dgetri_, which replaces the factors in lu with the inverse.
        dgetrs_("N", &n, &one, lu.data(), &n, ipiv.data(), x.data(), &n, &info, 1);
        std::vector<double> work(size_t(n) * 4);
        int lwork = int(work.size());
        dgetri_(&n, lu.data(), &n, ipiv.data(), work.data(), &lwork, &info);
        ASSERT_EQ(info, 0);

        // Separate copies, because matLUDecompose leaves its factors in f while matInverse has to
        // start from the original elements.
        RMat f(a), g(a), Y(n, n);
        std::vector<int> perm(n);
        ASSERT_EQ(matLUDecompose(f.m, perm.data(), n), 0);
        // The solution replaces the right-hand side in b.
        matLUSolve(f.m, b.data(), perm.data(), n);
        ASSERT_EQ(matInverse(g.m, Y.m, n), 0);
        // The error is measured against the largest component of the solution, since a small
        // component can carry a rounding error in proportion to the large ones.
        double scale = 0;
        for (int i = 0; i < n; ++i)
            scale = std::max(scale, std::fabs(x[i]));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(b[i], x[i], 1e-9 * scale) << "n=" << n;
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(Y[i][j], lu[size_t(j) * n + i], 1e-9 * (1 + std::fabs(Y[i][j])));
        }
    }
}

TEST(RealMatrixKit, LUEdgeCases)
{
    struct Case {
        const char* name;
        RMat a;
        int result;
        std::vector<int> perm;     // expected record (when factored)
        std::vector<double> b, x;  // right-hand side and exact solution (when given)
    };
    std::vector<Case> cases;
    // The record lists exchanges, not a permutation: {1, 1} says that step 0 swapped row 0 with
    // row 1 and step 1 kept row 1 in place.
    cases.push_back({"swap", RMat{{0, 1}, {1, 0}}, 0, {1, 1}, {2, 3}, {3, 2}});
    // Equal scaled candidates: the later row becomes the pivot row.
    cases.push_back({"tie", RMat{{1, 0}, {1, 1}}, 0, {1, 1}, {1, 3}, {1, 2}});
    // Solved as 2 / -4 = -0.5.
    cases.push_back({"n=1", RMat{{-4}}, 0, {0}, {2}, {-0.5}});
    // A leading right-hand side entry not above 1e-15 is taken as zero for the rows after it.
    cases.push_back({"small rhs", RMat{{1, 0}, {1, 1}}, 0, {1, 1}, {1, 1e-16}, {1, -1}});
    cases.push_back({"zero row", RMat{{1, 2}, {0, 0}}, 1, {}, {}, {}});
    // The largest magnitude in the row equals the threshold, which still counts as a zero row; the
    // 1.1e-15 case further down lies just above it and is factored.
    cases.push_back({"1e-15 row", RMat{{1, 2}, {1e-15, -1e-15}}, 1, {}, {}, {}});
    cases.push_back({"zero 1x1", RMat{{0}}, 1, {}, {}, {}});
    cases.push_back({"1.1e-15 row", RMat{{1.1e-15}}, 0, {0}, {1.1e-15}, {1}});
    for (auto& c : cases) {
        int n = c.a.rows;
        // Kept to show that a refused matrix comes back unchanged, even when the bad row follows a
        // good one.
        RMat before(c.a);
        std::vector<int> perm(n, -7);
        EXPECT_EQ(matLUDecompose(c.a.m, perm.data(), n), c.result) << c.name;
        if (c.result != 0) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_EQ(c.a[i][j], before[i][j]) << c.name;
            continue;
        }
        EXPECT_EQ(perm, c.perm) << c.name;
        matLUSolve(c.a.m, c.b.data(), perm.data(), n);
        // Exact comparison works because the inputs were picked so that the expected results come
        // out without rounding error.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(c.b[i], c.x[i]) << c.name << " " << i;
    }
}

TEST(RealMatrixKit, SingularMatrixWithoutAZeroRowGivesHugeFiniteValues)
{
    RMat a{{1, 1}, {1, 1}};
    std::vector<int> perm(2);
    // The result is 0 although the matrix is singular: refusal depends on a negligible row, not on
    // the rank. Elimination leaves 1 - 1 = 0 as the second pivot.
    ASSERT_EQ(matLUDecompose(a.m, perm.data(), 2), 0);
    EXPECT_EQ(a[1][1], -1e-15); // the zero pivot is clamped negative

    RMat b{{1, 1}, {1, 1}}, Y(2, 2);
    ASSERT_EQ(matInverse(b.m, Y.m, 2), 0);
    // With the rows exchanged, U is {1, 1; 0, -1e-15} and the multiplier is 1. The first unit
    // column becomes (0, 1), giving 1 / -1e-15 = -1e15 below and 0 + 1e15 above. The second
    // becomes (1, -1), giving 1e15 below and 1 - 1e15 above.
    EXPECT_DOUBLE_EQ(Y[0][0], 1e15);
    EXPECT_DOUBLE_EQ(Y[0][1], 1.0 - 1e15);
    EXPECT_DOUBLE_EQ(Y[1][0], -1e15);
    EXPECT_DOUBLE_EQ(Y[1][1], 1e15);
}

TEST(RealMatrixKit, InverseOfIdentityAndOfANegligibleElement)
{
    RMat I{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Y(3, 3);
    ASSERT_EQ(matInverse(I.m, Y.m, 3), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Y[i][j], i == j ? 1.0 : 0.0);
    // For n = 1 the element is also the largest of its row, so a magnitude up to 1e-15 is refused
    // like a zero row.
    for (double v : {0.0, 1e-15, -1e-16}) {
        RMat a{{v}}, y{{42}};
        EXPECT_EQ(matInverse(a.m, y.m, 1), 1);
        EXPECT_EQ(y[0][0], 42); // not written
    }
}

TEST(RealMatrixKit, SolveSingleWithAndWithoutARecord)
{
    int perm = -1;
    RMat a{{4}};
    double b = 2, x = 0;
    // The 1x1 solve is b / a = 2 / 4, and the record is 0 because row 0 can only stay in place.
    EXPECT_EQ(matSolveSingle(a.m, &b, &x, &perm), 0);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(perm, 0);
    RMat z{{0}};
    x = 9;
    // The record is optional, so a null pointer is accepted here. The return value 1 is what tells
    // the copied right-hand side apart from a solution.
    EXPECT_EQ(matSolveSingle(z.m, &b, &x, nullptr), 1);
    EXPECT_EQ(x, 2); // x[0] = b[0], nothing solved
}

// ---------------------------------------------------------------------------------------------
// Eigen-solver

struct RealEigen {
    // Entry k of values belongs to entry k of vectors. The packed real columns are already
    // unfolded into complex vectors, so results of the kit and of LAPACK can be compared directly.
    int result = -1;
    std::vector<cplx> values;
    std::vector<std::vector<cplx>> vectors;
};

// prefill is written to the value arrays before the solve, so a caller can recognise values that
// the solver did not set.
RealEigen eigenOf(const RMat& a, double prefill = 0.0)
{
    int n = a.rows;
    RMat H(a), Z(n, n);
    std::vector<int> perm(n, 0);
    std::vector<double> wr(n, prefill), wi(n, prefill);
    // The order matters: the reduction leaves its multipliers below the subdiagonal of H and its
    // row choices in perm, matHessenbergVectors builds Z from both, and matHessenbergEigen then
    // turns Z into eigenvectors of the original matrix.
    matHessenbergReduce(H.m, perm.data(), n);
    matHessenbergVectors(H.m, Z.m, perm.data(), n);
    RealEigen e;
    e.result = matHessenbergEigen(H.m, wr.data(), wi.data(), Z.m, n);
    for (int k = 0; k < n; ++k) {
        e.values.push_back({wr[k], wi[k]});
        std::vector<cplx> v(n);
        for (int i = 0; i < n; ++i) {
            // A pair shares two columns: k holds the real part and k + 1 the imaginary part, and
            // the second value takes the conjugate. The index tests keep the column in range when
            // the values are not a proper pair, as when the prefill 12345 remains in the last
            // place; such an entry is read as a real column.
            if (wi[k] > 0.0 && k + 1 < n)
                v[i] = {Z[i][k], Z[i][k + 1]};
            else if (wi[k] < 0.0 && k >= 1)
                v[i] = {Z[i][k - 1], -Z[i][k]};
            else
                v[i] = Z[i][k];
        }
        e.vectors.push_back(v);
    }
    return e;
}

RealEigen lapackEigen(const RMat& a)
{
    int n = a.rows, info = 0, one = 1;
    std::vector<double> A = a.colMajor(), wr(n), wi(n), vr(size_t(n) * n), work(size_t(n) * 8);
    int lwork = int(work.size());
    // Left vectors are not requested, so vl may be null, but its leading dimension must still be
    // at least 1.
    dgeev_("N", "V", &n, A.data(), &n, wr.data(), wi.data(), nullptr, &one, vr.data(), &n,
           work.data(), &lwork, &info, 1, 1);
    RealEigen e;
    e.result = info;
    for (int k = 0; k < n; ++k) {
        e.values.push_back({wr[k], wi[k]});
        std::vector<cplx> v(n);
        for (int i = 0; i < n; ++i) {
            // The packing is the same as in eigenOf. No index tests are needed here, since dgeev_
            // stores conjugate pairs next to each other with the positive imaginary part first.
            if (wi[k] == 0.0)
                v[i] = vr[size_t(k) * n + i];
            else if (wi[k] > 0.0)
                v[i] = {vr[size_t(k) * n + i], vr[size_t(k + 1) * n + i]};
            else
                v[i] = {vr[size_t(k - 1) * n + i], -vr[size_t(k) * n + i]};
        }
        e.vectors.push_back(v);
    }
    return e;
}

void expectEigenLikeLapack(const RMat& a, const char* what)
{
    // A value the kit fails to write stays NaN. It then enters the pair check below, because NaN
    // != 0.0 holds, and fails the test for a positive imaginary part.
    RealEigen got = eigenOf(a, NAN), want = lapackEigen(a);
    ASSERT_EQ(want.result, 0);
    ASSERT_EQ(got.result, 0);
    // The added 1 keeps the tolerance meaningful when the whole spectrum is near 0.
    double scale = 1.0 + maxAbs(want.values);
    std::vector<int> match;
    EXPECT_LT(setDistance(got.values, want.values, &match), 1e-9 * scale)
        << what << " n=" << a.rows;
    int n = a.rows;
    for (int k = 0; k < n; ++k) {
        // A complex pair is stored positive imaginary part first, its conjugate next.
        if (got.values[k].imag() != 0.0 && (k == 0 || got.values[k - 1].imag() <= 0.0 ||
                                            got.values[k - 1] != std::conj(got.values[k]))) {
            // Reached just for the first member of a pair; the second is skipped because its
            // conjugate with a positive imaginary part stands right before it.
            EXPECT_GT(got.values[k].imag(), 0.0) << what;
            ASSERT_LT(k + 1, n) << what;
            EXPECT_EQ(got.values[k + 1], std::conj(got.values[k])) << what;
        }
        // Eigenspaces of a repeated value are not compared vector by vector.
        bool repeated = false;
        // Looks for another reference value within 1e-6 * scale of the matched one. In such a
        // cluster the two solvers may return different bases of the same space, and both are
        // right.
        for (int j = 0; j < n; ++j)
            if (j != match[k] && std::abs(want.values[j] - want.values[match[k]]) < 1e-6 * scale)
                repeated = true;
        if (!repeated)
            EXPECT_LT(distanceUpToScale(got.vectors[k], want.vectors[match[k]]), 1e-7)
                << what << " n=" << n << " k=" << k;
    }
}

TEST(RealMatrixKit, EigenMatchesLapackOnRandomMatrices)
{
    int n = 0;
    for (const RMat& a : randomSquares(21)) {
        expectEigenLikeLapack(a, "random");
        ++n;
    }
    // Symmetric ones (real spectra) as well.
    Uniform u(22);
    for (int size = 2; size <= 10; ++size) {
        RMat s(size, size);
        // Drawing the lower triangle and mirroring it makes the matrix exactly symmetric.
        for (int i = 0; i < size; ++i)
            for (int j = 0; j <= i; ++j)
                s[i][j] = s[j][i] = u();
        expectEigenLikeLapack(s, "symmetric");
    }
}

TEST(RealMatrixKit, EigenMatchesLapackOnFixedMatrices)
{
    for (const RMat& a : fixedMatrices())
        expectEigenLikeLapack(a, "fixed");
}

TEST(RealMatrixKit, EigenPairsAreStoredPositiveImaginaryFirst)
{
    // A rotation by 0.3 has the eigenvalues cos 0.3 +- i sin 0.3.
    double c = std::cos(0.3), s = std::sin(0.3);
    RealEigen e = eigenOf(RMat{{c, -s}, {s, c}});
    EXPECT_NEAR(e.values[0].real(), c, 1e-15);
    EXPECT_NEAR(e.values[0].imag(), s, 1e-15);
    EXPECT_EQ(e.values[1], std::conj(e.values[0]));
    // Columns 0 and 1 hold the real and imaginary parts of the vector of the value at 0.
    std::vector<cplx> v = e.vectors[0];
    // For the value c + is the first row reads -is * v0 - s * v1 = 0, so v1 = -i * v0, and v0 = i
    // gives (i, 1).
    EXPECT_LT(distanceUpToScale(v, {cplx(0, 1), 1.0}), 1e-14);

    RealEigen sym = eigenOf(RMat{{2, 1}, {1, 2}});
    EXPECT_EQ(sym.values[0].imag(), 0.0);
    EXPECT_EQ(sym.values[1].imag(), 0.0);
    // The eigenvalues are 1 and 3. Testing the sum (trace 4) and the product (determinant 3)
    // avoids assuming an order.
    EXPECT_NEAR(sym.values[0].real() + sym.values[1].real(), 4, 1e-14);
    EXPECT_NEAR(sym.values[0].real() * sym.values[1].real(), 3, 1e-14);
}

TEST(RealMatrixKit, EigenOfOneByOneAndOfTheZeroMatrix)
{
    RealEigen one = eigenOf(RMat{{-3.5}});
    EXPECT_EQ(one.values[0], cplx(-3.5, 0));
    // With nothing to reduce or iterate, the vector is the plain unit vector, compared exactly.
    EXPECT_EQ(one.vectors[0][0], cplx(1, 0));

    RealEigen zero = eigenOf(RMat{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(zero.values[k], cplx(0, 0));
        for (int i = 0; i < 3; ++i) // unit vectors, not 0/0
            EXPECT_EQ(zero.vectors[k][i], cplx(i == k ? 1 : 0, 0));
    }
}

TEST(RealMatrixKit, EigenGivesUpAfterThirtyIterationsLeavingThePrefill)
{
    // Nilpotent: a triple zero eigenvalue that the QR iteration does not settle in 30 steps.
    RMat a{{0, -1, 0}, {-2, 0, -2}, {0, 1, 0}};
    RealEigen e = eigenOf(a, 12345.0);
    // The result is 0 even though the iteration gave up, so the return value does not report this;
    // a caller has to prefill the value arrays to notice it.
    EXPECT_EQ(e.result, 0);
    for (auto& v : e.values) // none was found
        EXPECT_EQ(v, cplx(12345.0, 12345.0));
}

TEST(RealMatrixKit, HessenbergReductionIsASimilarityWithItsTieBreak)
{
    struct Case {
        const char* name;
        RMat a;
        std::vector<int> perm; // entries 1 .. n-2 (empty: not checked)
    };
    Uniform u(23);
    std::vector<Case> cases;
    // |A[1][0]| = |A[2][0]|: the first row wins, nothing is exchanged.
    cases.push_back({"tie", RMat{{1, 2, 3}, {1, 5, 6}, {-1, 8, 9}}, {1}});
    cases.push_back({"larger below", RMat{{1, 2, 3}, {1, 5, 6}, {-2, 8, 9}}, {2}});
    // A zero column below the subdiagonal leaves nothing to eliminate at that step.
    cases.push_back({"zero column", RMat{{1, 2, 3, 4}, {0, 5, 6, 7}, {0, 8, 9, 1}, {0, 2, 3, 4}},
                     {1, 2}});
    // The step of 7 yields the sizes 3 and 10.
    for (int n = 3; n <= 10; n += 7)
        cases.push_back({"random", randomReal(u, n, n), {}});
    for (auto& c : cases) {
        int n = c.a.rows;
        RMat H(c.a), Z(n, n), Hh(n, n), AZ(n, n), ZH(n, n);
        std::vector<int> perm(n, -1);
        matHessenbergReduce(H.m, perm.data(), n);
        matHessenbergVectors(H.m, Z.m, perm.data(), n);
        // The expected list starts at entry 1 of the record, hence the shift by one.
        for (size_t k = 0; k < c.perm.size(); ++k)
            EXPECT_EQ(perm[k + 1], c.perm[k]) << c.name;
        for (int i = 0; i < n; ++i)
            for (int j = std::max(i - 1, 0); j < n; ++j)
                Hh[i][j] = H[i][j]; // the multipliers below the subdiagonal are not part of it
        // A * Z = Z * H states the similarity without inverting Z. c.a is still the original
        // matrix, because the reduction worked on the copy H.
        matMultiply(c.a.m, Z.m, AZ.m, n);
        matMultiply(Z.m, Hh.m, ZH.m, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(AZ[i][j], ZH[i][j], 1e-12 * (1 + std::fabs(AZ[i][j]))) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Singular value decomposition

struct Svd {
    // U first holds the input matrix and is overwritten with the left vectors. Column k of U and
    // of V belongs to w[k].
    std::vector<double> w;
    RMat U, V;
    Svd(int m, int n) : w(n), U(m, n), V(n, n) {}
};

// Needs at least as many rows as columns: u has room for n left vectors of length m, which is what
// the "S" job delivers in that case.
void expectSvdLikeLapack(const RMat& a, const char* what)
{
    int m = a.rows, n = a.cols, info = 0;
    std::vector<double> A = a.colMajor(), s(n), u(size_t(m) * n), vt(size_t(n) * n),
                        work(size_t(5) * (m + n) + 64);
    int lwork = int(work.size());
    dgesvd_("S", "A", &m, &n, A.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work.data(),
            &lwork, &info, 1, 1);
    ASSERT_EQ(info, 0);

    Svd got(m, n);
    matCopy(a.m, got.U.m, m, n);
    ASSERT_EQ(matSVD(got.U.m, m, n, got.w.data(), got.V.m), 0);
    // LAPACK sorts in descending order, so the first value is the largest and sets the scale of
    // the tolerances.
    double smax = s[0];
    for (int k = 0; k < n; ++k) {
        EXPECT_GE(got.w[k], 0.0) << what;
        // The matching LAPACK value (sorted there, not here).
        int best = 0;
        for (int j = 1; j < n; ++j)
            if (std::fabs(s[j] - got.w[k]) < std::fabs(s[best] - got.w[k]))
                best = j;
        EXPECT_NEAR(got.w[k], s[best], 1e-12 * (1 + smax)) << what << " m=" << m << " n=" << n;
        // Vectors are compared just for well-separated, nonzero values: close values leave the
        // basis of their space open, and a zero value does not determine its left vector.
        bool distinct = true;
        for (int j = 0; j < n; ++j)
            if (j != best && std::fabs(s[j] - s[best]) < 1e-6 * (1 + smax))
                distinct = false;
        if (!distinct || s[best] < 1e-8 * (1 + smax))
            continue;
        // Columns equal up to sign, the same sign for u and v.
        double sign = 0;
        // Row best of vt is the right vector, and in column-major storage its element i is at i *
        // n + best. The sign of the dot product tells whether the kit's vector points the other
        // way. Negating u and v together leaves u * w * v^T unchanged, so one sign must serve
        // both.
        for (int i = 0; i < n; ++i)
            sign += got.V[i][k] * vt[size_t(i) * n + best];
        sign = sign < 0 ? -1 : 1;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(got.V[i][k], sign * vt[size_t(i) * n + best], 1e-8) << what;
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(got.U[i][k], sign * u[size_t(best) * m + i], 1e-8) << what;
    }
}

TEST(RealMatrixKit, SvdMatchesLapack)
{
    Uniform u(31);
    for (int n = 1; n <= 10; ++n)
        for (int extra : {0, 1, 3})
            for (int rep = 0; rep < 3; ++rep)
                expectSvdLikeLapack(randomReal(u, n + extra, n), "random");
    // Rank-deficient: a repeated column.
    RMat r = randomReal(u, 6, 4);
    // Two equal columns give one singular value of 0, whose vectors the helper leaves out of the
    // comparison.
    for (int i = 0; i < 6; ++i)
        r[i][3] = r[i][1];
    expectSvdLikeLapack(r, "rank 3");
    for (const RMat& a : fixedMatrices())
        expectSvdLikeLapack(a, "fixed");
}

TEST(RealMatrixKit, SvdOfTheSingularPairAndOfTheZeroMatrix)
{
    Svd s(2, 2);
    // The temporary matrix lives until the end of the full expression, so its rows are still valid
    // while matCopy reads them.
    matCopy(RMat{{1, 1}, {1, 1}}.m, s.U.m, 2, 2);
    ASSERT_EQ(matSVD(s.U.m, 2, 2, s.w.data(), s.V.m), 0);
    // Sorted on a copy, since the kit does not promise an order of its singular values.
    std::vector<double> w = s.w;
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], 0.0, 1e-15);
    EXPECT_NEAR(w[1], 2.0, 1e-15);

    // A new matrix is zeroed on allocation, so z.U already is the 3x2 zero matrix.
    Svd z(3, 2);
    ASSERT_EQ(matSVD(z.U.m, 3, 2, z.w.data(), z.V.m), 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(z.w[k], 0.0);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(z.V[i][k], i == k ? 1.0 : 0.0);
    }
}

TEST(RealMatrixKit, SvdRefusesMoreColumnsThanRows)
{
    RMat a{{1, 2, 3}, {4, 5, 6}}, V{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    std::vector<double> w(3, 7.0);
    // The call is refused before anything is written, which the last elements of a, V and w show
    // below.
    EXPECT_EQ(matSVD(a.m, 2, 3, w.data(), V.m), 3);
    EXPECT_EQ(a[1][2], 6);
    EXPECT_EQ(V[2][2], 7);
    EXPECT_EQ(w[2], 7);
}

TEST(RealMatrixKit, SvdSolveMatchesLapackLeastSquares)
{
    Uniform u(41);
    for (int n = 1; n <= 8; ++n) {
        // Two more equations than unknowns, so a random b generally has no exact solution and both
        // sides must find the least-squares one.
        int m = n + 2, one = 1, info = 0;
        RMat a = randomReal(u, m, n);
        std::vector<double> b(m);
        for (double& x : b)
            x = u();
        // dgels_ overwrites its right-hand side: ref enters with m entries and returns the
        // solution in the first n.
        std::vector<double> A = a.colMajor(), ref = b, work(size_t(64) * (m + n));
        int lwork = int(work.size());
        dgels_("N", &m, &n, &one, A.data(), &m, ref.data(), &m, work.data(), &lwork, &info, 1);
        ASSERT_EQ(info, 0);
        Svd s(m, n);
        matCopy(a.m, s.U.m, m, n);
        ASSERT_EQ(matSVD(s.U.m, m, n, s.w.data(), s.V.m), 0);
        std::vector<double> x(n);
        // b has m entries and x has n. The original b is still intact, because LAPACK worked on
        // the copy in ref.
        matSVDSolve(s.U.m, s.w.data(), s.V.m, m, n, b.data(), x.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], ref[i], 1e-9 * (1 + std::fabs(ref[i]))) << "n=" << n;
    }
}

TEST(RealMatrixKit, SvdSolveDropsExactZerosOnlyAndDividesByTinyValues)
{
    // U = V = I: x[j] = b[j] / w[j] unless w[j] is exactly 0.
    RMat U{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, V{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // There is no relative cutoff: x[1] is set to 0 despite b[1] = 5, while 1e-300 still divides
    // and gives 1e-10 / 1e-300 = 1e290.
    double w[3] = {2.0, 0.0, 1e-300};
    double b[3] = {1.0, 5.0, 1e-10};
    double x[3];
    matSVDSolve(U.m, w, V.m, 3, 3, b, x);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_DOUBLE_EQ(x[2], 1e290);
}

} // namespace

namespace {

// Non-finite and extreme elements: every routine ends (the iterations are bounded) and stays
// inside its matrices (checked by the sanitizer build).
TEST(RealMatrixKit, NonFiniteAndExtremeElementsEndInBounds)
{
    // Besides the non-finite values these are one near the largest double, one subnormal and zero,
    // for overflow, underflow and negligible rows.
    const double values[] = {NAN, INFINITY, -INFINITY, 1e308, 4e-320, 0.0};
    Uniform u(81);
    for (double v : values)
        for (int n : {1, 2, 3, 6}) {
            RMat a = randomReal(u, n, n);
            // The two places lie in the last column and in the first column of the last row. For n
            // = 1 they coincide, so the matrix consists of the special value alone.
            a[n / 2][n - 1] = v;
            a[n - 1][0] = v;
            // The routines overwrite their inputs, so each one gets its own copy of a.
            RMat lu(a), inv(a), Y(n, n), H(a), Z(n, n), U(a), V(n, n);
            std::vector<int> perm(n, 0);
            std::vector<double> b(n, 1.0), wr(n), wi(n), w(n), x(n);
            // The solve relies on the exchange record, which is just valid after an accepted
            // factorization; a zero matrix, for example, is refused.
            if (matLUDecompose(lu.m, perm.data(), n) == 0)
                matLUSolve(lu.m, b.data(), perm.data(), n);
            // The result is ignored because refusing such a matrix is as valid an outcome as
            // inverting it.
            matInverse(inv.m, Y.m, n);
            matHessenbergReduce(H.m, perm.data(), n);
            matHessenbergVectors(H.m, Z.m, perm.data(), n);
            // The contents of the outputs are not compared, since they may be non-finite; what
            // counts is that the iteration ends and reports 0.
            EXPECT_EQ(matHessenbergEigen(H.m, wr.data(), wi.data(), Z.m, n), 0);
            EXPECT_EQ(matSVD(U.m, n, n, w.data(), V.m), 0);
            matSVDSolve(U.m, w.data(), V.m, n, n, b.data(), x.data());
        }
}

} // namespace
