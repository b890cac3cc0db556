// The complex dense matrix kit: scalars, the LU pair and inverse, the LR eigen-solver against
// LAPACK, the tridiagonal solve, and the text ordering kept beside it.
#include "KitTestUtil.h"

#include "cmlib/util/cmCompareText.h"
#include "cmlib/util/cmSort.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace ORV;
using namespace kittest;

namespace {

cmComplex cx(double re, double im) { return {re, im}; }

// ---------------------------------------------------------------------------------------------
// Scalars

TEST(ComplexMatrixKit, SquareRootIsThePrincipalRootWithItsSignedZeros)
{
    // The second row fixes the choice on the branch cut: -4 - 0i gives +2i, where std::sqrt would
    // give -2i, because the imaginary part's sign is found by comparison and not from its sign
    // bit.
    struct Case {
        double re, im, wantRe, wantIm;
    } cases[] = {
        {-4, 0.0, 0.0, 2},
        {-4, -0.0, -0.0, 2}, // -0.0 is not negative in the sign test
        {0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {3, 4, 2, 1},
        {-3, 4, 1, 2},
        {-3, -4, 1, -2},
        {0, -2, 1, -1},
        {9, 0, 3, 0},
        {1e-300, -1e-300, 1.09868411346781e-150, -4.55089860562227e-151},
    };
    for (auto& c : cases) {
        // The prefill of 7 makes a result that was never written fail.
        cmComplex z{c.re, c.im}, out{7, 7};
        cplxSqrt(&z, &out);
        // The tolerance is relative, so a wanted 0 must be met exactly, and the row with results
        // near 1e-150 is really tested; a fixed 1e-14 would accept any tiny number there.
        EXPECT_NEAR(out.re, c.wantRe, 1e-14 * std::fabs(c.wantRe)) << c.re << "," << c.im;
        EXPECT_NEAR(out.im, c.wantIm, 1e-14 * std::fabs(c.wantIm)) << c.re << "," << c.im;
        // 0.0 and -0.0 compare equal above, so the sign bits need a check of their own.
        EXPECT_EQ(std::signbit(out.re), std::signbit(c.wantRe)) << c.re << "," << c.im;
        EXPECT_EQ(std::signbit(out.im), std::signbit(c.wantIm)) << c.re << "," << c.im;
    }
    // Large arguments do not overflow on the way.
    cmComplex big{DBL_MAX, DBL_MAX}, out{};
    cplxSqrt(&big, &out);
    // The modulus of this argument is above DBL_MAX, so the reference takes the root of a quarter
    // of it and doubles the result, using sqrt(z) = 2 * sqrt(z / 4).
    cplx ref = std::sqrt(cplx(DBL_MAX / 4, DBL_MAX / 4)) * 2.0;
    EXPECT_NEAR(out.re, ref.real(), 1e-14 * ref.real());
    EXPECT_NEAR(out.im, ref.imag(), 1e-14 * ref.imag());
}

TEST(ComplexMatrixKit, ScalarRoutines)
{
    // By hand: (1 + 2i)(3 + 4i) / 25 = (-5 + 10i) / 25 = -0.2 + 0.4i.
    cmComplex a{1, 2}, b{3, -4}, out{};
    cplxDivide(&a, &b, &out);
    EXPECT_NEAR(out.re, -0.2, 1e-16);
    EXPECT_NEAR(out.im, 0.4, 1e-16);
    cmComplex tall{1e300, 1e-300}, one{1, 1};
    cplxDivide(&one, &tall, &out); // Smith's rule keeps the huge divisor from overflowing
    EXPECT_NEAR(out.re, 1e-300, 1e-314);
    EXPECT_NEAR(out.im, 1e-300, 1e-314);
    cmComplex z{-3, 0.5};
    // This magnitude is |re| + |im|, here 3 + 0.5, and not the Euclidean modulus, which would be
    // about 3.04.
    EXPECT_EQ(cplxAbs1(&z), 3.5);
    // exp(ln 2 + i * pi/2) = 2i. M_PI / 2 is rounded, so the real part comes out near 1e-16 and
    // needs a tolerance.
    cmComplex e{std::log(2.0), M_PI / 2};
    cplxExp(&e, &out);
    EXPECT_NEAR(out.re, 0, 1e-15);
    EXPECT_NEAR(out.im, 2, 1e-15);
    cmComplex u[2] = {{1, 1}, {0, 2}}, v[2] = {{1, -1}, {3, 0}};
    cvecDot(u, v, &out, 2); // no conjugation: (1+i)(1-i) + 2i*3
    // The sum is 2 + 6i; conjugating u would give -8i instead.
    EXPECT_EQ(out.re, 2);
    EXPECT_EQ(out.im, 6);
}

// ---------------------------------------------------------------------------------------------
// Storage and products

TEST(ComplexMatrixKit, StorageAndElementWiseRoutines)
{
    CMat A(2, 2), B(2, 2), C(2, 2);
    // Relies on a new CMat starting with all elements zero, as do later tests that set only some
    // of them.
    EXPECT_EQ(cmatIsZero(A.m, 2), 1);
    A.set(0, 0, {1, 1});
    A.set(0, 1, {0, 2});
    A.set(1, 0, {3, 0});
    A.set(1, 1, {0, -1});
    EXPECT_EQ(cmatIsZero(A.m, 2), 0);
    B.set(0, 0, {1, 0});
    B.set(0, 1, {1, 0});
    B.set(1, 0, {0, 1});
    B.set(1, 1, {2, 0});
    cmatMultiply(A.m, B.m, C.m, 2);
    EXPECT_EQ(C.at(0, 0), cplx(1, 1) + cplx(0, 2) * cplx(0, 1));
    EXPECT_EQ(C.at(1, 1), cplx(3, 0) + cplx(0, -2));
    // The accumulating routines take the target first, while cmatMultiply takes it last. C held A
    // * B and now holds twice that, so element (1, 1) goes from 3 - 2i to 6 - 4i.
    cmatMultiplyAdd(C.m, A.m, B.m, 2);
    EXPECT_EQ(C.at(1, 1), 2.0 * cplx(3, -2));
    // Two subtractions take 2AB back to zero. The elements are small integers, so no rounding is
    // left and the exact zero test may be used.
    cmatMultiplySubtract(C.m, A.m, B.m, 2);
    cmatMultiplySubtract(C.m, A.m, B.m, 2);
    EXPECT_EQ(cmatIsZero(C.m, 2), 1);
    cmatAdd(A.m, B.m, C.m, 2, 2);
    EXPECT_EQ(C.at(1, 0), cplx(3, 1));
    cmatSubtract(A.m, B.m, C.m, 2, 2);
    EXPECT_EQ(C.at(0, 1), cplx(-1, 2));
    // Scales in place: -1 + 2i times -2 is 2 - 4i.
    cmatScale(C.m, 2, 2, -2.0);
    EXPECT_EQ(C.at(0, 1), cplx(2, -4));
    // Transposes in place without conjugating: 2i moves to (1, 0) as 2i, not -2i.
    cmatTranspose(A.m, 2);
    EXPECT_EQ(A.at(0, 1), cplx(3, 0));
    EXPECT_EQ(A.at(1, 0), cplx(0, 2));
    // A single row of three shows an exchange of the row and column counts, which the square
    // matrices above would hide.
    CMat D(1, 3);
    D.set(0, 2, {5, 6});
    CMat E(1, 3);
    cmatCopy(D.m, E.m, 1, 3);
    EXPECT_EQ(E.at(0, 2), cplx(5, 6));
}

// ---------------------------------------------------------------------------------------------
// LU pair and inverse

TEST(ComplexMatrixKit, InverseOfRandomMatricesIsAnInverse)
{
    Uniform u(51);
    for (int n = 1; n <= 10; ++n)
        for (int rep = 0; rep < 5; ++rep) {
            // f is a copy handed to cmatInverse, so the product below uses the original a whatever
            // the routine leaves in f.
            CMat a = randomComplex(u, n), f(a), Y(n, n), P(n, n);
            cmatInverse(f.m, Y.m, n);
            cmatMultiply(a.m, Y.m, P.m, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_LT(std::abs(P.at(i, j) - (i == j ? 1.0 : 0.0)), 1e-10) << "n=" << n;
        }
}

TEST(ComplexMatrixKit, LUPivotsAndRecord)
{
    // [[0, 1], [1, 0]]: rows exchanged, record (1, 0), exact solve.
    CMat a(2, 2);
    a.set(0, 1, 1.0);
    a.set(1, 0, 1.0);
    // The record starts as the identity. After the call, rows[i] is the original row that now
    // stands at place i.
    int rows[2] = {0, 1};
    cmatLUDecompose(a.m, rows, 2);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 0);
    cmComplex b[2] = {{2, 1}, {3, -1}}, x[2];
    // The solve applies the record to b itself, so the caller passes b in its original order: x[0]
    // = b[1] and x[1] = b[0].
    cmatLUSolve(a.m, b, x, rows, 2);
    EXPECT_EQ(x[0].re, 3);
    EXPECT_EQ(x[0].im, -1);
    EXPECT_EQ(x[1].re, 2);
    EXPECT_EQ(x[1].im, 1);
    EXPECT_EQ(b[0].re, 2); // the right-hand side is kept

    // Equal candidates: the first row wins (no exchange).
    CMat t(2, 2);
    t.set(0, 0, {1, 0});
    t.set(0, 1, {0, 1});
    t.set(1, 0, {0, 1});
    t.set(1, 1, {1, 0});
    int tr[2] = {0, 1};
    cmatLUDecompose(t.m, tr, 2);
    EXPECT_EQ(tr[0], 0);
    // The multiplier i / 1 = i is kept in place of the eliminated element, where the solve finds
    // it.
    EXPECT_EQ(t.at(1, 0), cplx(0, 1));

    // A zero first column is left as it is and the next column is reduced.
    CMat z(3, 3);
    z.set(0, 1, 1.0);
    z.set(0, 2, 2.0);
    z.set(1, 1, 2.0);
    z.set(1, 2, 3.0);
    z.set(2, 1, 4.0);
    z.set(2, 2, 1.0);
    int zr[3] = {0, 1, 2};
    cmatLUDecompose(z.m, zr, 3);
    EXPECT_EQ(zr[0], 0);
    EXPECT_EQ(zr[1], 2); // scaled 4/4 beats 2/3
    EXPECT_EQ(z.at(0, 0), cplx(0, 0));
    EXPECT_EQ(z.at(1, 0), cplx(0, 0));
    // With (0, 4, 1) moved up as pivot row, (0, 2, 3) has the multiplier 2 / 4 = 0.5, and 3 - 0.5
    // * 1 = 2.5 remains on the diagonal.
    EXPECT_EQ(z.at(2, 1), cplx(0.5, 0));
    EXPECT_EQ(z.at(2, 2), cplx(2.5, 0));
}

TEST(ComplexMatrixKit, SolveOfAZeroRightHandSideAndOfAZeroPivot)
{
    CMat a(2, 2);
    a.set(0, 0, 2.0);
    a.set(1, 1, 0.0);
    int rows[2] = {0, 1};
    cmatLUDecompose(a.m, rows, 2);
    // The matrix diag(2, 0) is singular. A zero right-hand side must still give exact zeros, not
    // 0/0, and the prefill of 7 proves that they are written.
    cmComplex zero[2] = {{0, 0}, {0, 0}}, x[2] = {{7, 7}, {7, 7}};
    cmatLUSolve(a.m, zero, x, rows, 2);
    for (auto& v : x) {
        EXPECT_EQ(v.re, 0.0);
        EXPECT_EQ(v.im, 0.0);
    }
    cmComplex b[2] = {{1, 0}, {0, 2}};
    cmatLUSolve(a.m, b, x, rows, 2);
    EXPECT_EQ(x[1].re, 0.0);
    // A zero pivot acts as a reciprocal of 999999999999999.9, so 2i becomes a large finite value
    // instead of infinity. The exact compare pins that constant.
    EXPECT_EQ(x[1].im, 2 * 999999999999999.9);

    // Despite its name, this matrix is left at zero, so its inverse is the same substitute
    // reciprocal.
    CMat one(1, 1), inv(1, 1);
    cmatInverse(one.m, inv.m, 1);
    EXPECT_EQ(inv.at(0, 0), cplx(999999999999999.9, 0));
    CMat I(3, 3), Y(3, 3);
    for (int i = 0; i < 3; ++i)
        I.set(i, i, 1.0);
    cmatInverse(I.m, Y.m, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(Y.at(i, j), cplx(i == j ? 1 : 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Eigen-solver

struct ComplexEigen {
    // Stays -1 until cmatEigen has returned; values[k] belongs to vectors[k].
    int result = -1;
    std::vector<cplx> values;
    std::vector<std::vector<cplx>> vectors;
};

// Runs the two stages in their required order on a copy of a: the Hessenberg reduction records its
// row interchanges in perm, and cmatEigen takes both the reduced matrix and that record.
// Eigenvectors are read from the columns of Z. The prefill goes into the value array first, so a
// test can tell which eigenvalues were not written.
ComplexEigen eigenOf(const CMat& a, cmComplex prefill = {0, 0})
{
    int n = a.rows;
    CMat H(a), Z(n, n);
    std::vector<int> perm(n, 0);
    std::vector<cmComplex> w(n, prefill);
    cmatHessenbergReduce(H.m, perm.data(), n);
    ComplexEigen e;
    e.result = cmatEigen(H.m, w.data(), Z.m, perm.data(), n);
    for (int k = 0; k < n; ++k) {
        e.values.push_back({w[k].re, w[k].im});
        std::vector<cplx> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = Z.at(i, k);
        e.vectors.push_back(v);
    }
    return e;
}

// Compares with LAPACK without assuming an order or a scaling: eigenvalues are paired as sets, and
// each vector is compared only up to a factor, since an eigenvector is fixed only that far.
void expectEigenLikeLapack(const CMat& a, const char* what)
{
    int n = a.rows, info = 0, one = 1;
    // LAPACK expects columns stored one after another and overwrites A. The workspace of 4n is
    // above the 2n that zgeev needs at least, and rwork needs 2n.
    std::vector<cplx> A = a.colMajor(), w(n), vr(size_t(n) * n), work(size_t(n) * 4);
    std::vector<double> rwork(size_t(n) * 2);
    int lwork = int(work.size());
    // Left vectors are not asked for ("N"), so their pointer may be null with a leading dimension
    // of 1. The two trailing ones are the hidden Fortran lengths of the two character arguments.
    zgeev_("N", "V", &n, A.data(), &n, w.data(), nullptr, &one, vr.data(), &n, work.data(),
           &lwork, rwork.data(), &info, 1, 1);
    ASSERT_EQ(info, 0);
    // The NAN prefill keeps an eigenvalue the solver did not write from passing as a plausible
    // zero.
    ComplexEigen got = eigenOf(a, {NAN, NAN});
    ASSERT_EQ(got.result, 0);
    // The added 1 keeps the tolerance above zero when the eigenvalues are tiny or zero.
    double scale = 1.0 + maxAbs(w);
    std::vector<int> match;
    EXPECT_LT(setDistance(got.values, w, &match), 1e-9 * scale) << what << " n=" << n;
    for (int k = 0; k < n; ++k) {
        // match[k] is the LAPACK column paired with our value k. With n = 3 and match[k] = 2 the
        // slice is elements 6 to 8.
        std::vector<cplx> ref(vr.begin() + long(match[k]) * n, vr.begin() + long(match[k] + 1) * n);
        EXPECT_LT(distanceUpToScale(got.vectors[k], ref), 1e-7) << what << " n=" << n << " k=" << k;
    }
}

TEST(ComplexMatrixKit, EigenMatchesLapackOnRandomMatrices)
{
    Uniform u(61);
    for (int n = 1; n <= 10; ++n)
        for (int rep = 0; rep < 6; ++rep)
            expectEigenLikeLapack(randomComplex(u, n), "random");
    // Real data with complex pairs, and a Hermitian matrix.
    for (int n = 2; n <= 10; ++n) {
        CMat r(n, n), h(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                r[i][j] = {u(), 0.0};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                // A Hermitian matrix needs a real diagonal, so the imaginary part is dropped
                // there; the lower triangle is then mirrored with conjugation.
                cplx z(u(), i == j ? 0.0 : u());
                h.set(i, j, z);
                h.set(j, i, std::conj(z));
            }
        expectEigenLikeLapack(r, "real");
        expectEigenLikeLapack(h, "hermitian");
    }
}

TEST(ComplexMatrixKit, EigenOfFixedMatrices)
{
    // The eigenvalues are 1 and -1 for swap, whose diagonal is zero, and 0 and 2 for ones, which
    // is singular.
    CMat swap(2, 2), ones(2, 2);
    swap.set(0, 1, 1.0);
    swap.set(1, 0, 1.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            ones.set(i, j, 1.0);
    expectEigenLikeLapack(swap, "[[0,1],[1,0]]");
    expectEigenLikeLapack(ones, "[[1,1],[1,1]]");
}

TEST(ComplexMatrixKit, EigenOfDiagonalOneByOneAndZeroMatrices)
{
    // With nothing off the diagonal there is no rounding, so values must come back exactly, in
    // diagonal order, with exact unit vectors.
    CMat d(3, 3);
    d.set(0, 0, {1, 2});
    d.set(1, 1, {-3, 0});
    d.set(2, 2, {0, 0.5});
    ComplexEigen e = eigenOf(d);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e.values[k], d.at(k, k));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.vectors[k][i], cplx(i == k ? 1 : 0, 0));
    }
    CMat one(1, 1);
    one.set(0, 0, {2, -1});
    EXPECT_EQ(eigenOf(one).values[0], cplx(2, -1));
    // The norm is zero here, so a substitute divisor scaled by the norm would be zero as well.
    CMat zero(3, 3);
    ComplexEigen z = eigenOf(zero);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(z.values[k], cplx(0, 0));
        for (int i = 0; i < 3; ++i) // unit vectors, not 0/0
            EXPECT_EQ(z.vectors[k][i], cplx(i == k ? 1 : 0, 0));
    }
}

TEST(ComplexMatrixKit, RepeatedEigenvalueUsesTheTinyDivisor)
{
    // Upper triangular with a double eigenvalue: the difference 0 is replaced by 1e-30 * norm.
    CMat a(2, 2);
    a.set(0, 0, 2.0);
    a.set(0, 1, 1.0);
    a.set(1, 1, 2.0);
    ComplexEigen e = eigenOf(a);
    EXPECT_EQ(e.values[0], cplx(2, 0));
    EXPECT_EQ(e.values[1], cplx(2, 0));
    // norm = |2| + |2| + |1| = 5: the second vector is (1 / 5e-30, 1).
    EXPECT_DOUBLE_EQ(e.vectors[1][0].real(), 1.0 / 5e-30);
    // The vector's own component is 1 and the vector is not normalised afterwards, which is why
    // the other one may stay at 2e29.
    EXPECT_EQ(e.vectors[1][1], cplx(1, 0));
}

TEST(ComplexMatrixKit, EigenGivesUpAfterThirtyIterationsLeavingThePrefill)
{
    // The companion matrix of (x - 1)^3: a triple eigenvalue the LR iteration does not settle.
    CMat a(3, 3);
    // The first row holds the coefficients of x^3 = 3x^2 - 3x + 1, and the ones below the diagonal
    // complete the companion form.
    a.set(0, 0, 3.0);
    a.set(0, 1, -3.0);
    a.set(0, 2, 1.0);
    a.set(1, 0, 1.0);
    a.set(2, 1, 1.0);
    ComplexEigen e = eigenOf(a, {12345.0, -1.0});
    // The return value is 0 here too, so it does not tell a caller that no eigenvalue was found;
    // only the surviving prefill does.
    EXPECT_EQ(e.result, 0);
    // Nothing was found, and the interchange flags of the steps did not overwrite the values.
    for (auto& v : e.values)
        EXPECT_EQ(v, cplx(12345.0, -1.0));
}

TEST(ComplexMatrixKit, HessenbergReductionTieBreakAndSimilarity)
{
    // Equal 1-norms below the diagonal of column 0 (|1 + i|1 = |-2|1): the first row wins. The
    // reduced matrix keeps the eigenvalues.
    CMat a(3, 3);
    cplx v[3][3] = {{1, 2, 3}, {cplx(1, 1), 5, 6}, {-2, 8, cplx(0, 9)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a.set(i, j, v[i][j]);
    CMat H(a);
    int perm[3] = {-1, -1, -1};
    cmatHessenbergReduce(H.m, perm, 3);
    // perm[1] names the row chosen as pivot for column 0; 1 means that row 1 stayed in place.
    EXPECT_EQ(perm[1], 1);
    // The multiplier -2 / (1 + i) = -1 + i is kept in the eliminated position, below the
    // subdiagonal.
    EXPECT_EQ(H.at(2, 0), cplx(-2, 0) / cplx(1, 1));
    expectEigenLikeLapack(a, "tie");
}

// ---------------------------------------------------------------------------------------------
// Tridiagonal solve

TEST(ComplexMatrixKit, TridiagonalSolveFromIndexOne)
{
    const int n = 5;
    Uniform u(71);
    // The solver counts from 1 to n, so each array has one extra element and index 0 stays free.
    std::vector<cmComplex> a(n + 1), b(n + 1), c(n + 1), r(n + 1), x(n + 1), g(n + 1);
    for (int j = 1; j <= n; ++j) {
        a[j] = {u(), u()};
        c[j] = {u(), u()};
        b[j] = {4 + u(), u()};
        x[j] = {u(), u()};
    }
    // r = T x with T[j][j-1] = a[j], T[j][j] = b[j], T[j][j+1] = c[j].
    for (int j = 1; j <= n; ++j) {
        // The solution x is chosen first and r built from it, so the solve has a known answer.
        // a[1] and c[n] hold random numbers but lie outside the matrix; the two guards leave them
        // out, and the solver must ignore them as well.
        cplx s = cplx(b[j].re, b[j].im) * cplx(x[j].re, x[j].im);
        if (j > 1)
            s += cplx(a[j].re, a[j].im) * cplx(x[j - 1].re, x[j - 1].im);
        if (j < n)
            s += cplx(c[j].re, c[j].im) * cplx(x[j + 1].re, x[j + 1].im);
        r[j] = {s.real(), s.imag()};
    }
    std::vector<cmComplex> out(n + 1, cmComplex{99, 99});
    // g is scratch space supplied by the caller and needs n + 1 elements like the others.
    cvecTridiagSolve(g.data(), a.data(), b.data(), c.data(), r.data(), out.data(), n);
    EXPECT_EQ(out[0].re, 99); // index 0 is not used
    for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(out[j].re, x[j].re, 1e-13);
        EXPECT_NEAR(out[j].im, x[j].im, 1e-13);
    }
}

// ---------------------------------------------------------------------------------------------
// Text ordering

TEST(ComplexMatrixKit, CompareTextOrdersBytesUnsigned)
{
    // The bytes 0xc3 and 0x80 are above 'z' (122) when read as unsigned; as signed char they would
    // be negative and sort first. A prefix sorts before the longer text, and the result is exactly
    // -1, 0 or 1.
    struct Case {
        const char* p;
        const char* q;
        int want;
    } cases[] = {
        {"AB", "AB2", -1}, {"AB2", "AB", 1}, {"B", "a", -1}, {"abc", "abc", 0},
        {"", "", 0},       {"", "A", -1},    {"\xc3\xa9", "z", 1}, {"z", "\x80", -1},
    };
    // The comparator receives the addresses of the string pointers, as a sort routine passes its
    // elements, hence &c.p and not c.p.
    for (auto& c : cases)
        EXPECT_EQ(cmCompareText(&c.p, &c.q), c.want) << c.p << " / " << c.q;

    const char* names[] = {"pullup", "Pulldown", "\xe9t\xe9", "GND", "gnd", "GND_clamp"};
    // The elements are pointers, so the size given is that of a pointer and the texts themselves
    // do not move.
    cmSort(names, 6, sizeof names[0], cmCompareText);
    std::vector<std::string> got(names, names + 6);
    // Plain byte order, without locale or case folding: capitals come before small letters, so
    // "Pulldown" stands before "gnd", and the text starting with 0xe9 is last.
    std::vector<std::string> want = {"GND", "GND_clamp", "Pulldown", "gnd", "pullup",
                                     "\xe9t\xe9"};
    EXPECT_EQ(got, want);
}

} // namespace

namespace {

// Non-finite and extreme elements: every routine ends and stays inside its matrices.
TEST(ComplexMatrixKit, NonFiniteAndExtremeElementsEndInBounds)
{
    // Besides NaN and the infinities, 1e308 overflows in products and 4e-320 is subnormal, so its
    // reciprocal overflows.
    const double values[] = {NAN, INFINITY, -INFINITY, 1e308, 4e-320, 0.0};
    Uniform u(91);
    for (double v : values)
        for (int n : {1, 2, 3, 6}) {
            CMat a = randomComplex(u, n);
            // For n = 1 this and the next line hit the same element and the second one stays; for
            // larger n they place v once as a real and once as an imaginary part.
            a[n / 2][n - 1] = {v, 0.0};
            a[n - 1][0] = {0.0, v};
            CMat inv(a), Y(n, n), H(a), Z(n, n);
            std::vector<int> perm(n, 0);
            std::vector<cmComplex> w(n);
            cmatInverse(inv.m, Y.m, n);
            cmatHessenbergReduce(H.m, perm.data(), n);
            // Only the return code is checked, since the numbers have no meaning for such input;
            // the point is that the iteration ends.
            EXPECT_EQ(cmatEigen(H.m, w.data(), Z.m, perm.data(), n), 0);
        }
}

} // namespace
