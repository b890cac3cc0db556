#include "foundation/FiniteSamples.h"

#include <cmath>

#include "foundation/VectorIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

// How a pass ended: where FINITE_SUBTRACT_UP_TO stopped (-1: it did not), and whether what it
// wrote (FINITE_CHECK: read) holds only finite numbers.
struct TPassEnd {
    long stop;
    bool finite;
};

// The samples of a pass: [from, ends[0]) with values[0] (what the subtractions take off), then
// [ends[0], ends[1]) with values[1], and so on for count pieces.
struct TPieces {
    std::size_t from;
    const std::size_t* ends;
    const double* values;
    std::size_t count;
};

// ORV_UNCHECKED_PASSES (a benchmark's copy of the library) builds the passes without their checks:
// the same loads, arithmetic and stores, to measure what the checks cost.
#ifndef ORV_UNCHECKED_PASSES
#define ORV_UNCHECKED_PASSES 0
#endif
constexpr bool CHECKS = !ORV_UNCHECKED_PASSES;

// Below it in magnitude, a sample less a value gives a finite number.
const double BOUND = 0x1p1023;

constexpr bool Subtracts(EFinitePass op)
{
    return op == FINITE_SUBTRACT || op == FINITE_SUBTRACT_UP_TO;
}

// Samples [i, end) one at a time; FINITE_SUBTRACT_UP_TO returns the first sample given that is
// not a finite number (-1: none).
template <EFinitePass op>
long ScalarPiece(const double* src, double* dst, std::size_t i, std::size_t end, double value,
                 TFiniteBits& bits)
{
    for (; i < end; ++i) {
        double a = src[i];
        if constexpr (CHECKS && op == FINITE_SUBTRACT_UP_TO) {
            TFiniteBits in;
            in.Add(a);
            if (!in.AllFinite())
                return long(i);
        }
        if constexpr (Subtracts(op))
            a -= value;
        if constexpr (op != FINITE_CHECK)
            dst[i] = a;
        if constexpr (CHECKS)
            bits.Add(a);
    }
    return -1;
}

template <EFinitePass op>
TPassEnd ScalarPass(const double* src, double* dst, const TPieces& p)
{
    TFiniteBits bits;
    std::size_t i = p.from;
    for (std::size_t k = 0; k < p.count; ++k) {
        const long stop = ScalarPiece<op>(src, dst, i, p.ends[k], p.values[k], bits);
        if (stop >= 0)
            return {stop, bits.AllFinite()};
        i = p.ends[k];
    }
    return {-1, bits.AllFinite()};
}

#if defined(__x86_64__)

// Each vector pass takes a piece's pairs of vectors with the scalar operations (the subtraction
// rounds as the scalar one does). A check or a copy ORs the exponent bits of the samples into two
// accumulators whose top bits tell. A subtraction looks at the samples given instead: a pair all
// below 2^1023 in magnitude less a value below it gives finite numbers; the pair that is not, and
// the samples behind the last pair, go one at a time (FINITE_SUBTRACT_UP_TO stopping at a sample
// given that is not a finite number).

// The exponent bits of each sample plus one (one = EXPONENT_ONE) carry into the top bit for the
// samples that are not finite, plus two (2 EXPONENT_ONE) for those of 2^1023 and above too.
inline __m128i Bits(__m128d x, __m128i mask, __m128i one)
{
    if constexpr (!CHECKS)
        return _mm_setzero_si128();
    return _mm_add_epi64(_mm_and_si128(_mm_castpd_si128(x), mask), one);
}

__attribute__((target("avx2"))) inline __m256i Bits(__m256d x, __m256i mask, __m256i one)
{
    if constexpr (!CHECKS)
        return _mm256_setzero_si256();
    return _mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(x), mask), one);
}

__attribute__((target("avx512f"))) inline __m512i Bits(__m512d x, __m512i mask, __m512i one)
{
    if constexpr (!CHECKS)
        return _mm512_setzero_si512();
    return _mm512_add_epi64(_mm512_and_si512(_mm512_castpd_si512(x), mask), one);
}

// Whether bits ORed from Bits hold a sample that is not finite.
inline bool Failed(__m128i bits)
{
    if constexpr (!CHECKS)
        return false;
    return _mm_movemask_pd(_mm_castsi128_pd(bits)) != 0;
}

__attribute__((target("avx2"))) inline bool Failed(__m256i bits)
{
    if constexpr (!CHECKS)
        return false;
    return _mm256_movemask_pd(_mm256_castsi256_pd(bits)) != 0;
}

__attribute__((target("avx512f"))) inline bool Failed(__m512i bits)
{
    if constexpr (!CHECKS)
        return false;
    return _mm512_test_epi64_mask(bits, _mm512_set1_epi64(int64_t(TFiniteBits::TOP))) != 0;
}

