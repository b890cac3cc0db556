// The refinement of the filament model between solves: trial cells take the split their
// children's currents ask for, and the strongest leaves of the refining conductors are
// trial-split, by the rule passed with each step.
#pragma once

#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrRefineRule.h"

namespace ORV {

// The pattern and split shares for a trial cell's four children (left-upper, left-lower,
// right-upper, right-lower).
void fsvrChooseSplit(const FilamentCell* const children[4], int32_t* pattern, double* p, double* s);
// One refinement step from the solution x of the last solve (order filamentCount - layerMode):
// the trial cells settled, then the strongest leaves of the records the rule refines
// trial-split: the regrid fraction of all leaves or, with records named, that fraction of
// theirs where it is fewer, and at least the rule's least share of theirs.
void fsvrRefine(InductModel* model, const cxNumber* x, const InductRefineRule& rule = InductRefineRule{});

}  // namespace ORV
