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
        // -DBL_MAX - DBL_MAX overflows, whichever sample of the block it is; values about
        // 2^1023, where the subtraction stops trusting the magnitudes, and values that are not
        // finite.
        const double below = std::nextafter(0x1p1023, 0.0);
        std::vector<double> near = x;
        near.insert(near.end(), {below, -below, 0x1p1023, -0x1p1023, below / 2.0});
        // Whole vectors of samples just below 2^1023, which overflow less a value as large.
        std::vector<double> high(40);
        for (std::size_t i = 0; i < high.size(); ++i)
            high[i] = std::vector<double>{below, -below, below / 2.0, -1.0}[i % 4];
        for (double value : {DBL_MAX, DBL_MAX / 2.0, 0x1p1023, below, -below, 1.0,
                             std::numeric_limits<double>::infinity(), std::nan("")})
            for (EFinitePass op : {FINITE_SUBTRACT, FINITE_SUBTRACT_UP_TO}) {
                expectPass(isa, op, near, value);
                expectPass(isa, op, high, value);
            }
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

TEST(FiniteSamples, EachPieceTakesItsOwnValueAndTheFirstNonFiniteOneStops)
{
    // Pieces of 0 to 40 samples (a bit of the DFE's at up to 40 samples a bit) from sample 3 on,
    // with a value of their own; one sample given that is not finite anywhere, or none.
    std::vector<std::size_t> ends;
    std::vector<double> values;
    std::size_t end = 3;
    for (std::size_t k = 0; k < 24; ++k) {
        end += (k * 7) % 41;
        ends.push_back(end);
        values.push_back(0.125 * double(k) - 1.0);
    }
    const std::size_t n = end + 5;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (i % 3 == 0 ? -1.0 : 1.0) * (0.25 + double(i));
    std::vector<long> bad = {-1, 3, 4, long(n) / 2, long(end) - 1};
    for (EVectorIsa isa : isasRun()) {
        SCOPED_TRACE(isa);
        for (long at : bad)
            for (bool stops : {false, true}) {
                SCOPED_TRACE(at);
                std::vector<double> given = x;
                if (at >= 0)
                    given[std::size_t(at)] = std::numeric_limits<double>::infinity();
                std::vector<double> want = given;
                long wantStop = -1;
                bool wantFinite = true;
                std::size_t i = 3;
                for (std::size_t k = 0; k < ends.size() && wantStop < 0; ++k)
                    for (; i < ends[k]; ++i) {
                        if (stops && !std::isfinite(want[i])) {
                            wantStop = long(i);
                            break;
                        }
                        want[i] -= values[k];
                        wantFinite = wantFinite && std::isfinite(want[i]);
                    }
                std::vector<double> out = given;
                long stop = -2;
                const EFinitePass op = stops ? FINITE_SUBTRACT_UP_TO : FINITE_SUBTRACT;
                EXPECT_EQ(gFinitePass(isa, op, out.data(), out.data(), 3, ends.data(),
                                      values.data(), ends.size(), &stop),
                          wantFinite);
                EXPECT_EQ(stop, wantStop);
                EXPECT_TRUE(sameBits(out, want));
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
