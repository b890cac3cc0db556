// Hand-over of the parsed records to the solvers.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// The stack (metres) to the solvers: with the finite-element solver active, the static solver's
// SetStack first (its non-zero code is the result), then the finite-element solver's; otherwise
// only the active solver's. EMPTY_STACK without a record, SOLVER_INCONSISTENT without a solver.
int32_t fsvrSetStack(const FSvrStack* stack);

// One conductor to the active solver: its shape and layer names are upper-cased in place and the
// shape is resolved (solver name "FDEV3D": shapes other than "HORI..." and "LONG..." become
// "LONG" when the extent along the line exceeds the width, else "HORI"; otherwise an empty shape
// becomes "RECTANGLE"); then, when the settings' mode is 0 or 1, the active solver's AddConductor
// (its code is the result). CONDUCTOR_SHAPE_ERR without a record.
int32_t fsvrAddConductor(FSvrConductor* conductor);

// Kind 0: fsvrSetStack (record: a stack, null gives EMPTY_STACK); kind 1: fsvrAddConductor
// (record: a conductor, null gives EMPTY_COND); another kind UNKNOWN_GEOMCODE.
int32_t fsvrAddInput(void* record, int32_t kind);

}  // namespace ORV
