/*
 * Computes up to 32 outputs of a convolution sum at a time, for taps at consecutive or listed
 * delays. gDirectTile sends a full tile to the AVX-512 or AVX2 kernel if the processor has one,
 * and everything else to the plain loop. The kernels gather all taps in accumulators and store to
 * dst only at the end, which is what lets dst be src. The instruction set is detected once and
 * shared with gDirectTileIsa.
 */
#include "ami/stage/DirectTiles.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

// Start of the input run for tap t: with a delay of 7, output 0 reads src[-7] and output 31 reads
// src[24]. The caller must therefore have valid samples before src, as far back as the largest
// delay.
inline const double* TapSource(const double* src, const int* idx, int t)
{
    return src - (idx ? idx[t] : t);
}

void TileGeneric(const double* src, double* dst, int count, const double* val, const int* idx,
                 int taps)
{
    // Holds one full tile, so count must not exceed DIRECT_TILE. With no taps the outputs are
    // zero.
    double acc[DIRECT_TILE] = {};
    for (int t = 0; t < taps; ++t) {
        const double v = val[t];
        const double* p = TapSource(src, idx, t);
        for (int j = 0; j < count; ++j)
            acc[j] += v * p[j];
    }
    for (int j = 0; j < count; ++j)
        dst[j] = acc[j];
}

#if defined(__x86_64__)

__attribute__((target("avx2,fma"))) void TileAvx2(const double* src, double* dst,
                                                   const double* val, const int* idx, int taps)
{
    // Eight registers of four doubles make up the 32 outputs; changing DIRECT_TILE means changing
    // both vector kernels.
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0,
            a7 = a0;
    for (int t = 0; t < taps; ++t) {
        const __m256d v = _mm256_broadcast_sd(val + t);
        const double* p = TapSource(src, idx, t);
        a0 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p), a0);
        a1 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 4), a1);
        a2 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 8), a2);
        a3 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 12), a3);
        a4 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 16), a4);
        a5 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 20), a5);
        a6 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 24), a6);
        a7 = _mm256_fmadd_pd(v, _mm256_loadu_pd(p + 28), a7);
    }
    _mm256_storeu_pd(dst, a0);
    _mm256_storeu_pd(dst + 4, a1);
    _mm256_storeu_pd(dst + 8, a2);
    _mm256_storeu_pd(dst + 12, a3);
    _mm256_storeu_pd(dst + 16, a4);
    _mm256_storeu_pd(dst + 20, a5);
    _mm256_storeu_pd(dst + 24, a6);
    _mm256_storeu_pd(dst + 28, a7);
}

__attribute__((target("avx512f"))) void TileAvx512(const double* src, double* dst,
                                                    const double* val, const int* idx, int taps)
{
    // Four registers of eight doubles cover the same 32 outputs.
    __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < taps; ++t) {
        const __m512d v = _mm512_set1_pd(val[t]);
        const double* p = TapSource(src, idx, t);
        a0 = _mm512_fmadd_pd(v, _mm512_loadu_pd(p), a0);
        a1 = _mm512_fmadd_pd(v, _mm512_loadu_pd(p + 8), a1);
        a2 = _mm512_fmadd_pd(v, _mm512_loadu_pd(p + 16), a2);
        a3 = _mm512_fmadd_pd(v, _mm512_loadu_pd(p + 24), a3);
    }
    _mm512_storeu_pd(dst, a0);
    _mm512_storeu_pd(dst + 8, a1);
    _mm512_storeu_pd(dst + 16, a2);
    _mm512_storeu_pd(dst + 24, a3);
}

enum EIsa { ISA_GENERIC, ISA_AVX2, ISA_AVX512 };

EIsa DetectIsa()
{
    __builtin_cpu_init();
    // Asked first because it is the widest; AVX2 is taken only together with FMA, which its kernel
    // also uses.
    if (__builtin_cpu_supports("avx512f"))
        return ISA_AVX512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return ISA_AVX2;
    return ISA_GENERIC;
}

EIsa Isa()
{
    static const EIsa isa = DetectIsa();
    return isa;
}

#endif

}  // namespace

void gDirectTile(const double* src, double* dst, int count, const double* val, const int* idx,
                 int taps)
{
#if defined(__x86_64__)
    // The vector kernels take no count and always read and write 32 values, so a shorter tile
    // would run past its end there.
    if (count == DIRECT_TILE) {
        switch (Isa()) {
        case ISA_AVX512:
            TileAvx512(src, dst, val, idx, taps);
            return;
        case ISA_AVX2:
            TileAvx2(src, dst, val, idx, taps);
            return;
        case ISA_GENERIC:
            break;
        }
    }
#endif
    TileGeneric(src, dst, count, val, idx, taps);
}

const char* gDirectTileIsa()
{
#if defined(__x86_64__)
    switch (Isa()) {
    case ISA_AVX512:
        return "avx512";
    case ISA_AVX2:
        return "avx2";
    case ISA_GENERIC:
        break;
    }
#endif
    return "generic";
}

}  // namespace ORV
