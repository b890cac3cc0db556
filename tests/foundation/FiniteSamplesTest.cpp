// The finite-sample passes with every instruction set the machine runs: any block length (the
// vector widths, pairs of vectors and the samples behind them), each kind of non-finite value at
// each position, and the extremes of the finite ones, against std::isfinite and the scalar
// operations.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/FiniteSamples.h"

namespace ORV {
namespace {

double fromBits(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<EVectorIsa> isasRun()
{
    std::vector<EVectorIsa> isas = {VECTOR_ISA_GENERIC};
    for (int isa = VECTOR_ISA_SSE2; isa <= gVectorIsa(); ++isa)
        isas.push_back(EVectorIsa(isa));
    return isas;
}

// The pass with isa over x against the scalar form: its result and, for a copy or a
// subtraction, the samples written, bit for bit (FINITE_SUBTRACT_UP_TO: those before the first
// sample given that is not finite, where it stops, the others left as they were).
void expectPass(EVectorIsa isa, EFinitePass op, const std::vector<double>& x, double value)
{
    const bool subtracts = op == FINITE_SUBTRACT || op == FINITE_SUBTRACT_UP_TO;
    std::vector<double> want = x;
    bool finite = true;
    long wantStop = -1;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (op == FINITE_SUBTRACT_UP_TO && !std::isfinite(want[i])) {
            wantStop = long(i);
            break;
        }
        if (subtracts)
            want[i] -= value;
        finite = finite && std::isfinite(want[i]);
    }
    std::vector<double> out(x.size(), 7.0);
    if (subtracts)
        out = x;
    const double* src = subtracts ? out.data() : x.data();
    long stop = -2;
    EXPECT_EQ(gFinitePass(isa, op, src, out.data(), x.size(), value, &stop), finite);
    EXPECT_EQ(stop, wantStop);
    if (op != FINITE_CHECK)
        EXPECT_TRUE(sameBits(out, want));
}

TEST(FiniteSamples, EveryNonFiniteValueAtEveryPositionIsFound)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> bad = {
        inf, -inf, std::nan(""), -std::nan(""),
        fromBits(0x7ff0000000000001ULL),  // a signalling NaN
        fromBits(0xffffffffffffffffULL),  // a NaN of every bit
    };
    for (EVectorIsa isa : isasRun()) {
        SCOPED_TRACE(isa);
        for (EFinitePass op :
             {FINITE_CHECK, FINITE_COPY, FINITE_SUBTRACT, FINITE_SUBTRACT_UP_TO}) {
            SCOPED_TRACE(op);
            for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 65, 100}) {
                std::vector<double> x(n);
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = (i % 3 == 0 ? -1.0 : 1.0) * (0.25 + double(i));
                expectPass(isa, op, x, 0.5);
                for (std::size_t at = 0; at < n; ++at)
                    for (double b : bad) {
                        std::vector<double> y = x;
                        y[at] = b;
                        expectPass(isa, op, y, 0.5);
                    }
            }
        }
    }
}

TEST(FiniteSamples, ExtremeFiniteValuesPassAndOverflowingSubtractionsFail)
{
    const std::vector<double> extremes = {
        DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(), 0.0, -0.0, fromBits(0x7fefffffffffffffULL),
        1.0, -1e300};
    std::vector<double> x;
    for (int k = 0; k < 5; ++k)
        x.insert(x.end(), extremes.begin(), extremes.end());
    for (EVectorIsa isa : isasRun()) {
        SCOPED_TRACE(isa);
        for (EFinitePass op :
             {FINITE_CHECK, FINITE_COPY, FINITE_SUBTRACT, FINITE_SUBTRACT_UP_TO})
            expectPass(isa, op, x, 0.0);
        // -DBL_MAX - DBL_MAX overflows, whichever sample of the block it is.
        expectPass(isa, FINITE_SUBTRACT, x, DBL_MAX);
        for (std::size_t at = 0; at < 40; ++at) {
            std::vector<double> y(40, 1.0);
            y[at] = -DBL_MAX;
            for (EFinitePass op : {FINITE_SUBTRACT, FINITE_SUBTRACT_UP_TO}) {
                expectPass(isa, op, y, DBL_MAX / 2.0);
                expectPass(isa, op, y, DBL_MAX / 1e10);
            }
        }
    }
}

TEST(FiniteSamples, TheDefaultPassesAreThoseOfTheWidestSet)
{
    std::vector<double> x(100, 1.5), out(100, 0.0);
    x[77] = std::nan("");
    EXPECT_FALSE(gAllFinite(x.data(), x.size()));
    EXPECT_TRUE(gAllFinite(x.data(), 77));
    EXPECT_FALSE(gCopyFinite(x.data(), out.data(), x.size()));
    EXPECT_TRUE(std::isnan(out[77]));
    EXPECT_EQ(out[99], 1.5);
    std::vector<double> y = x;
    bool wroteFinite = false;
    EXPECT_EQ(gSubtractUpToNonFinite(y.data(), y.size(), 1.0, wroteFinite), 77);
    EXPECT_TRUE(wroteFinite);
    EXPECT_EQ(y[76], 0.5);
    EXPECT_EQ(y[78], 1.5);
    EXPECT_EQ(gFirstNonFinite(x.data(), x.size()), 77);
    EXPECT_EQ(gFirstNonFinite(x.data(), 77), -1);
    EXPECT_FALSE(gSubtractFinite(x.data(), x.size(), 1.0));
    EXPECT_EQ(x[99], 0.5);
    TFiniteBits bits;
    bits.Add(DBL_MAX);
    EXPECT_TRUE(bits.AllFinite());
    bits.Add(-std::numeric_limits<double>::infinity());
    EXPECT_FALSE(bits.AllFinite());
}

}  // namespace
}  // namespace ORV
