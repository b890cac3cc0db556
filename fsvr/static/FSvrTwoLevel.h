// Solves of a refined mesh system by restarted GMRES with a two-level preconditioner: a coarse
// correction by the factor of the excitation's first system (the coarse level, whose filaments the
// refinement only subdivides) and the exact solve of one block, the mesh matrix over the inner
// unknowns of the refining conductors, factored once per solve.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fsvr/static/FSvrCSym.h"
#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// The coarse level: the first system's factor, its filaments (their index by cell), block starts
// and areas.
struct TwoLevelCoarse {
    CSymFactor factor;
    std::unordered_map<const FilamentCell*, int32_t> index;
    std::vector<uint8_t> blockStart;
    std::vector<double> area;
    int32_t filaments = 0;
};

// Makes the model's present (factored) system the coarse level: takes over its factor and leaves
// the model without one.
void fsvrTwoLevelCoarse(InductModel* m, TwoLevelCoarse* coarse);
// The coarse filament each present filament lies in and its area; false when one lies in none.
bool fsvrTwoLevelMap(const InductModel& m, const TwoLevelCoarse& coarse, std::vector<int32_t>* base,
                     std::vector<double>* area);

// How a refined solve went.
struct TwoLevelStats {
    int32_t iterations = 0;
    bool converged = false;
};

// Solves A x = b for the packed mesh matrix A of the refined filaments (order filaments -
// layerMode), b in, x out. base[k] is the coarse filament that fine filament k lies in, area[k]
// its area, blockStart its block starts; inner lists the unknowns (ascending) of the block that
// the second level factors with `threads` threads and solves exactly: the cumulative unknowns of
// the refining conductors but each one's last. 0 when the relative residual reached tol within
// maxIterations; FSVR_CSYM_BREAKDOWN when it did not or a level is singular; FSvrCode::MEMORY.
int32_t fsvrTwoLevelSolve(const CSymMatrix& a, const TwoLevelCoarse& coarse, const std::vector<int32_t>& base,
                          const std::vector<double>& area, const std::vector<uint8_t>& blockStart,
                          const std::vector<int32_t>& inner, int32_t threads, const cxNumber* b, cxNumber* x,
                          double tol, int32_t maxIterations, TwoLevelStats* stats = nullptr);

// y = A v for a packed complex symmetric A (serial; the same sums in the same order at any
// thread count).
void fsvrPackedMatVec(const CSymMatrix& a, const cxNumber* v, cxNumber* y);

}  // namespace ORV
