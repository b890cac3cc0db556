#include "foundation/FiniteSamples.h"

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

constexpr bool Subtracts(EFinitePass op)
{
    return op == FINITE_SUBTRACT || op == FINITE_SUBTRACT_UP_TO;
}

// The pass one sample at a time from sample i on; top holds TOP when the samples before did not
// all pass.
template <EFinitePass op>
TPassEnd ScalarPass(const double* src, double* dst, std::size_t i, std::size_t n, double value,
                    uint64_t top)
{
    TFiniteBits out;
    out.AddShifted(top);
    for (; i < n; ++i) {
        double a = src[i];
        if constexpr (op == FINITE_SUBTRACT_UP_TO) {
            TFiniteBits in;
            in.Add(a);
            if (!in.AllFinite())
                return {long(i), out.AllFinite()};
        }
        if constexpr (Subtracts(op))
            a -= value;
        if constexpr (op != FINITE_CHECK)
            dst[i] = a;
        out.Add(a);
    }
    return {-1, out.AllFinite()};
}

#if defined(__x86_64__)

// Each vector pass takes pairs of vectors with the scalar operations (the subtraction rounds as
// the scalar one does), ORs the exponent bits of what it writes into two accumulators whose top
// bits tell, and leaves the samples behind the last pair, or from the pair that holds a sample
// given that is not a finite number (FINITE_SUBTRACT_UP_TO), to the scalar pass.

// The exponent bits of each sample, carried into the top bit for those that are not finite.
inline __m128i Bits(__m128d x, __m128i mask, __m128i one)
{
    return _mm_add_epi64(_mm_and_si128(_mm_castpd_si128(x), mask), one);
}

__attribute__((target("avx2"))) inline __m256i Bits(__m256d x, __m256i mask, __m256i one)
{
    return _mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(x), mask), one);
}

__attribute__((target("avx512f"))) inline __m512i Bits(__m512d x, __m512i mask, __m512i one)
{
    return _mm512_add_epi64(_mm512_and_si512(_mm512_castpd_si512(x), mask), one);
}

// Whether bits ORed from Bits hold a sample that is not finite.
inline bool Failed(__m128i bits)
{
    return _mm_movemask_pd(_mm_castsi128_pd(bits)) != 0;
}

__attribute__((target("avx2"))) inline bool Failed(__m256i bits)
{
    return _mm256_movemask_pd(_mm256_castsi256_pd(bits)) != 0;
}

__attribute__((target("avx512f"))) inline bool Failed(__m512i bits)
{
    return _mm512_test_epi64_mask(bits, _mm512_set1_epi64(int64_t(TFiniteBits::TOP))) != 0;
}

template <EFinitePass op>
TPassEnd Sse2Pass(const double* src, double* dst, std::size_t n, double value)
{
    const __m128i mask = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT));
    const __m128i one = _mm_set1_epi64x(int64_t(TFiniteBits::EXPONENT_ONE));
    const __m128d v = _mm_set1_pd(value);
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128d a = _mm_loadu_pd(src + i);
        __m128d b = _mm_loadu_pd(src + i + 2);
        if constexpr (op == FINITE_SUBTRACT_UP_TO)
            if (Failed(_mm_or_si128(Bits(a, mask, one), Bits(b, mask, one))))
                break;
        if constexpr (Subtracts(op)) {
            a = _mm_sub_pd(a, v);
            b = _mm_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm_storeu_pd(dst + i, a);
            _mm_storeu_pd(dst + i + 2, b);
        }
        acc0 = _mm_or_si128(acc0, Bits(a, mask, one));
        acc1 = _mm_or_si128(acc1, Bits(b, mask, one));
    }
    const bool failed = Failed(_mm_or_si128(acc0, acc1));
    return ScalarPass<op>(src, dst, i, n, value, failed ? TFiniteBits::TOP : 0);
}

template <EFinitePass op>
__attribute__((target("avx2"))) TPassEnd Avx2Pass(const double* src, double* dst, std::size_t n,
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
        if constexpr (op == FINITE_SUBTRACT_UP_TO)
            if (Failed(_mm256_or_si256(Bits(a, mask, one), Bits(b, mask, one))))
                break;
        if constexpr (Subtracts(op)) {
            a = _mm256_sub_pd(a, v);
            b = _mm256_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm256_storeu_pd(dst + i, a);
            _mm256_storeu_pd(dst + i + 4, b);
        }
        acc0 = _mm256_or_si256(acc0, Bits(a, mask, one));
        acc1 = _mm256_or_si256(acc1, Bits(b, mask, one));
    }
    const bool failed = Failed(_mm256_or_si256(acc0, acc1));
    return ScalarPass<op>(src, dst, i, n, value, failed ? TFiniteBits::TOP : 0);
}

template <EFinitePass op>
__attribute__((target("avx512f"))) TPassEnd Avx512Pass(const double* src, double* dst,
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
        if constexpr (op == FINITE_SUBTRACT_UP_TO)
            if (Failed(_mm512_or_si512(Bits(a, mask, one), Bits(b, mask, one))))
                break;
        if constexpr (Subtracts(op)) {
            a = _mm512_sub_pd(a, v);
            b = _mm512_sub_pd(b, v);
        }
        if constexpr (op != FINITE_CHECK) {
            _mm512_storeu_pd(dst + i, a);
            _mm512_storeu_pd(dst + i + 8, b);
        }
        acc0 = _mm512_or_si512(acc0, Bits(a, mask, one));
        acc1 = _mm512_or_si512(acc1, Bits(b, mask, one));
    }
    const bool failed = Failed(_mm512_or_si512(acc0, acc1));
    return ScalarPass<op>(src, dst, i, n, value, failed ? TFiniteBits::TOP : 0);
}

#endif

template <EFinitePass op>
TPassEnd PassWith(EVectorIsa isa, const double* src, double* dst, std::size_t n, double value)
{
    switch (isa) {
#if defined(__x86_64__)
    case VECTOR_ISA_AVX512:
        return Avx512Pass<op>(src, dst, n, value);
    case VECTOR_ISA_AVX2:
        return Avx2Pass<op>(src, dst, n, value);
    case VECTOR_ISA_SSE2:
        return Sse2Pass<op>(src, dst, n, value);
#endif
    default:
        break;
    }
    return ScalarPass<op>(src, dst, 0, n, value, 0);
}

template <EFinitePass op>
TPassEnd Pass(const double* src, double* dst, std::size_t n, double value)
{
    static const EVectorIsa isa = gVectorIsa();
    return PassWith<op>(isa, src, dst, n, value);
}

}  // namespace

bool gFinitePass(EVectorIsa isa, EFinitePass op, const double* src, double* dst, std::size_t n,
                 double value, long* stop)
{
    TPassEnd end{-1, true};
    switch (op) {
    case FINITE_CHECK:
        end = PassWith<FINITE_CHECK>(isa, src, nullptr, n, 0.0);
        break;
    case FINITE_COPY:
        end = PassWith<FINITE_COPY>(isa, src, dst, n, 0.0);
        break;
    case FINITE_SUBTRACT:
        end = PassWith<FINITE_SUBTRACT>(isa, src, dst, n, value);
        break;
    case FINITE_SUBTRACT_UP_TO:
        end = PassWith<FINITE_SUBTRACT_UP_TO>(isa, src, dst, n, value);
        break;
    }
    if (stop)
        *stop = end.stop;
    return end.finite;
}

bool gAllFinite(const double* x, std::size_t n)
{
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

}  // namespace ORV
