// Turns a set of points and segments into a clean planar straight-line graph (no crossings, no
// overlaps, no duplicates) for the mesh front end. Points are acisNode records (x, y and the node
// value), segments acisEdge records (two point indices); a segment whose indices are both -1 is
// illegal and marked for removal.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/mesh/AcisRecords.h"

namespace ORV {

// Position of the first point whose x and y are nearlyEqual to the given ones, or -1.
int32_t EFEMFindPoint(double x, double y, const std::vector<acisNode>& points);
// Position of the first segment joining i and j in either order, or -1.
int32_t EFEMFindSegment(int32_t i, int32_t j, const std::vector<acisEdge>& segments);
// Splits segments j (a-b) and k (c-d) at their proper crossing; 1 when they crossed, else 0.
int EFEMSplitCrossing(int32_t j, int32_t k, std::vector<acisNode>& points,
                      std::vector<acisEdge>& segments);
// Resolves a touching or overlapping pair (an end of k on j); 1 when something changed, 0 when
// nothing applied, -1 (with a message) for an inconsistent pair.
int SegmentIntersectImproperly(int32_t j, int32_t k, std::vector<acisNode>& points,
                               std::vector<acisEdge>& segments);
// Removes the illegal segments, keeping the order; ERROR when a segment has one index -1.
int32_t RemoveIllegalSegment(std::vector<acisEdge>& segments);
// The clean graph of the input into new output arrays (released with acisNodeArrayFree and
// acisEdgeArrayFree). Indices outside the points are refused (GEOMETRY_ERR); a graph that does
// not settle within a bound of changes is refused (GEOMETRY_ERR); MEMORY when it cannot grow.
int32_t EFEMEdgeGeneration(const acisNodeArray* inPoints, const acisEdgeArray* inSegments,
                           acisNodeArray* outPoints, acisEdgeArray* outSegments);

}  // namespace ORV
