// Whether samples are finite numbers, judged by their exponent bits (all ones in an infinity and a
// NaN): an integer OR that a pass over a block takes along, so that a check costs no pass of its
// own where a block is read or written anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// A pass over samples: a check, a copy, or a subtraction in place.
enum EFinitePass { FINITE_CHECK, FINITE_COPY, FINITE_SUBTRACT };

// The pass one sample at a time, from sample from on.
template <EFinitePass op>
inline void gFinitePassScalar(const double* src, double* dst, std::size_t from, std::size_t n,
                              double value, TFiniteBits& bits)
{
    for (std::size_t i = from; i < n; ++i) {
        double a = src[i];
        if constexpr (op == FINITE_SUBTRACT)
            a -= value;
        if constexpr (op != FINITE_CHECK)
            dst[i] = a;
        bits.Add(a);
    }
}

// The pass with the vectors of x86-64's baseline (SSE2), the samples behind the last pair of
// vectors one at a time: what it writes is what the scalar operations give, bit for bit.
template <EFinitePass op>
inline void gFinitePassSse2(const double* src, double* dst, std::size_t n, double value,
                            TFiniteBits& bits)
{
    std::size_t i = 0;
#if defined(__x86_64__)
    const __m128i mask = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT));
    const __m128i one = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m128d v = _mm_set1_pd(value);
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128d a = _mm_loadu_pd(src + i);
        __m128d b = _mm_loadu_pd(src + i + 2);
        if constexpr (op == FINITE_SUBTRACT) {
            a = _mm_sub_pd(a, v);
            b = _mm_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm_storeu_pd(dst + i, a);
            _mm_storeu_pd(dst + i + 2, b);
        }
        acc0 = _mm_or_si128(acc0, _mm_add_epi64(_mm_and_si128(_mm_castpd_si128(a), mask), one));
        acc1 = _mm_or_si128(acc1, _mm_add_epi64(_mm_and_si128(_mm_castpd_si128(b), mask), one));
    }
    if (_mm_movemask_pd(_mm_castsi128_pd(_mm_or_si128(acc0, acc1))) != 0)
        bits.AddShifted(TFiniteBits::TOP);
#endif
    gFinitePassScalar<op>(src, dst, i, n, value, bits);
}

// x[i] -= value for i < n, the results taken into bits: for the short runs of a pass that goes
// sample by sample (the DFE's).
inline void gSubtractAdding(double* x, std::size_t n, double value, TFiniteBits& bits)
{
    gFinitePassSse2<FINITE_SUBTRACT>(x, x, n, value, bits);
}

// True when each of x[0..n-1] is a finite number.
bool gAllFinite(const double* x, std::size_t n);
// dst[i] = src[i] for i < n (the two do not overlap); true when each is a finite number.
bool gCopyFinite(const double* src, double* dst, std::size_t n);
// x[i] -= value for i < n; true when each result is a finite number.
bool gSubtractFinite(double* x, std::size_t n, double value);

// The vector instructions of the passes: the widest this machine runs (FINITE_ISA_GENERIC off
// x86-64), and, for tests, a pass with any of those it runs (FINITE_SUBTRACT writes dst = src - value).
enum EFiniteIsa { FINITE_ISA_GENERIC, FINITE_ISA_SSE2, FINITE_ISA_AVX2, FINITE_ISA_AVX512 };
EFiniteIsa gFiniteIsa();
bool gFinitePass(EFiniteIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
                 double value);

}  // namespace ORV
