// The impedance sweep of an extraction job: one excitation per conductor, the conductor current
// matrix of their currents and its inverse, the job's resistance and inductance rows.
#pragma once

#include <cstdint>

#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// Inverts the conductor current matrix into the impedance result.
int32_t fsvrReduceZ(InductModel* model);
// Fills the job's resistance and inductance rows: 0, -1 (no return path or a singular system),
// FSvrCode::MEMORY, or FSvrCode::ERROR when the sweep (in any of its threads) threw anything but
// exhausted memory, with the job's cause naming the excitation and what was thrown. No exception
// leaves it.
int32_t fsvrInductSweep(InductJob* job);
// Counters of the last sweep.
const InductStats& fsvrStaticLastStats();

}  // namespace ORV
