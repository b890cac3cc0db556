// The direct solve of the filament model's mesh system over its factor.
#pragma once

#include <cstdint>

#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// Solves the model's mesh system for nrhs right-hand sides at once (x holds them column after
// column on entry) with the factor of the mesh matrix, factoring it first when it has none (the
// mesh matrix is released then).
int32_t fsvrCSymSolve(InductModel* model, cxNumber* x, int32_t nrhs = 1);

}  // namespace ORV
