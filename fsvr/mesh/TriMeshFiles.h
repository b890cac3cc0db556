// Writers of meshes and planar graphs in the mesher's published text formats (.node, .poly, .ele,
// .edge, .part). Each writes to an open stream; the count lines heading .node and .ele can be
// left out.
#pragma once

#include <cstdio>

#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

// ".node": "%d 2 0 1\n" then "%d %f %f %d\n" per point (index, x, y, marker).
void triWriteNodes(std::FILE* f, const triangulateio& io, bool countLine = true);
// ".poly": the points as in ".node", "%d 1\n" and "%d %d %d %d\n" per segment (index, ends,
// marker), then the holes ("%d\n", "%d %f %f\n") and, with regions, the regional attributes
// ("%d\n", "%d %f %f %f %f\n").
void triWritePoly(std::FILE* f, const triangulateio& io, bool withHoles, bool withRegions);
// ".ele": "%d 3 0\n" then the index and the three corners of each triangle, each "%d ", "\n".
void triWriteElements(std::FILE* f, const triangulateio& io, bool countLine = true);
// ".edge": "%d 1\n" then "%d %d %d %d\n" per edge (index, ends, marker).
void triWriteEdges(std::FILE* f, const triangulateio& io);
// ".part": "%d 1\n" then "%d %d\n" per triangle (index, its first attribute as the part).
void triWritePartition(std::FILE* f, const triangulateio& io);

}  // namespace ORV
