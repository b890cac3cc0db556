/*
 * Asks the processor for its vector support, testing the widest set first because AVX-512 machines
 * also report AVX2.
 */
#include "foundation/VectorIsa.h"

namespace ORV {

EVectorIsa gVectorIsa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return VECTOR_ISA_AVX512;
    if (__builtin_cpu_supports("avx2"))
        return VECTOR_ISA_AVX2;
    return VECTOR_ISA_SSE2;
#else
    return VECTOR_ISA_GENERIC;
#endif
}

}  // namespace ORV
