#include "foundation/FiniteSamples.h"

#include "foundation/VectorIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

// The pass one sample at a time, from sample from on.
template <EFinitePass op>
void ScalarPass(const double* src, double* dst, std::size_t from, std::size_t n, double value,
                TFiniteBits& bits)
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
void Sse2Pass(const double* src, double* dst, std::size_t n, double value, TFiniteBits& bits)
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
    ScalarPass<op>(src, dst, i, n, value, bits);
}

#if defined(__x86_64__)

// The samples from i on, behind the wide vectors, by the baseline ones.
template <EFinitePass op>
bool Rest(const double* src, double* dst, std::size_t i, std::size_t n, double value,
          TFiniteBits& bits)
{
    Sse2Pass<op>(src + i, op == FINITE_CHECK ? nullptr : dst + i, n - i, value, bits);
    return bits.AllFinite();
}

// Vectors of the same operations (the subtraction rounds as the scalar one does); the exponent
// bits of all vectors are ORed into two accumulators whose top bits tell.
template <EFinitePass op>
__attribute__((target("avx512f"))) bool PassAvx512(const double* src, double* dst,
                                                   std::size_t n, double value)
{
    const __m512i mask = _mm512_set1_epi64(int64_t(TFiniteBits::EXPONENT));
    const __m512i one = _mm512_set1_epi64(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m512d v = _mm512_set1_pd(value);
    __m512i acc0 = _mm512_setzero_si512(), acc1 = _mm512_setzero_si512();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512d a = _mm512_loadu_pd(src + i);
        __m512d b = _mm512_loadu_pd(src + i + 8);
        if constexpr (op == FINITE_SUBTRACT) {
            a = _mm512_sub_pd(a, v);
            b = _mm512_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm512_storeu_pd(dst + i, a);
            _mm512_storeu_pd(dst + i + 8, b);
        }
        acc0 = _mm512_or_si512(
            acc0, _mm512_add_epi64(_mm512_and_si512(_mm512_castpd_si512(a), mask), one));
        acc1 = _mm512_or_si512(
            acc1, _mm512_add_epi64(_mm512_and_si512(_mm512_castpd_si512(b), mask), one));
    }
    TFiniteBits bits;
    const __m512i top = _mm512_set1_epi64(int64_t(TFiniteBits::TOP));
    if (_mm512_test_epi64_mask(_mm512_or_si512(acc0, acc1), top) != 0)
        bits.AddShifted(TFiniteBits::TOP);
    return Rest<op>(src, dst, i, n, value, bits);
}

template <EFinitePass op>
__attribute__((target("avx2"))) bool PassAvx2(const double* src, double* dst, std::size_t n,
                                              double value)
{
    const __m256i mask = _mm256_set1_epi64x(int64_t(TFiniteBits::EXPONENT));
    const __m256i one = _mm256_set1_epi64x(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m256d v = _mm256_set1_pd(value);
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256d a = _mm256_loadu_pd(src + i);
        __m256d b = _mm256_loadu_pd(src + i + 4);
        if constexpr (op == FINITE_SUBTRACT) {
            a = _mm256_sub_pd(a, v);
            b = _mm256_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm256_storeu_pd(dst + i, a);
            _mm256_storeu_pd(dst + i + 4, b);
        }
        acc0 = _mm256_or_si256(
            acc0, _mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(a), mask), one));
        acc1 = _mm256_or_si256(
            acc1, _mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(b), mask), one));
    }
    TFiniteBits bits;
    if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(acc0, acc1))) != 0)
        bits.AddShifted(TFiniteBits::TOP);
    return Rest<op>(src, dst, i, n, value, bits);
}

template <EFinitePass op>
bool PassSse2(const double* src, double* dst, std::size_t n, double value)
{
    TFiniteBits bits;
    Sse2Pass<op>(src, dst, n, value, bits);
    return bits.AllFinite();
}

#endif

template <EFinitePass op>
bool PassWith(EVectorIsa isa, const double* src, double* dst, std::size_t n, double value)
{
    switch (isa) {
#if defined(__x86_64__)
    case VECTOR_ISA_AVX512:
        return PassAvx512<op>(src, dst, n, value);
    case VECTOR_ISA_AVX2:
        return PassAvx2<op>(src, dst, n, value);
    case VECTOR_ISA_SSE2:
        return PassSse2<op>(src, dst, n, value);
#endif
    default:
        break;
    }
    TFiniteBits bits;
    ScalarPass<op>(src, dst, 0, n, value, bits);
    return bits.AllFinite();
}

template <EFinitePass op>
bool Pass(const double* src, double* dst, std::size_t n, double value)
{
    static const EVectorIsa isa = gVectorIsa();
    return PassWith<op>(isa, src, dst, n, value);
}

}  // namespace

bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
                 double value)
{
    switch (op) {
    case FINITE_CHECK:
        return PassWith<FINITE_CHECK>(isa, src, nullptr, n, 0.0);
    case FINITE_COPY:
        return PassWith<FINITE_COPY>(isa, src, dst, n, 0.0);
    case FINITE_SUBTRACT:
        break;
    }
    return PassWith<FINITE_SUBTRACT>(isa, src, dst, n, value);
}

bool gAllFinite(const double* x, std::size_t n)
{
    return Pass<FINITE_CHECK>(x, nullptr, n, 0.0);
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
    return Pass<FINITE_COPY>(src, dst, n, 0.0);
}

bool gSubtractFinite(double* x, std::size_t n, double value)
{
    return Pass<FINITE_SUBTRACT>(x, x, n, value);
}

}  // namespace ORV
