// The eigen-solver wrapper: job codes, arguments LAPACK would refuse, a known spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

#include "fsvr/linalg/ZgeevEasy.h"

using namespace ORV;
using cd = std::complex<double>;

// Each expected code is minus the position of the offending argument in LAPACK's zgeev argument
// list, for example -5 for LDA and -10 for LDVR.
TEST(ZgeevEasy, RefusesWhatLapackWouldStopTheProcessFor)
{
    std::vector<cd> a(4, cd(1, 0)), w(2), v(4);
    struct Case {
        const char* name;
        int32_t left, right, n, lda, ldvr;
        int32_t expected;
    };
    const Case cases[] = {
        {"unknown left job", 200, ZGEEV_NO_VECTORS, 2, 2, 2, -1},
        {"unknown right job", ZGEEV_NO_VECTORS, 7, 2, 2, 2, -2},
        {"order 0", ZGEEV_NO_VECTORS, ZGEEV_NO_VECTORS, 0, 1, 1, -3},
        {"leading dimension too small", ZGEEV_NO_VECTORS, ZGEEV_VECTORS, 2, 1, 2, -5},
        {"vector dimension too small", ZGEEV_NO_VECTORS, ZGEEV_VECTORS, 2, 2, 1, -10},
    };
    // No case asks for left vectors, hence the null pointer with leading dimension 1.
    for (const Case& c : cases)
        EXPECT_EQ(zgeevEasy(c.left, c.right, c.n, a.data(), c.lda, w.data(), nullptr, 1, v.data(),
                            c.ldvr),
                  c.expected)
            << c.name;
}

TEST(ZgeevEasy, EigenvaluesAndVectorsOfATriangularMatrix)
{
    // Column-major [[2, 1], [0, 3j]]: eigenvalues 2 and 3j.
    std::vector<cd> a = {cd(2, 0), cd(0, 0), cd(1, 0), cd(0, 3)};
    // zgeev overwrites its input matrix, so the residual needs a copy.
    const std::vector<cd> orig = a;
    std::vector<cd> w(2), vr(4);
    ASSERT_EQ(zgeevEasy(ZGEEV_NO_VECTORS, ZGEEV_VECTORS, 2, a.data(), 2, w.data(), nullptr, 1,
                        vr.data(), 2),
              0);
    for (int k = 0; k < 2; ++k) {
        // A v = w v for column k.
        for (int r = 0; r < 2; ++r) {
            // Column-major: orig[r] is element (r, 0), orig[2 + r] is (r, 1), and eigenvector k
            // starts at vr[2 * k].
            const cd av = orig[r] * vr[2 * k] + orig[2 + r] * vr[2 * k + 1];
            EXPECT_NEAR(std::abs(av - w[k] * vr[2 * k + r]), 0.0, 1e-12);
        }
    }
    // LAPACK promises no order of eigenvalues, so the real parts are sorted before comparing: 0
    // from 3j, then 2. The imaginary parts are covered by the residual above.
    std::vector<double> re = {w[0].real(), w[1].real()};
    std::sort(re.begin(), re.end());
    EXPECT_NEAR(re[0], 0.0, 1e-12);
    EXPECT_NEAR(re[1], 2.0, 1e-12);
}
