// Whether samples are finite numbers, judged by their exponent bits (all ones in an infinity and a
// NaN): an integer OR that a pass over a block takes along, so that a check costs no pass of its
// own where a block is read or written anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/VectorIsa.h"

namespace ORV {

class TFiniteBits {
public:
    void Add(double x)
    {
        uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        // An exponent of all ones carries into the top bit; every other one stays below it.
        mBits |= (u & EXPONENT) + EXPONENT_ONE;
    }
    void Add(const TFiniteBits& other) { mBits |= other.mBits; }
    // Bits as Add makes them (TOP for a non-finite sample), ORed together.
    void AddShifted(uint64_t bits) { mBits |= bits; }
    // Every sample added was finite.
    bool AllFinite() const { return (mBits >> 63) == 0; }

    static constexpr uint64_t EXPONENT = 0x7ff0000000000000ULL;
    static constexpr uint64_t EXPONENT_ONE = 0x0010000000000000ULL;
    static constexpr uint64_t TOP = 0x8000000000000000ULL;

private:
    uint64_t mBits = 0;
};

// A pass over samples: a check, a copy, a subtraction in place, or one that stops at the first
// sample given that is not a finite number.
enum EFinitePass { FINITE_CHECK, FINITE_COPY, FINITE_SUBTRACT, FINITE_SUBTRACT_UP_TO };

// True when each of x[0..n-1] is a finite number.
bool gAllFinite(const double* x, std::size_t n);
// The first of x[0..n-1] that is not a finite number, or -1.
long gFirstNonFinite(const double* x, std::size_t n);
// dst[i] = src[i] for i < n (the two do not overlap); true when each is a finite number.
bool gCopyFinite(const double* src, double* dst, std::size_t n);
// x[i] -= value for i < n; true when each result is a finite number.
bool gSubtractFinite(double* x, std::size_t n, double value);
// x[i] -= value for the samples before the first that is not a finite number, which is
// returned (-1: none), itself and those after left as they are; wroteFinite when each result
// written is a finite number.
long gSubtractUpToNonFinite(double* x, std::size_t n, double value, bool& wroteFinite);

// x[i] -= values[k] for ends[k-1] <= i < ends[k] (ends[-1] being from), k < count: a pass for
// the pieces of a block that each take their own value off. With stopAtNonFinite it stops at
// the first sample given that is not a finite number, returned as gSubtractUpToNonFinite does.
long gSubtractPieces(double* x, std::size_t from, const std::size_t* ends, const double* values,
                     std::size_t count, bool stopAtNonFinite, bool& wroteFinite);

// The passes above use the widest vectors gVectorIsa names; for tests, a pass with any set the
// machine runs, over samples [0, n) or over pieces as gSubtractPieces takes them (the
// subtractions write dst = src - value; stop gets where FINITE_SUBTRACT_UP_TO stopped, else -1).
bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
                 double value, long* stop = nullptr);
bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst,
                 std::size_t from, const std::size_t* ends, const double* values,
                 std::size_t count, long* stop);

}  // namespace ORV