template <EFinitePass op>
TPassEnd Sse2Pass(const double* src, double* dst, const TPieces& p)
{
    const __m128i mask = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT));
    const __m128i one = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m128i two = _mm_set1_epi64x(int64_t(2 * TFiniteBits::EXPONENT_ONE));
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    TFiniteBits rest;
    std::size_t i = p.from;
    for (std::size_t k = 0; k < p.count; ++k) {
        const std::size_t end = p.ends[k];
        const double value = p.values[k];
        const __m128d v = _mm_set1_pd(value);
        // A subtraction of a value below 2^1023 from samples below it gives finite numbers.
        const bool bounded = !CHECKS || !Subtracts(op) || std::fabs(value) < BOUND;
        for (; bounded && i + 4 <= end; i += 4) {
            __m128d a = _mm_loadu_pd(src + i);
            __m128d b = _mm_loadu_pd(src + i + 2);
            if constexpr (Subtracts(op)) {
                if (Failed(_mm_or_si128(Bits(a, mask, two), Bits(b, mask, two))))
                    break;
                a = _mm_sub_pd(a, v);
                b = _mm_sub_pd(b, v);
            } else {
                acc0 = _mm_or_si128(acc0, Bits(a, mask, one));
                acc1 = _mm_or_si128(acc1, Bits(b, mask, one));
            }
            if constexpr (op != FINITE_CHECK) {
                _mm_storeu_pd(dst + i, a);
                _mm_storeu_pd(dst + i + 2, b);
            }
        }
        const long stop = ScalarPiece<op>(src, dst, i, end, value, rest);
        if (stop >= 0)
            return {stop, !Failed(_mm_or_si128(acc0, acc1)) && rest.AllFinite()};
        i = end;
    }
    return {-1, !Failed(_mm_or_si128(acc0, acc1)) && rest.AllFinite()};
}

