#include "fsvr/static/FSvrMeshSolve.h"

namespace ORV {

int32_t fsvrCSymSolve(InductModel* m, cxNumber* x, int32_t nrhs)
{
    // The iteration needs some n / 4 to n steps on these systems, each a product of the whole
    // matrix: the blocked factorisation costs less, and its solves take every right-hand side.
    const int32_t threads = m->threads;
    if (!m->factored) {
        const int32_t status = fsvrCSymFactor(m->mesh, &m->factor, threads);
        if (status != 0) return status;
        m->factored = true;
        ++m->stats.factorisations;
        // The factor holds the system from here on.
        fsvrCSymFree(&m->mesh);
    }
    m->stats.solves += nrhs;
    return fsvrCSymFactorSolve(m->factor, x, nrhs, threads);
}

}  // namespace ORV
