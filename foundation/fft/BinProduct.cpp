#include "foundation/fft/BinProduct.h"

#include "foundation/VectorIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

void gMultiplySpectrumScalar(double* a, const double* b, std::size_t from, std::size_t bins)
{
    for (std::size_t k = 2 * from; k < 2 * bins; k += 2) {
        const double ar = a[k], ai = a[k + 1], br = b[k], bi = b[k + 1];
        a[k] = ar * br - ai * bi;
        a[k + 1] = ar * bi + ai * br;
    }
}

namespace {

#if defined(__x86_64__)
// Two bins a vector: the four products rounded, then one subtraction and one addition (AVX has
// no fused multiply-add the compiler could contract them into).
__attribute__((target("avx"))) void MultiplyAvx(double* a, const double* b, std::size_t bins)
{
    std::size_t k = 0;
    for (; k + 2 <= bins; k += 2) {
        const __m256d x = _mm256_loadu_pd(a + 2 * k);
        const __m256d y = _mm256_loadu_pd(b + 2 * k);
        const __m256d re = _mm256_movedup_pd(x);            // ar ar
        const __m256d im = _mm256_permute_pd(x, 0xf);       // ai ai
        const __m256d swapped = _mm256_permute_pd(y, 0x5);  // bi br
        const __m256d p = _mm256_mul_pd(re, y);             // ar br, ar bi
        const __m256d q = _mm256_mul_pd(im, swapped);       // ai bi, ai br
        _mm256_storeu_pd(a + 2 * k, _mm256_addsub_pd(p, q));
    }
    gMultiplySpectrumScalar(a, b, k, bins);
}
#endif

}  // namespace

void gMultiplySpectrum(double* a, const double* b, std::size_t bins)
{
#if defined(__x86_64__)
    static const bool avx = gVectorIsa() >= VECTOR_ISA_AVX2;
    if (avx) {
        MultiplyAvx(a, b, bins);
        return;
    }
#endif
    gMultiplySpectrumScalar(a, b, 0, bins);
}

}  // namespace ORV
