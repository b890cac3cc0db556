// Scratch shared by the spline fit and the Newton solver, so that repeated fits allocate nothing.
#pragma once

namespace ORV {

constexpr double NOT_GIVEN = 3.4028234663852886e38;  // the largest single-precision value

// True when v is within 1 of NOT_GIVEN.
inline bool cmNotGiven(double v) { return v >= NOT_GIVEN - 1.0 && v <= NOT_GIVEN + 1.0; }

struct solverWorkspace {
    int capacity;     // length of the index array and of each vector
    int dimension;    // m of the m x m matrix
    int* index;       // pivot indices
    double** vectors; // nine vectors of capacity doubles (rows of one matrix)
    double** matrix;  // m x m, may be absent
};

constexpr int SOLVER_VECTORS = 9;

enum solverWorkspaceOp {
    WS_MATRIX = 0,   // make the workspace if absent and give it a size x size matrix
    WS_VECTORS = 1,  // make it if absent and give it the index array and nine vectors of size
    WS_CLEAR = 2,    // zero what an existing workspace holds
    WS_FREE = 3      // free it and empty the slot
};

// Returns 0; allocation failures are fatal reports ("interpolation").
int solverWorkspaceManage(solverWorkspace** slot, int size, int operation);

// Zeroes the index array, the nine vectors over their capacity and every matrix row.
void solverWorkspaceClear(solverWorkspace* ws);

} // namespace ORV
