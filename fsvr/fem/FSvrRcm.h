// Reverse Cuthill-McKee ordering of a symmetric graph (the general GENRCM method of George and
// Liu: a pseudo-peripheral root per connected component, breadth-first numbering with the
// neighbours of each node by ascending degree, the component's numbering reversed).
#pragma once

#include <cstdint>

namespace ORV {

// Graph of n nodes: node r's neighbours are columns[rowStarts[r]] to columns[rowStarts[r + 1] - 1]
// (0-based, no self loops). perm (n entries) receives the nodes in their new order: perm[k] is
// the node that becomes equation k. Returns 0, or -902 when the work arrays cannot be had.
int32_t fsvrRcmOrder(int32_t n, const int32_t* rowStarts, const int32_t* columns, int32_t* perm);

// Entries of the skyline of the graph's matrix under an ordering (ordering[node] = equation):
// the sum over the equations k of k - top(k) + 1, top(k) the smallest equation among k and its
// neighbours.
int64_t fsvrProfileSize(int32_t n, const int32_t* rowStarts, const int32_t* columns,
                        const int32_t* ordering);

}  // namespace ORV