template <EFinitePass op>
__attribute__((target("avx2"))) TPassEnd Avx2Pass(const double* src, double* dst, const TPieces& p)
{
    const __m256i mask = _mm256_set1_epi64x(int64_t(TFiniteBits::EXPONENT));
    const __m256i one = _mm256_set1_epi64x(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m256i two = _mm256_set1_epi64x(int64_t(2 * TFiniteBits::EXPONENT_ONE));
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    TFiniteBits rest;
    std::size_t i = p.from;
    for (std::size_t k = 0; k < p.count; ++k) {
        const std::size_t end = p.ends[k];
        const double value = p.values[k];
        const __m256d v = _mm256_set1_pd(value);
        // A subtraction of a value below 2^1023 from samples below it gives finite numbers.
        const bool bounded = !CHECKS || !Subtracts(op) || std::fabs(value) < BOUND;
        for (; bounded && i + 8 <= end; i += 8) {
            __m256d a = _mm256_loadu_pd(src + i);
            __m256d b = _mm256_loadu_pd(src + i + 4);
            if constexpr (Subtracts(op)) {
                if (Failed(_mm256_or_si256(Bits(a, mask, two), Bits(b, mask, two))))
                    break;
                a = _mm256_sub_pd(a, v);
                b = _mm256_sub_pd(b, v);
            } else {
                acc0 = _mm256_or_si256(acc0, Bits(a, mask, one));
                acc1 = _mm256_or_si256(acc1, Bits(b, mask, one));
            }
            if constexpr (op != FINITE_CHECK) {
                _mm256_storeu_pd(dst + i, a);
                _mm256_storeu_pd(dst + i + 4, b);
            }
        }
        const long stop = ScalarPiece<op>(src, dst, i, end, value, rest);
        if (stop >= 0)
            return {stop, !Failed(_mm256_or_si256(acc0, acc1)) && rest.AllFinite()};
        i = end;
    }
    return {-1, !Failed(_mm256_or_si256(acc0, acc1)) && rest.AllFinite()};
}

template <EFinitePass op>
__attribute__((target("avx512f"))) TPassEnd Avx512Pass(const double* src, double* dst, const TPieces& p)
{
    const __m512i mask = _mm512_set1_epi64(int64_t(TFiniteBits::EXPONENT));
    const __m512i one = _mm512_set1_epi64(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m512i two = _mm512_set1_epi64(int64_t(2 * TFiniteBits::EXPONENT_ONE));
    __m512i acc0 = _mm512_setzero_si512(), acc1 = _mm512_setzero_si512();
    TFiniteBits rest;
    std::size_t i = p.from;
    for (std::size_t k = 0; k < p.count; ++k) {
        const std::size_t end = p.ends[k];
        const double value = p.values[k];
        const __m512d v = _mm512_set1_pd(value);
        // A subtraction of a value below 2^1023 from samples below it gives finite numbers.
        const bool bounded = !CHECKS || !Subtracts(op) || std::fabs(value) < BOUND;
        for (; bounded && i + 16 <= end; i += 16) {
            __m512d a = _mm512_loadu_pd(src + i);
            __m512d b = _mm512_loadu_pd(src + i + 8);
            if constexpr (Subtracts(op)) {
                if (Failed(_mm512_or_si512(Bits(a, mask, two), Bits(b, mask, two))))
                    break;
                a = _mm512_sub_pd(a, v);
                b = _mm512_sub_pd(b, v);
            } else {
                acc0 = _mm512_or_si512(acc0, Bits(a, mask, one));
                acc1 = _mm512_or_si512(acc1, Bits(b, mask, one));
            }
            if constexpr (op != FINITE_CHECK) {
                _mm512_storeu_pd(dst + i, a);
                _mm512_storeu_pd(dst + i + 8, b);
            }
        }
        const long stop = ScalarPiece<op>(src, dst, i, end, value, rest);
        if (stop >= 0)
            return {stop, !Failed(_mm512_or_si512(acc0, acc1)) && rest.AllFinite()};
        i = end;
    }
    return {-1, !Failed(_mm512_or_si512(acc0, acc1)) && rest.AllFinite()};
}

#endif

template <EFinitePass op>
TPassEnd PassWith(EVectorIsa isa, const double* src, double* dst, const TPieces& p)
{
    switch (isa) {
#if defined(__x86_64__)
    case VECTOR_ISA_AVX512:
        return Avx512Pass<op>(src, dst, p);
    case VECTOR_ISA_AVX2:
        return Avx2Pass<op>(src, dst, p);
    case VECTOR_ISA_SSE2:
        return Sse2Pass<op>(src, dst, p);
#endif
    default:
        break;
    }
    return ScalarPass<op>(src, dst, p);
}

template <EFinitePass op>
TPassEnd Pass(const double* src, double* dst, std::size_t n, double value)
{
    static const EVectorIsa isa = gVectorIsa();
    return PassWith<op>(isa, src, dst, TPieces{0, &n, &value, 1});
}

}  // namespace

bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst,
                 std::size_t from, const std::size_t* ends, const double* values,
                 std::size_t count, long* stop)
{
    const TPieces p{from, ends, values, count};
    TPassEnd end{-1, true};
    switch (op) {
    case FINITE_CHECK:
        end = PassWith<FINITE_CHECK>(isa, src, nullptr, p);
        break;
    case FINITE_COPY:
        end = PassWith<FINITE_COPY>(isa, src, dst, p);
        break;
    case FINITE_SUBTRACT:
        end = PassWith<FINITE_SUBTRACT>(isa, src, dst, p);
        break;
    case FINITE_SUBTRACT_UP_TO:
        end = PassWith<FINITE_SUBTRACT_UP_TO>(isa, src, dst, p);
        break;
    }
    if (stop)
        *stop = end.stop;
    return end.finite;
}

bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
                 double value, long* stop)
{
    return gFinitePass(isa, op, src, dst, 0, &n, &value, 1, stop);
}

bool gAllFinite(const double* x, std::size_t n)
{
    if constexpr (!CHECKS)
        return true;
    return Pass<FINITE_CHECK>(x, nullptr, n, 0.0).finite;
}

long gFirstNonFinite(const double* x, std::size_t n)
{
    if (gAllFinite(x, n))
        return -1;
    for (std::size_t i = 0; i < n; ++i) {
        TFiniteBits bits;
        bits.Add(x[i]);
        if (!bits.AllFinite())
            return long(i);
    }
    return -1;
}

bool gCopyFinite(const double* src, double* dst, std::size_t n)
{
    return Pass<FINITE_COPY>(src, dst, n, 0.0).finite;
}

bool gSubtractFinite(double* x, std::size_t n, double value)
{
    return Pass<FINITE_SUBTRACT>(x, x, n, value).finite;
}

long gSubtractUpToNonFinite(double* x, std::size_t n, double value, bool& wroteFinite)
{
    const TPassEnd end = Pass<FINITE_SUBTRACT_UP_TO>(x, x, n, value);
    wroteFinite = end.finite;
    return end.stop;
}

long gSubtractPieces(double* x, std::size_t from, const std::size_t* ends, const double* values,
                     std::size_t count, bool stopAtNonFinite, bool& wroteFinite)
{
    static const EVectorIsa isa = gVectorIsa();
    const TPieces p{from, ends, values, count};
    const TPassEnd end = stopAtNonFinite ? PassWith<FINITE_SUBTRACT_UP_TO>(isa, x, x, p)
                                         : PassWith<FINITE_SUBTRACT>(isa, x, x, p);
    wroteFinite = end.finite;
    return end.stop;
}

}  // namespace ORV
