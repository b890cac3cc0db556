/*
 * Owns the scratch memory of the spline fit and the Newton solver: an index array and a set of
 * vectors of length capacity, and a square matrix of size dimension. solverWorkspaceManage creates
 * the workspace on the first request for either part, and the two parts are sized independently.
 * It returns 0 even when memory runs out, so callers have to look at capacity and matrix.
 */
#include "cmlib/interp/solverWorkspace.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/math/cmMatrix.h"

#include <cstdlib>
#include <cstring>

namespace ORV {

namespace {

void* zeroed(size_t count, size_t size)
{
    // calloc may return null for a count of zero, which would look like a failure, so at least one
    // element is requested.
    void* p = std::calloc(count ? count : 1, size);
    if (!p)
        cmReport(nullptr, CM_FATAL, 2, nullptr, "interpolation");
    return p;
}

} // namespace

void solverWorkspaceClear(solverWorkspace* ws)
{
    if (!ws)
        return;
    if (ws->index)
        std::memset(ws->index, 0, sizeof(int) * size_t(ws->capacity));
    if (ws->vectors)
        for (int i = 0; i < SOLVER_VECTORS; ++i)
            std::memset(ws->vectors[i], 0, sizeof(double) * size_t(ws->capacity));
    if (ws->matrix)
        for (int i = 0; i < ws->dimension; ++i)
            std::memset(ws->matrix[i], 0, sizeof(double) * size_t(ws->dimension));
}

int solverWorkspaceManage(solverWorkspace** slot, int size, int operation)
{
    if (!slot)
        return 0;
    if (size < 1)
        size = 1;
    if ((operation == WS_MATRIX || operation == WS_VECTORS) && !*slot) {
        *slot = static_cast<solverWorkspace*>(zeroed(1, sizeof(solverWorkspace)));
        if (!*slot)
            return 0;
    }
    solverWorkspace* ws = *slot;
    switch (operation) {
    case WS_MATRIX:
        // Freed with the old dimension, which must not change before this; the old contents are
        // lost.
        if (ws->matrix)
            matFree(ws->dimension, &ws->matrix);
        matAlloc(size, size, &ws->matrix);
        ws->dimension = size;
        break;
    case WS_VECTORS:
        std::free(ws->index);
        if (ws->vectors)
            matFree(SOLVER_VECTORS, &ws->vectors);
        ws->index = static_cast<int*>(zeroed(size_t(size), sizeof(int)));
        matAlloc(SOLVER_VECTORS, size, &ws->vectors);
        // Capacity 0 marks a failed allocation, and users then fall back to memory of their own or
        // give up.
        ws->capacity = (ws->index && ws->vectors) ? size : 0;
        break;
    case WS_CLEAR:
        solverWorkspaceClear(ws);
        break;
    case WS_FREE:
        if (ws) {
            std::free(ws->index);
            if (ws->vectors)
                matFree(SOLVER_VECTORS, &ws->vectors);
            if (ws->matrix)
                matFree(ws->dimension, &ws->matrix);
            std::free(ws);
            *slot = nullptr;
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace ORV
