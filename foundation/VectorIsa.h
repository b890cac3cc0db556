// The widest vector instructions of x86-64 this machine runs, for the passes that choose theirs
// once per process (VECTOR_ISA_GENERIC off x86-64).
#pragma once

namespace ORV {

enum EVectorIsa { VECTOR_ISA_GENERIC, VECTOR_ISA_SSE2, VECTOR_ISA_AVX2, VECTOR_ISA_AVX512 };

EVectorIsa gVectorIsa();

}  // namespace ORV
