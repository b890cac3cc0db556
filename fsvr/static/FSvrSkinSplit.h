// The skin-depth subdivision of the conductor cells: the split by the skin depth and the grading
// of its parts from the faces.
#pragma once

#include <cstdint>

#include "fsvr/static/FSvrFilamentCell.h"

namespace ORV {

constexpr double FSVR_MU0 = 1.2566370614359173e-6;

// Skin depth in micrometres of conductivity sigma (S/m) at f MHz.
double fsvrSkinDepth(double sigma, double freqMHz);
// Subdivides a leaf by the skin depth delta (um).
void fsvrSkinSplit(FilamentCell* cell, double delta);
// Splits the leaves of a skin-split conductor cell further, across its sizes of two skin depths
// delta and more, so that they grow from delta / 2 at its faces by factors of 2.5 towards its
// middle; leaves it as it is when that would give more than maxLeaves leaves (> 0) or when it spans
// some 1e12 skin depths or more. The leaf count after.
int64_t fsvrSkinGrade(FilamentCell* cell, double delta, int64_t maxLeaves);

}  // namespace ORV
