/*
 * Adds one value to each element of an array, through a vector routine chosen for the processor on
 * x86-64 and a plain loop elsewhere. The vector routines handle whole groups and leave the rest to
 * AddScalar.
 */
#include "foundation/AddToEach.h"

#include "foundation/VectorIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

void AddScalar(double* x, std::size_t from, std::size_t n, double value)
{
    for (std::size_t i = from; i < n; ++i)
        x[i] += value;
}

#if defined(__x86_64__)
// The target attribute enables AVX-512 for this function alone, so it may run only where
// gVectorIsa reports it. With n = 11, one group of 8 is added and AddScalar takes indexes 8 to 10.
__attribute__((target("avx512f"))) void AddAvx512(double* x, std::size_t n, double value)
{
    const __m512d v = _mm512_set1_pd(value);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm512_storeu_pd(x + i, _mm512_add_pd(_mm512_loadu_pd(x + i), v));
    AddScalar(x, i, n, value);
}

__attribute__((target("avx"))) void AddAvx(double* x, std::size_t n, double value)
{
    const __m256d v = _mm256_set1_pd(value);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_loadu_pd(x + i), v));
    AddScalar(x, i, n, value);
}

using TAdd = void (*)(double*, std::size_t, double);

void AddBaseline(double* x, std::size_t n, double value)
{
    AddScalar(x, 0, n, value);
}

TAdd Widest()
{
    switch (gVectorIsa()) {
    case VECTOR_ISA_AVX512:
        return AddAvx512;
    case VECTOR_ISA_AVX2:
        return AddAvx;
    default:
        return AddBaseline;
    }
}
#endif

}  // namespace

void gAddToEach(double* x, std::size_t n, double value)
{
#if defined(__x86_64__)
    // Chosen once, on the first call, and then reused.
    static const TAdd add = Widest();
    add(x, n, value);
#else
    AddScalar(x, 0, n, value);
#endif
}

}  // namespace ORV
