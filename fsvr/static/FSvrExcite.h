// One excitation of the sweep: the unit voltage on one conductor, the refinement of the filaments
// that carry its current and the solves of its systems, to the conductor currents it drives.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// The cells of excitation i's first system: the skin split of the conductors, graded from the
// faces while the filaments stay within the cap, and the plane cells.
void fsvrFirstCells(InductModel* model, int32_t i);
// Releases what the refinement added: every conductor and plane cell is a leaf again.
void fsvrReleaseRefinement(InductModel* model);
// The refinement of excitation i on the model, from the conductor cells as built (leaves) to the
// conductor currents of the last solve in current; the cells are leaves again after. Every
// excitation starts from the same cells, so its currents do not depend on the ones before.
// 0, -1 (a singular system) or FSvrCode::MEMORY.
int32_t fsvrExcite(InductModel* model, int32_t i, std::vector<cxNumber>* current);

}  // namespace ORV
