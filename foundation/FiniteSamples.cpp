#include "foundation/FiniteSamples.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

#if defined(__x86_64__)

// The samples from i on, behind the wide vectors, by the baseline ones.
template <EFinitePass op>
bool Rest(const double* src, double* dst, std::size_t i, std::size_t n, double value,
          TFiniteBits& bits)
{
    gFinitePassSse2<op>(src + i, op == FINITE_CHECK ? nullptr : dst + i, n - i, value, bits);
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
    gFinitePassSse2<op>(src, dst, n, value, bits);
    return bits.AllFinite();
}

#endif

template <EFinitePass op>
bool PassWith(EFiniteIsa isa, const double* src, double* dst, std::size_t n, double value)
{
    switch (isa) {
#if defined(__x86_64__)
    case FINITE_ISA_AVX512:
        return PassAvx512<op>(src, dst, n, value);
    case FINITE_ISA_AVX2:
        return PassAvx2<op>(src, dst, n, value);
    case FINITE_ISA_SSE2:
        return PassSse2<op>(src, dst, n, value);
#endif
    default:
        break;
    }
    TFiniteBits bits;
    gFinitePassScalar<op>(src, dst, 0, n, value, bits);
    return bits.AllFinite();
}

template <EFinitePass op>
bool Pass(const double* src, double* dst, std::size_t n, double value)
{
    static const EFiniteIsa isa = gFiniteIsa();
    return PassWith<op>(isa, src, dst, n, value);
}

}  // namespace

EFiniteIsa gFiniteIsa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return FINITE_ISA_AVX512;
    if (__builtin_cpu_supports("avx2"))
        return FINITE_ISA_AVX2;
    return FINITE_ISA_SSE2;
#else
    return FINITE_ISA_GENERIC;
#endif
}

bool gFinitePass(EFiniteIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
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

bool gCopyFinite(const double* src, double* dst, std::size_t n)
{
    return Pass<FINITE_COPY>(src, dst, n, 0.0);
}

bool gSubtractFinite(double* x, std::size_t n, double value)
{
    return Pass<FINITE_SUBTRACT>(x, x, n, value);
}

}  // namespace ORV
