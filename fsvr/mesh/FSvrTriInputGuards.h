// The checks and repairs of a mesher input before the mesher runs: what it cannot take safely
// is refused, what it would mishandle is made safe.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

// The segments, holes and region points the mesher is to read instead of the input's own.
struct FSvrTriPrepared {
    bool segmentsChanged = false;     // segments differs from the input's list
    std::vector<int> segments, markers;
    std::vector<double> holes, regions;  // those strictly inside the points' convex hull
};

// Checks the input for the switches: non-finite coordinates, coordinates beyond 1e60 in
// magnitude or closer along an axis than 1e-15 of the vertices' extent (though not equal), fewer
// than three distinct vertices, segments that cross in their interiors (planar switches without
// "r") and segments at a vertex given twice (switch "p"). Segments from a vertex to itself are
// left out, segments are split at the input vertices inside them (planar switches), and holes
// and region points outside the convex hull are left out. 0 with prepared filled, or
// GEOMETRY_ERR or MEMORY with the message printed through fsvrMessage.
int32_t fsvrTriPrepareInput(const triangulateio& in, const char* switches, FSvrTriPrepared* prepared);

}  // namespace ORV
