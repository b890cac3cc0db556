// The cells of the planes, rebuilt for each excitation from the conductors above them.
#pragma once

#include <cstdint>

#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// Current-spreading margin of a cell towards the present planes (um); -1 without planes.
double fsvrPlaneMargin(const FilamentCell* cell, const InductModel& model);
// Rebuilds the plane cells (the last record's plane slots) for the excitation of record i: each
// plane from the row's and the excited record's spreading margin's outer edges, cut at every
// signal cell's edges and, beyond the row, into parts doubling outwards, each split at the face
// towards the conductors (the return current under each conductor has parts of its own from the
// first solve on).
void fsvrPlaneCells(InductModel* model, int32_t i);

}  // namespace ORV
