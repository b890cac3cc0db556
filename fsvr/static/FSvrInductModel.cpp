/*
 * Turns an extraction job into conductor records of root cells and numbers the leaves of their
 * trees as filaments. Signal groups come first in the records; the reference group and the planes
 * share the last one. Numbering follows record order and must be repeated whenever a tree changes,
 * since the list holds plain pointers to the leaves.
 */
#include "fsvr/static/FSvrInductModel.h"

#include <cmath>
#include <new>

namespace ORV {

InductModel::~InductModel()
{
    // The records own their root cells; plane slots that are still null pass through, as
    // fsvrReleaseCell ignores null.
    for (InductConductor& c : conductors)
        for (FilamentCell* cell : c.cells) fsvrReleaseCell(cell);
    fsvrCSymFree(&mesh);
    fsvrCSymFree(&currents);
    fsvrCVectorFree(&selfZ);
}

int32_t fsvrBuildModel(const InductJob& job, InductModel* m)
{
    m->freq = job.freq;
    m->length = job.length * job.unit;
    m->unit = job.unit;
    m->substratePresent = job.substratePresent;
    m->backPresent = job.backPresent;
    m->topPresent = job.topPresent;
    m->substrateThickness = job.substratePresent ? job.substrateThickness * job.unit : 0.0;
    m->topThickness = job.topPresent ? job.topThickness * job.unit : 0.0;
    m->backThickness = job.backPresent ? job.backThickness * job.unit : 0.0;
    m->topHeight = job.topHeight;
    m->topSigma = job.topPresent ? job.topSigma : 0.0;
    m->backSigma = job.backPresent ? job.backSigma : 0.0;
    m->substrateSigma = job.substratePresent ? job.substrateSigma : 0.0;
    m->layerMode = job.layerMode;
    m->residError = job.residError;
    m->regridThresh = job.regridThresh;
    m->regridFrac = job.regridFrac;
    m->maxRegrid = job.maxRegrid;
    m->precond = job.precond;
    const bool planes = job.substratePresent || job.backPresent || job.topPresent;
    const bool reference = !job.reference.empty();
    if (planes && job.layerMode == 0) return -2;
    if (!reference && !planes && job.layerMode == 1) return -1;
    // Job heights start at the top face of the substrate, model heights at the bottom of the back
    // plane. With a back plane of 5 and a substrate of 100, a rectangle from 2 to 4 gets its
    // centre at 3 + 105 = 108. Absent planes were set to zero thickness above.
    const double lift = m->backThickness + m->substrateThickness;
    auto cellsOf = [&](const std::vector<InductRect>& rects, InductConductor* rec) {
        for (const InductRect& r : rects) {
            rec->cells.push_back(fsvrNewCell(0.5 * (r.x1 + r.x2), 0.5 * (r.y1 + r.y2) + lift,
                                             std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1), r.sigma));
        }
    };
    m->conductors.resize(job.signal.size() + ((reference || planes) ? 1 : 0));
    for (std::size_t g = 0; g < job.signal.size(); ++g) cellsOf(job.signal[g], &m->conductors[g]);
    if (reference || planes) {
        InductConductor& last = m->conductors.back();
        if (reference) cellsOf(job.reference[0], &last);
        m->planeSlotStart = static_cast<int32_t>(last.cells.size());
        // The flags are added up as numbers, so each must be 0 or 1 to give one slot per plane.
        const int32_t slots = job.topPresent + job.substratePresent + job.backPresent;
        for (int32_t k = 0; k < slots; ++k) last.cells.push_back(nullptr);
    } else {
        // Here the last record is a signal group, so the job must hold at least one.
        m->planeSlotStart = static_cast<int32_t>(m->conductors.back().cells.size());
    }
    // Loop mode takes one record off the order, the return path: two signal groups and a reference
    // give 3 - 1 = 2, in partial mode 3.
    const int32_t k = static_cast<int32_t>(m->conductors.size()) - m->layerMode;
    if (fsvrCSymNew(&m->currents, k) != 0) throw std::bad_alloc();
    m->resultR.assign(fsvrPackedSize(k), 0.0);
    m->resultL.assign(fsvrPackedSize(k), 0.0);
    return 0;
}

void fsvrNumberFilaments(InductModel* m)
{
    m->leaves.clear();
    m->blockStart.clear();
    for (std::size_t r = 0; r < m->conductors.size(); ++r) {
        InductConductor& rec = m->conductors[r];
        rec.first = static_cast<int32_t>(m->leaves.size());
        for (FilamentCell* cell : rec.cells)
            if (cell) fsvrCollectLeaves(cell, &m->leaves);
        // Partial mode starts a block at each record that has filaments, loop mode just at the
        // first record.
        const bool start = m->layerMode == 0 || r == 0;
        m->blockStart.resize(m->leaves.size(), 0);
        // A record without filaments has its first number equal to the leaf count, where there is
        // no entry to mark.
        if (start && static_cast<std::size_t>(rec.first) < m->leaves.size()) m->blockStart[rec.first] = 1;
    }
    m->filamentCount = static_cast<int32_t>(m->leaves.size());
}

}  // namespace ORV
