/*
 * Checks dense matrix routines (symmetric, general and real inversion, an eigen-solver, products,
 * transpose and allocation) against small cases worked out by hand or against a plain triple-loop
 * product. Test matrices own their storage in a vector and hand the routines a header that points
 * into it, so results are read back from the same vector. Return codes fall into three groups: 0
 * for success, a positive value for a singular matrix, and FSVR_LA_BADARG for arguments that are
 * refused. Elements a routine must not read are filled with conspicuous values, so that reading
 * one would spoil the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fsvr/linalg/FSvrLapack.h"

using namespace ORV;
using cx = std::complex<double>;

namespace {

// Owning wrappers for the test's matrices.
template <class T, class Mat>
struct Owned {
    // Must stay declared before m: members are initialized in declaration order, and m takes its
    // pointer from this vector.
    std::vector<T> v;
    Mat m;
    // An empty value list gives r x c zeros. A list that isn't empty must hold exactly r * c
    // values in row order, because its length is not checked.
    Owned(int r, int c, std::vector<T> values = {})
        : v(values.empty() ? std::vector<T>(static_cast<std::size_t>(r) * c) : std::move(values)),
          m{r, c, v.data()}
    {
    }
    // The copy's header has to point at the copy's own vector. A memberwise copy would keep the
    // source's pointer, and inverting the copy in place would then overwrite the source.
    Owned(const Owned& o) : v(o.v), m{o.m.rows, o.m.cols, v.data()} {}
    Owned& operator=(const Owned&) = delete;
    // Storage is row by row: in a 2 x 3 matrix, element (1, 2) is v[1 * 3 + 2], the last of the
    // six.
    T at(int i, int j) const { return v[static_cast<std::size_t>(i) * m.cols + j]; }
};
using Real = Owned<double, FSvrMatrix>;
using Cplx = Owned<cx, cxMatrix>;

template <class M>
M Product(const M& a, const M& b)
{
    M p(a.m.rows, b.m.cols);
    for (int i = 0; i < a.m.rows; ++i)
        for (int j = 0; j < b.m.cols; ++j) {
            // Takes the element type from at(), so one body serves both double and complex sums.
            decltype(p.at(0, 0)) s = 0.0;
            for (int k = 0; k < a.m.cols; ++k) s += a.at(i, k) * b.at(k, j);
            p.v[i * b.m.cols + j] = s;
        }
    return p;
}

// The tolerance is absolute and applies to each element separately. std::abs gives the modulus for
// complex values, so an imaginary remainder counts as well.
template <class M>
void ExpectIdentity(const M& p, double tol, const std::string& what)
{
    for (int i = 0; i < p.m.rows; ++i)
        for (int j = 0; j < p.m.cols; ++j)
            EXPECT_NEAR(std::abs(p.at(i, j) - (i == j ? 1.0 : 0.0)), 0.0, tol)
                << what << " (" << i << "," << j << ")";
}

}  // namespace

TEST(FsvrRealSymInverse, FillsBothTrianglesFromTheLowerOne)
{
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
    };
    const Case cases[] = {
        {"1x1", 1, {4.0}},
        {"capacitance-like 2x2", 2, {1.2, -0.3, -0.3, 1.2}},
        {"indefinite 3x3", 3, {1, 2, 3, 2, -1, 0.5, 3, 0.5, 2}},
    };
    for (const Case& c : cases) {
        // Stays untouched as the reference, while work is overwritten by its inverse.
        Real full(c.n, c.n, c.a);
        Real work(c.n, c.n, c.a);
        for (int i = 0; i < c.n; ++i)
            for (int j = i + 1; j < c.n; ++j) work.v[i * c.n + j] = 999.0;  // never read
        ASSERT_EQ(fsvrRealSymInverse(work.m), 0) << c.name;
        // The product uses every element of work, so a 999 left in the upper triangle would show
        // up here just as one read during the inversion would.
        ExpectIdentity(Product(full, work), 1e-13, c.name);
    }
    Real one(1, 1, {4.0});
    ASSERT_EQ(fsvrRealSymInverse(one.m), 0);
    // Exact comparison is possible because 1/4 has an exact binary representation.
    EXPECT_EQ(one.v[0], 0.25);
}

TEST(FsvrRealSymInverse, SingularAndInvalidMatricesAreReportedNotFatal)
{
    // The determinant is 1 * 1 - 1 * 1 = 0. The positive code keeps this outcome apart from
    // refused arguments.
    Real singular(2, 2, {1, 1, 1, 1});
    EXPECT_GT(fsvrRealSymInverse(singular.m), 0);
    Real zeroRow(2, 2, {1, 0, 0, 0});  // a conductor without nodes gives such a row
    EXPECT_GT(fsvrRealSymInverse(zeroRow.m), 0);

    Real ok(2, 2, {2, 0, 0, 2});
    struct Case {
        const char* name;
        FSvrMatrix m;
    };
    // Row-major index 2 is element (1, 0), which lies in the lower triangle, the one the routine
    // reads.
    double nanLower[4] = {1, 0, std::numeric_limits<double>::quiet_NaN(), 1};
    // Apart from the null case the pointers are valid, so each refusal must come from the order,
    // the shape or the NaN.
    const Case cases[] = {
        {"order 0", {0, 0, ok.v.data()}},
        {"negative order", {-2, -2, ok.v.data()}},
        {"not square", {2, 1, ok.v.data()}},
        {"no elements", {2, 2, nullptr}},
        {"NaN in the lower triangle", {2, 2, nanLower}},
    };
    // Iterates by value, which gives the call a modifiable header while the table stays const.
    for (Case c : cases) EXPECT_EQ(fsvrRealSymInverse(c.m), FSVR_LA_BADARG) << c.name;
}

TEST(FsvrSymInverse, ComplexSymmetricWithAndWithoutMirror)
{
    const std::vector<cx> a = {2.0, cx(1, 1), cx(1, 1), 3.0};
    // The determinant is 2 * 3 - (1+i)^2 = 6 - 2i. The first element is therefore 3 / (6 - 2i) = 3
    // * (6 + 2i) / 40 = 0.45 + 0.15i. No conjugation is involved: the matrix is symmetric, not
    // Hermitian.
    const std::vector<cx> inv = {cx(0.45, 0.15), cx(-0.1, -0.2), cx(-0.1, -0.2), cx(0.3, 0.1)};
    Cplx mirrored(2, 2, a);
    ASSERT_EQ(fsvrSymInverse(mirrored.m, true), 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(mirrored.v[k] - inv[k]), 0.0, 1e-15) << k;

    Cplx lower(2, 2, a);
    lower.v[1] = cx(77, 77);  // upper element: neither read nor written without the mirror
    ASSERT_EQ(fsvrSymInverse(lower.m, false), 0);
    EXPECT_EQ(lower.v[1], cx(77, 77));
    // Indices 0, 2 and 3 are the diagonal and the lower element, the ones written without the
    // mirror.
    for (int k : {0, 2, 3}) EXPECT_NEAR(std::abs(lower.v[k] - inv[k]), 0.0, 1e-15) << k;

    Cplx one(1, 1, {cx(0, 2)});  // order 1: the inversion's work array must still hold 2n
    ASSERT_EQ(fsvrSymInverse(one.m, true), 0);
    EXPECT_NEAR(std::abs(one.v[0] - cx(0, -0.5)), 0.0, 1e-16);

    Cplx singular(2, 2, {1.0, 1.0, 1.0, 1.0});
    EXPECT_GT(fsvrSymInverse(singular.m, true), 0);
    EXPECT_EQ(singular.v[1], cx(1.0));  // no mirror after a failure
    cxMatrix empty{0, 0, one.v.data()};
    EXPECT_EQ(fsvrSymInverse(empty, true), FSVR_LA_BADARG);
}

TEST(FsvrGenInverse, GeneralComplexMatrices)
{
    // A fixed seed repeats the same matrices on every run, so a failure can be reproduced.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {1, 2, 5}) {
        Cplx a(n, n);
        for (cx& z : a.v) z = cx(u(gen), u(gen));
        // Moves the real parts of the diagonal from [-1, 1] to [2, 4], which keeps the diagonal
        // clear of zero.
        for (int i = 0; i < n; ++i) a.v[i * n + i] += cx(3, 0);
        // Inverts a copy, since the product below still needs the original a.
        Cplx inv = a;
        ASSERT_EQ(fsvrGenInverse(inv.m), 0) << n;
        ExpectIdentity(Product(a, inv), 1e-13, "general " + std::to_string(n));
    }
    // Not symmetric: a wrong orientation would give the transpose of the inverse.
    Cplx a(2, 2, {1.0, 2.0, 0.0, 1.0});
    ASSERT_EQ(fsvrGenInverse(a.m), 0);
    // The transpose would hold -2 at index 2 instead of index 1.
    EXPECT_EQ(a.v, (std::vector<cx>{1.0, -2.0, 0.0, 1.0}));
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
    Cplx singular(2, 2, {1.0, 2.0, 2.0, 4.0});
    EXPECT_GT(fsvrGenInverse(singular.m), 0);
}

TEST(FsvrEigen, DiagonalGeneralAndOrderOne)
{
    Cplx d(3, 3, {cx(2, 0), 0.0, 0.0, 0.0, cx(-1, 1), 0.0, 0.0, 0.0, cx(5, 0)});
    Cplx w(3, 3), v(3, 3);
    ASSERT_EQ(fsvrEigen(d.m, w.m, v.m), 0);
    // The solver may return the eigenvalues in a different order, so each column is matched to its
    // diagonal entry through the axis found below.
    const cx diag[3] = {cx(2, 0), cx(-1, 1), cx(5, 0)};
    for (int k = 0; k < 3; ++k) {
        // Column k is a unit vector along the axis of its eigenvalue.
        int axis = -1;
        // In a unit vector along an axis just one component exceeds 0.5 in modulus. The modulus
        // also ignores the free complex phase of an eigenvector.
        for (int i = 0; i < 3; ++i)
            if (std::abs(v.at(i, k)) > 0.5) axis = i;
        ASSERT_GE(axis, 0);
        EXPECT_NEAR(std::abs(v.at(axis, k)), 1.0, 1e-15);
        EXPECT_NEAR(std::abs(w.at(k, k) - diag[axis]), 0.0, 1e-15);
    }

    const std::vector<cx> g = {cx(1, 1), 2.0, cx(0, -1), cx(3, 0.5)};
    Cplx a(2, 2, g), w2(2, 2), v2(2, 2);
    ASSERT_EQ(fsvrEigen(a.m, w2.m, v2.m), 0);
    // Rebuilt from g, so the residual doesn't depend on what the solver leaves in a.
    Cplx orig(2, 2, g);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 2; ++i) {
            // Row i of A times column k of the vectors. It must equal eigenvalue k times component
            // i.
            cx av = orig.at(i, 0) * v2.at(0, k) + orig.at(i, 1) * v2.at(1, k);
            EXPECT_NEAR(std::abs(av - w2.at(k, k) * v2.at(i, k)), 0.0, 1e-13);
        }
    // The eigenvalues come back as a full matrix with zeros off the diagonal, not as a list.
    EXPECT_EQ(w2.at(0, 1), cx(0.0));

    Cplx one(1, 1, {cx(3, -2)}), w1(1, 1), v1(1, 1);  // order 1 needs LWORK >= 2
    ASSERT_EQ(fsvrEigen(one.m, w1.m, v1.m), 0);
    EXPECT_NEAR(std::abs(w1.v[0] - cx(3, -2)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(v1.v[0]), 1.0, 1e-15);

    Cplx small(2, 2);
    // A 2 x 2 eigenvalue matrix can't serve an input of order 3. The next call has fitting sizes
    // but names its input as an output, which is refused too.
    EXPECT_EQ(fsvrEigen(d.m, small.m, v.m), FSVR_LA_BADARG);
    EXPECT_EQ(fsvrEigen(d.m, d.m, v.m), FSVR_LA_BADARG);
}

TEST(FsvrMultiply, ProductsMatchTheDirectSum)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-2, 2);
    Cplx a(2, 3), b(3, 4);
    for (cx& z : a.v) z = cx(u(gen), u(gen));
    for (cx& z : b.v) z = cx(u(gen), u(gen));
    Cplx p(2, 4);
    ASSERT_EQ(fsvrMultiply(a.m, b.m, p.m), 0);
    Cplx want = Product(a, b);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(std::abs(p.v[k] - want.v[k]), 0.0, 1e-14) << k;

    Cplx s(3, 3);
    // The chained assignment writes one random value to both (i, j) and (j, i), unconjugated, so s
    // is complex symmetric.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) s.v[i * 3 + j] = s.v[j * 3 + i] = cx(u(gen), u(gen));
    Cplx sLower = s;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) sLower.v[i * 3 + j] = cx(1e6, 1e6);  // not read
    Cplx ps(3, 4);
    ASSERT_EQ(fsvrSymMultiply(sLower.m, b.m, ps.m), 0);
    // The expected product uses the full s. It matches only if the routine took the upper half
    // from the lower one.
    Cplx wantS = Product(s, b);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(std::abs(ps.v[k] - wantS.v[k]), 0.0, 1e-13) << k;

    struct Bad {
        const char* name;
        int32_t result;
    };
    Cplx wrong(3, 4);
    // The calls run while this table is being initialized and the loop below only compares codes.
    // The sizes in order: 4 columns against 2 rows; a 2 x 4 product into 3 x 4; fitting 3 x 3
    // sizes with a shared matrix; a 2 x 3 operand where a square one is needed.
    const Bad bad[] = {
        {"inner sizes differ", fsvrMultiply(b.m, a.m, wrong.m)},
        {"result shape", fsvrMultiply(a.m, b.m, wrong.m)},
        {"result is an operand", fsvrMultiply(s.m, s.m, s.m)},
        {"symmetric operand not square", fsvrSymMultiply(a.m, b.m, p.m)},
    };
    for (const Bad& c : bad) EXPECT_EQ(c.result, FSVR_LA_BADARG) << c.name;
}

TEST(FsvrRealMultiply, AlphaAndBetaAccumulate)
{
    Real a(2, 3, {1, 2, 3, 4, 5, 6});
    Real b(3, 2, {7, 8, 9, 10, 11, 12});
    Real p(2, 2, {1, 1, 1, 1});
    ASSERT_EQ(fsvrRealMultiply(a.m, b.m, p.m, 1.0, 1.0), 0);
    // The plain product is {58, 64, 139, 154}. With beta 1 the ones already in p are added to it.
    EXPECT_EQ(p.v, (std::vector<double>{59, 65, 140, 155}));
    ASSERT_EQ(fsvrRealMultiply(a.m, b.m, p.m, 0.5, 0.0), 0);
    // Half the plain product: 58 * 0.5 = 29. Beta 0 drops the 59 left by the previous call.
    EXPECT_EQ(p.v, (std::vector<double>{29, 32, 69.5, 77}));
    Real wrong(3, 3);
    EXPECT_EQ(fsvrRealMultiply(a.m, b.m, wrong.m, 1.0, 0.0), FSVR_LA_BADARG);
}

TEST(FsvrMatrix, NewMatricesAreZeroFilledAndTransposeIsInPlace)
{
    FSvrMatrix* m = fsvrNewMatrix(3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 3);
    EXPECT_EQ(m->cols, 2);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m->elem[k], 0.0);
    fsvrFreeMatrix(m);
    EXPECT_EQ(fsvrNewMatrix(0, 2), nullptr);

    Cplx t(2, 2, {1.0, 2.0, 3.0, 4.0});
    fsvrTranspose(t.m);
    // Row-major indices 1 and 2 trade places, and the diagonal stays.
    EXPECT_EQ(t.v, (std::vector<cx>{1.0, 3.0, 2.0, 4.0}));
    Cplx rect(1, 2, {1.0, 2.0});
    fsvrTranspose(rect.m);
    EXPECT_EQ(rect.v, (std::vector<cx>{1.0, 2.0}));
}

TEST(FsvrMatrix, ExhaustedMemoryIsAReturnedFailure)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test is nested because a preprocessor without __has_feature couldn't parse its call
// in a combined condition.
#define ORV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORV_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator stops the process on huge requests";
#else
    testing::internal::CaptureStdout();
    // 2^30 * 2^30 is 2^60 elements: 2^63 bytes of double, and 2^64 bytes of complex, which no
    // longer fits a 64-bit size. Both calls must return null and print their message once.
    FSvrMatrix* m = fsvrNewMatrix(1 << 30, 1 << 30);
    cxMatrix* c = cxMatNew(1 << 30, 1 << 30);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(out, "\nERROR: ORV Solve API: Cannot allocate memory\n"
                   "\nERROR: ORV Solve API: Cannot allocate memory\n");
#endif
}
