#include "fsvr/static/FSvrExcite.h"

#include <algorithm>
#include <cmath>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/static/FSvrMeshAssembly.h"
#include "fsvr/static/FSvrMeshSolve.h"
#include "fsvr/static/FSvrPlaneCells.h"
#include "fsvr/static/FSvrRefine.h"
#include "fsvr/static/FSvrSkinSplit.h"
#include "fsvr/static/FSvrTwoLevel.h"

namespace ORV {

namespace {

// The last filament of conductor record c.
int32_t lastFilament(const InductModel& m, int32_t c)
{
    const int32_t records = static_cast<int32_t>(m.conductors.size());
    return (c + 1 < records ? m.conductors[c + 1].first : m.filamentCount) - 1;
}

// The patterns inside the conductors the rule refines: their cumulative unknowns but the last.
void innerPatterns(const InductModel& m, const InductRefineRule& rule, std::vector<int32_t>* inner)
{
    const int32_t records = static_cast<int32_t>(m.conductors.size());
    const int32_t order = m.filamentCount - m.layerMode;
    inner->clear();
    for (int32_t r = 0; r < records; ++r)
        if (rule.Refines(r))
            for (int32_t q = m.conductors[r].first; q < std::min(order, lastFilament(m, r)); ++q) inner->push_back(q);
}

// A refined system is solved by the iteration over the first system's factor while the inner
// patterns of its refining conductors hold fewer than kInnerShare of its unknowns: to a relative
// residual of kIterationTolerance within kMostIterations iterations.
constexpr double kInnerShare = 0.7;
constexpr double kIterationTolerance = 1e-10;
constexpr int32_t kMostIterations = 200;

// Solves the present mesh system for x (the right-hand side on entry): by the iteration over the
// coarse level where the inner patterns allow, else (or when it does not converge) by the
// factorisation. 0, -1 (a singular system) or FSvrCode::MEMORY.
int32_t solveSystem(InductModel* m, const TwoLevelCoarse& coarse, const std::vector<int32_t>& inner,
                    std::vector<cxNumber>* x)
{
    const int32_t order = m->filamentCount - m->layerMode;
    std::vector<int32_t> baseOf;
    std::vector<double> area;
    int32_t solved = -1;
    if (!inner.empty() && static_cast<double>(inner.size()) < kInnerShare * order &&
        fsvrTwoLevelMap(*m, coarse, &baseOf, &area)) {
        std::vector<cxNumber> b(*x);
        TwoLevelStats ts;
        solved = fsvrTwoLevelSolve(m->mesh, coarse, baseOf, area, m->blockStart, inner, m->threads, b.data(),
                                   x->data(), kIterationTolerance, kMostIterations, &ts);
        m->stats.iterations += ts.iterations;
        if (solved == FSvrCode::MEMORY) return solved;
        if (solved == 0) ++m->stats.solves;
        else x->swap(b);
    }
    if (solved != 0) {
        solved = fsvrCSymSolve(m, x->data());
        if (solved != 0) return solved == FSvrCode::MEMORY ? solved : -1;
    }
    return 0;
}

}  // namespace

void fsvrFirstCells(InductModel* m, int32_t i)
{
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    int64_t filaments = 0;
    for (int32_t r = 0; r < records; ++r) {
        std::vector<FilamentCell*>& cells = m->conductors[r].cells;
        const int32_t end = r == records - 1 ? m->planeSlotStart : static_cast<int32_t>(cells.size());
        for (int32_t c = 0; c < end; ++c)
            if (cells[c]) {
                const double delta = fsvrSkinDepth(cells[c]->sigma, m->freq);
                fsvrSkinSplit(cells[c], delta);
                const int64_t room = m->maxFilaments > 0 ? std::max<int64_t>(1, m->maxFilaments - filaments) : 0;
                filaments += fsvrSkinGrade(cells[c], delta, room);
            }
    }
    fsvrPlaneCells(m, i);
}

void fsvrReleaseRefinement(InductModel* m)
{
    for (InductConductor& rec : m->conductors)
        for (FilamentCell* cell : rec.cells) fsvrReleaseChildren(cell);
}

// Only the conductors that carry the excitation's current refine, by the refinement rule: the
// excited one, the return (loop mode) and, from the first solve on, those carrying a share of the
// excited one's current. Each step trial-splits their strongest filaments, so an excitation's
// refined part does not grow with the number of conductors; the others keep the cells of the
// first system. After the rule's least steps, within the maximum regrid count, the refinement
// stops once every refining conductor's current moved by at most the regrid threshold of the
// excited conductor's current (real and imaginary parts apart).
int32_t fsvrExcite(InductModel* m, int32_t i, std::vector<cxNumber>* cur)
{
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    const int32_t k = records - m->layerMode;
    const bool loop = m->layerMode == 1;
    std::vector<cxNumber> prev(static_cast<std::size_t>(k), cxNumber(0.0, 0.0));
    cur->assign(static_cast<std::size_t>(k), cxNumber(0.0, 0.0));
    std::vector<cxNumber> x;
    const int32_t maxSteps = std::max(1, m->maxRegrid);
    const int32_t leastSteps = InductRefineRule::LeastSteps(k, maxSteps);
    InductRefineRule rule = InductRefineRule::Excitation(records, i, loop, m->refineAll);
    fsvrFirstCells(m, i);
    TwoLevelCoarse coarse;
    std::vector<int32_t> inner;
    double f = 1.0, g = 1.0;
    int32_t status = 0;
    for (int32_t step = 0;
         step < maxSteps && (step < leastSteps || !(f <= m->regridThresh && g <= m->regridThresh)); ++step) {
        if (step == 1) rule.Join(*cur, i);
        if (step > 0) fsvrRefine(m, x.data(), rule.AtStep(step));
        fsvrNumberFilaments(m);
        m->stats.maxFilaments = std::max(m->stats.maxFilaments, m->filamentCount);
        status = fsvrAssembleZ(m);
        if (status != 0) break;
        const int32_t order = m->filamentCount - m->layerMode;
        x.assign(static_cast<std::size_t>(order), cxNumber(0.0, 0.0));
        // Unit voltage on conductor i against the return (loop) or the others (partial).
        x[lastFilament(*m, i)] = 1.0;
        if (loop && i > 0) x[lastFilament(*m, i - 1)] = -1.0;
        inner.clear();
        if (step > 0 && m->mesh.elem) innerPatterns(*m, rule, &inner);
        status = solveSystem(m, coarse, inner, &x);
        if (status != 0) break;
        // The first system is the coarse level of the later ones (an excitation of one step keeps
        // its factor for the next excitation of the same system).
        if (step == 0 && m->factored && maxSteps > 1) fsvrTwoLevelCoarse(m, &coarse);
        for (int32_t c = 0; c < k; ++c) {
            (*cur)[c] = x[lastFilament(*m, c)];
            if (loop && c > 0) (*cur)[c] -= x[lastFilament(*m, c - 1)];
        }
        const double re = std::fabs((*cur)[i].real()), im = std::fabs((*cur)[i].imag());
        f = g = 0.0;
        for (int32_t c = 0; c < k; ++c)
            if (rule.Refines(c)) {
                f = std::max(f, std::fabs(prev[c].real() - (*cur)[c].real()) / re);
                g = std::max(g, std::fabs(prev[c].imag() - (*cur)[c].imag()) / im);
            }
        prev = *cur;
    }
    fsvrReleaseRefinement(m);
    return status;
}

}  // namespace ORV
