/*
 * Checks complex arithmetic, in-place matrix inversion and a small matrix type against values
 * worked out by hand or by the standard library. The inversion takes an array of row pointers,
 * which Rows lays over one contiguous copy, leaving the original for comparison. The scalar
 * functions store their result through a pointer and also return a pointer to it, so calls can be
 * dereferenced on the spot. The exponent clamp is a setting shared by later calls, so the test
 * that turns it on turns it off again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fsvr/core/FSvrComplex.h"

using namespace ORV;
using cx = std::complex<double>;

namespace {

// Row pointers over a dense copy.
struct Rows {
    std::vector<cx> data;
    std::vector<cx*> rows;
    // data gets its full n * n size before the loop, because rows keeps addresses into it that a
    // later growth would leave dangling. The input must be square, as m.size() serves for both
    // dimensions.
    explicit Rows(const std::vector<std::vector<cx>>& m) : data(m.size() * m.size())
    {
        const std::size_t n = m.size();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) data[i * n + j] = m[i][j];
            rows.push_back(&data[i * n]);
        }
    }
    cx at(std::size_t i, std::size_t j) const { return data[i * rows.size() + j]; }
};

// Compares the two parts separately with an absolute tolerance, so a wrong sign in one part cannot
// hide in the magnitude.
void ExpectNear(cx got, cx want, double tol, const std::string& what)
{
    EXPECT_NEAR(got.real(), want.real(), tol) << what;
    EXPECT_NEAR(got.imag(), want.imag(), tol) << what;
}

}  // namespace

TEST(FsvrComplexInverse, SmallMatricesWithKnownInverses)
{
    struct Case {
        const char* name;
        std::vector<std::vector<cx>> a, inverse;
    };
    // For the symmetric case the determinant is 2 * 3 - (1+j)^2 = 6 - 2j, so the first element is
    // 3 / (6-2j) = 0.45 + 0.15j and the off-diagonal one is -(1+j) / (6-2j) = -0.1 - 0.2j.
    const Case cases[] = {
        {"1x1", {{2.0}}, {{0.5}}},
        {"symmetric 2x2",
         {{2.0, cx(1, 1)}, {cx(1, 1), 3.0}},
         {{cx(0.45, 0.15), cx(-0.1, -0.2)}, {cx(-0.1, -0.2), cx(0.3, 0.1)}}},
        {"diagonal", {{cx(0, 2), 0.0}, {0.0, cx(4, 0)}}, {{cx(0, -0.5), 0.0}, {0.0, 0.25}}},
    };
    for (const Case& c : cases) {
        Rows r(c.a);
        ASSERT_EQ(fsvrComplexInverse(r.rows.data(), static_cast<int32_t>(c.a.size())), 0) << c.name;
        for (std::size_t i = 0; i < c.a.size(); ++i)
            for (std::size_t j = 0; j < c.a.size(); ++j)
                ExpectNear(r.at(i, j), c.inverse[i][j], 1e-15, c.name);
    }
}

TEST(FsvrComplexInverse, ProductWithTheOriginalIsTheIdentity)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int n = 12;
    std::vector<std::vector<cx>> a(n, std::vector<cx>(n));
    // Adding 24 + 12j makes each diagonal element at least about 25.4 in magnitude, while the
    // eleven others in its row sum to at most about 15.6. Such a dominant diagonal keeps
    // elimination without pivoting away from a zero pivot.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = cx(u(gen), u(gen)) + (i == j ? cx(2.0 * n, n) : 0.0);
    Rows r(a);
    ASSERT_EQ(fsvrComplexInverse(r.rows.data(), n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cx s = 0.0;
            // a is still the original, since the inversion overwrote only the copy in r.
            for (int k = 0; k < n; ++k) s += a[i][k] * r.at(k, j);
            ExpectNear(s, i == j ? 1.0 : 0.0, 1e-13, "A inv(A)");
        }
}

TEST(FsvrComplexInverse, AZeroPivotIsReportedNotTurnedIntoNaN)
{
    // Invertible, but elimination without pivoting meets a zero first pivot.
    Rows r({{0.0, 1.0}, {1.0, 0.0}});
    EXPECT_EQ(fsvrComplexInverse(r.rows.data(), 2), -1);
    // Here the first pivot is fine and the second fails: 4 - 2 * 2 / 1 = 0.
    Rows singular({{1.0, 2.0}, {2.0, 4.0}});
    EXPECT_EQ(fsvrComplexInverse(singular.rows.data(), 2), -1);
    // An empty matrix counts as success, and its row pointer may be null.
    EXPECT_EQ(fsvrComplexInverse(nullptr, 0), 0);
}

TEST(FsvrParallelCombine, TwoImpedancesInParallel)
{
    // Uncoupled 2 ohm and 2j ohm: 1 / (1/2 + 1/(2j)) = 1 + j.
    Rows r({{2.0, 0.0}, {0.0, cx(0, 2)}});
    cx z;
    ASSERT_NE(fsvrParallelCombine(&z, r.rows.data(), 2), nullptr);
    ExpectNear(z, cx(1, 1), 1e-15, "parallel");
    // The inversion fails on the zero first pivot, and this function passes that on as a null
    // result.
    Rows bad({{0.0, 1.0}, {1.0, 0.0}});
    EXPECT_EQ(fsvrParallelCombine(&z, bad.rows.data(), 2), nullptr);
}

TEST(FsvrComplexKit, ClosedForms)
{
    struct Case {
        const char* name;
        cx got, want;
    };
    // One target serves the whole table. This works because each entry copies *result into got
    // before the next call overwrites r.
    cx r;
    const double pi = std::acos(-1.0);
    // Worked example for div: (1+2j)(3+4j) / 25 = (-5+10j) / 25 = -0.2 + 0.4j. Of the two square
    // roots the principal one is expected, so -4 gives 2j and -j gives the root with a positive
    // real part.
    const Case cases[] = {
        {"make", *cxMake(&r, 1, -2), cx(1, -2)},
        {"polar", *cxPolar(&r, 2, pi / 2), cx(0, 2)},
        {"conj", *cxConj(&r, cx(3, 4)), cx(3, -4)},
        {"add", *cxAdd(&r, cx(1, 2), cx(3, -5)), cx(4, -3)},
        {"sub", *cxSub(&r, cx(1, 2), cx(3, -5)), cx(-2, 7)},
        {"mul", *cxMul(&r, cx(1, 2), cx(3, -4)), cx(11, 2)},
        {"div", *cxDiv(&r, cx(1, 2), cx(3, -4)), cx(-0.2, 0.4)},
        {"recip", *cxRecip(&r, cx(0, 2)), cx(0, -0.5)},
        {"scale", *cxScale(&r, cx(1, -3), 2.5), cx(2.5, -7.5)},
        {"sqrt 3+4i", *cxSqrt(&r, cx(3, 4)), cx(2, 1)},
        {"sqrt -4", *cxSqrt(&r, cx(-4, 0)), cx(0, 2)},
        {"sqrt -i", *cxSqrt(&r, cx(0, -1)), cx(std::sqrt(0.5), -std::sqrt(0.5))},
        {"exp i pi", *cxExp(&r, cx(0, pi)), cx(-1, 0)},
        {"cosh", *cxCosh(&r, cx(0.5, 0.25)), std::cosh(cx(0.5, 0.25))},
        {"sinh", *cxSinh(&r, cx(0.5, 0.25)), std::sinh(cx(0.5, 0.25))},
        {"coth", *cxCoth(&r, cx(0.5, 0.25)), std::cosh(cx(0.5, 0.25)) / std::sinh(cx(0.5, 0.25))},
        {"csch", *cxCsch(&r, cx(0.5, 0.25)), 1.0 / std::sinh(cx(0.5, 0.25))},
    };
    for (const Case& c : cases) ExpectNear(c.got, c.want, 1e-14, c.name);
}

TEST(FsvrComplexKit, ExponentClampKeepsLargeArgumentsFinite)
{
    cx r;
    EXPECT_EQ(cxSetExpClamp(0), 0);
    EXPECT_TRUE(std::isnan(cxCoth(&r, cx(800, 0))->real()));  // inf / inf
    EXPECT_EQ(cxSetExpClamp(1), 1);
    // With the clamp, cosh and sinh are built from finite exponentials, and their ratio is 1 to
    // within rounding.
    EXPECT_NEAR(cxCoth(&r, cx(800, 0))->real(), 1.0, 1e-15);
    // The clamp limits the real part of the exponent to the range -300 to 300, so 400 yields
    // exp(300).
    EXPECT_DOUBLE_EQ(cxExp(&r, cx(400, 0))->real(), std::exp(300.0));
    EXPECT_DOUBLE_EQ(cxExp(&r, cx(-400, 0))->real(), std::exp(-300.0));
    // Switched off again so that later tests see unclamped results. exp(400) still fits in a
    // double, which lets the next line prove it.
    EXPECT_EQ(cxSetExpClamp(0), 0);
    EXPECT_DOUBLE_EQ(cxExp(&r, cx(400, 0))->real(), std::exp(400.0));
}

TEST(FsvrComplexMatrix, ElementsCopiesAndDiagonal)
{
    cxMatrix* m = cxMatNew(2, 3);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m->elem[i], cx(0.0));
    // Elements are stored row after row: (1, 2) in a matrix of 3 columns is index 1 * 3 + 2 = 5.
    EXPECT_TRUE(cxMatSet(m, 1, 2, cx(5, 6)));
    EXPECT_EQ(m->elem[5], cx(5, 6));
    EXPECT_EQ(cxMatGet(m, 1, 2), cx(5, 6));
    // Indices outside the matrix are refused with false on writing and answered with NaN on
    // reading.
    EXPECT_FALSE(cxMatSet(m, 2, 0, 1.0));
    EXPECT_FALSE(cxMatSet(m, 0, -1, 1.0));
    EXPECT_TRUE(std::isnan(cxMatGet(m, 0, 3).real()));
    cxMatScale(m, 2.0);
    EXPECT_EQ(cxMatGet(m, 1, 2), cx(10, 12));
    EXPECT_EQ(cxMatData(m), m->elem);

    cxMatrix* small = cxMatNew(2, 2);
    EXPECT_EQ(cxMatCopy(m, small), nullptr);  // 4 elements cannot fill 6
    // The target is the first argument, and its element count decides how much is copied; the
    // shapes need not match. Index 3 is (1, 1) in the 2x2 matrix but (1, 0) in the 2x3 one.
    EXPECT_EQ(cxMatCopy(small, m), small);
    EXPECT_EQ(cxMatGet(small, 1, 1), cxMatGet(m, 1, 0));  // the first four in order
    cxMatZero(m);
    EXPECT_EQ(cxMatGet(m, 1, 2), cx(0.0));

    cxMatSet(small, 0, 0, cx(-4, 0));
    cxMatSet(small, 1, 1, cx(3, 4));
    cxMatSet(small, 0, 1, cx(1, 1));
    cxMatSet(small, 1, 0, cx(3, -1));
    cxMatMapDiagonal(small, cxSqrt);
    EXPECT_NEAR(std::abs(cxMatGet(small, 0, 0) - cx(0, 2)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(cxMatGet(small, 1, 1) - cx(2, 1)), 0.0, 1e-15);
    // Both off-diagonal elements become their mean: ((1+j) + (3-j)) / 2 = 2. The mapping before it
    // touched only the diagonal.
    cxMatSymmetrize(small);
    EXPECT_EQ(cxMatGet(small, 0, 1), cx(2, 0));
    EXPECT_EQ(cxMatGet(small, 1, 0), cx(2, 0));
    cxMatFree(small);
    cxMatFree(m);
    EXPECT_EQ(cxMatNew(0, 3), nullptr);
}

TEST(FsvrComplexMatrix, PrintAndWriteFormats)
{
    cxMatrix* m = cxMatNew(1, 2);
    cxMatSet(m, 0, 0, cx(1.5, -2));
    cxMatSet(m, 0, 1, cx(-0.25, 0));
    char* buf = nullptr;
    std::size_t len = 0;
    // buf and len are reliable only after fclose, and the buffer then belongs to the caller, who
    // frees it.
    std::FILE* f = open_memstream(&buf, &len);
    cxMatPrint(f, m, "Z");
    std::fclose(f);
    EXPECT_EQ(std::string(buf, len),
              "Z matrix =\n  +01.50000000e+00-02.00000000e+00j  -02.50000000e-01+00.00000000e+00j  \n\n");
    std::free(buf);

    f = open_memstream(&buf, &len);
    // The result counts elements, not bytes: 2 elements of two doubles make the 32 bytes checked
    // below, real part first.
    EXPECT_EQ(cxMatWrite(f, m), 2u);
    std::fclose(f);
    ASSERT_EQ(len, 32u);
    double raw[4];
    std::memcpy(raw, buf, sizeof raw);
    EXPECT_EQ(raw[0], 1.5);
    EXPECT_EQ(raw[1], -2.0);
    EXPECT_EQ(raw[2], -0.25);
    std::free(buf);
    cxMatFree(m);
}
