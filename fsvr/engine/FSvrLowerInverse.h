// The inverse of a small symmetric matrix held as row arrays, for the engine's models.
#pragma once

#include <cstdint>

#include "fsvr/linalg/FSvrLapack.h"

namespace ORV {

// A new n x n matrix holding, in both triangles, the inverse of the symmetric matrix whose lower
// triangle M holds. 0; MEMORY; or -1 when LAPACK finds it singular (*inverse then null).
int32_t fsvrLowerInverse(double** M, int32_t n, FSvrMatrix** inverse);

}  // namespace ORV
