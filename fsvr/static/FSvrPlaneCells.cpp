/*
 * Cuts the planes around a row of conductors into cells that follow the conductors' edges, for the
 * excitation of one record. fsvrPlaneMargin estimates from inductance and resistance how far
 * current spreads beside a cell; fsvrPlaneCells widens the excited record by it, joins that range
 * with the row's and sorts the edges into one list of cuts. The present planes share these cuts
 * and differ in height, thickness, conductivity and split. Their trees go into slots of the last
 * record, which is therefore left out of the row.
 */
#include "fsvr/static/FSvrPlaneCells.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fsvr/static/FSvrPartialL.h"
#include "fsvr/static/FSvrSkinSplit.h"

namespace ORV {

double fsvrPlaneMargin(const FilamentCell* cell, const InductModel& m)
{
    if (!m.topPresent && !m.substratePresent && !m.backPresent) return -1.0;
    const double omega = m.freq * FSVR_OMEGA_PER_MHZ;
    const double ls = fsvrPartialL(-cell->w, -cell->h, cell->h, cell->w, cell->w, cell->h, m.length);
    double best = HUGE_VAL;
    auto margin = [&](double d, double sigma) {
        // The plane is stood in for by a copy of the cell at gap d, with the plane's conductivity
        // in r.
        const double mutual = fsvrPartialL(-cell->w, d, cell->h, cell->w, cell->w, cell->h, m.length);
        const double r = m.length * 1e6 / (cell->w * sigma * cell->h);
        const double t = std::log(omega * (ls - mutual) / r);
        // The factor falls as reactance outgrows resistance: t = 0 gives about 15.8 d, t = 8 about
        // 6.8 d, t = -8 about 36.8 d. The closest limit among the planes wins.
        best = std::min(best, 5.0 * d * (std::sqrt(9.0 * t * t / 64.0 + 10.0) - 3.0 * t / 8.0));
    };
    const double upper = cell->y + 0.5 * cell->h, lower = cell->y - 0.5 * cell->h;
    if (m.topPresent) margin(m.topHeight - upper, m.topSigma);
    if (m.substratePresent) margin(lower - m.backThickness - m.substrateThickness, m.substrateSigma);
    if (m.backPresent) margin(lower - m.backThickness, m.backSigma);
    return best;
}

void fsvrPlaneCells(InductModel* m, int32_t i)
{
    if (!m->topPresent && !m->substratePresent && !m->backPresent) return;
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    double l0 = 0.0, r0 = 0.0;
    bool any = false;
    std::vector<double> edges;
    for (int32_t c = 0; c + 1 < records; ++c) {
        for (const FilamentCell* cell : m->conductors[c].cells) {
            if (!cell) continue;
            const double left = cell->x - 0.5 * cell->w, right = cell->x + 0.5 * cell->w;
            l0 = any ? std::min(l0, left) : left;
            r0 = any ? std::max(r0, right) : right;
            any = true;
            edges.push_back(left);
            edges.push_back(right);
        }
    }
    double l1 = HUGE_VAL, r1 = -HUGE_VAL;
    for (const FilamentCell* cell : m->conductors[i].cells) {
        if (!cell) continue;
        // The margin takes the sign of the gap, so the clamp keeps the range from shrinking inside
        // the cell's own edges.
        const double margin = std::max(0.0, fsvrPlaneMargin(cell, *m));
        l1 = std::min(l1, cell->x - 0.5 * cell->w - margin);
        r1 = std::max(r1, cell->x + 0.5 * cell->w + margin);
    }
    // Without cells in the excited record the range is still inverted and collapses to 0.
    if (!(l1 <= r1)) l1 = r1 = 0.0;
    const double lo = std::min(l0, l1), hi = std::max(r0, r1);
    // Parts narrower than this are left out (zero-width cells would make the matrices undefined).
    const double tiny = 1e-9 * std::max(1.0, hi - lo);
    edges.push_back(lo);
    edges.push_back(hi);
    // The inner ends matter where the margin stops within the row: row 0 to 10 and range 4 to 20
    // also cut at 4.
    edges.push_back(std::max(l0, l1));
    edges.push_back(std::min(r0, r1));
    std::sort(edges.begin(), edges.end());
    std::vector<double> cuts;
    for (double e : edges)
        if (cuts.empty() || e - cuts.back() > tiny) cuts.push_back(e);
    if (cuts.size() >= 2) {
        // Beyond the row: parts doubling outwards from the width of the row's outermost part.
        std::vector<double> outer;
        auto grow = [&](double from, double to, double width) {
            const double dir = to < from ? -1.0 : 1.0;
            double at = from;
            // The factor 1.5 keeps the last part wider than half its neighbour: length 10 from
            // width 1 gives parts 1, 2, 4 and 3.
            while (std::fabs(to - at) > 1.5 * width) {
                at += dir * width;
                outer.push_back(at);
                width *= 2.0;
            }
        };
        // The tolerance is needed because merging may have kept a cut up to tiny away from the
        // row's edge.
        const std::size_t a = static_cast<std::size_t>(
            std::lower_bound(cuts.begin(), cuts.end(), l0 - tiny) - cuts.begin());
        const std::size_t b = static_cast<std::size_t>(
            std::upper_bound(cuts.begin(), cuts.end(), r0 + tiny) - cuts.begin()) - 1;
        if (a + 1 < cuts.size() && cuts[a] - lo > tiny) grow(cuts[a], lo, cuts[a + 1] - cuts[a]);
        if (b >= 1 && b < cuts.size() && hi - cuts[b] > tiny) grow(cuts[b], hi, cuts[b] - cuts[b - 1]);
        // Added only after both sides have grown, since a and b index the cuts as they were.
        cuts.insert(cuts.end(), outer.begin(), outer.end());
        std::sort(cuts.begin(), cuts.end());
    }
    InductConductor& last = m->conductors.back();
    int32_t slot = m->planeSlotStart;
    auto build = [&](double yc, double thickness, double sigma, int32_t pattern, bool split, bool lowerFace) {
        fsvrReleaseCell(last.cells[slot]);
        last.cells[slot] = nullptr;
        // The part at the facing side is one skin depth thick, at most half the plane: depth 2 in
        // thickness 10 gives s = 0.2 before quantising, or 0.8 where the lower face is the facing
        // one.
        const double mfrac = std::min(0.5, fsvrSkinDepth(sigma, m->freq) / thickness);
        const double s = lowerFace ? fsvrQuantise(1.0 - mfrac) : fsvrQuantise(mfrac);
        std::vector<FilamentCell*> parts;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double pa = cuts[k], pb = cuts[k + 1];
            if (pb - pa <= tiny) continue;
            FilamentCell* part = fsvrNewCell(0.5 * (pa + pb), yc, pb - pa, thickness, sigma);
            if (split) fsvrSplitCell(part, pattern, 0.5, s);
            parts.push_back(part);
        }
        // The parts under a tree of cells of at most four children each.
        std::function<FilamentCell*(std::size_t, std::size_t, bool)> node = [&](std::size_t from, std::size_t to,
                                                                                 bool top) -> FilamentCell* {
            // The top call wraps even a single part, so the slot holds an unsplit parent.
            if (to - from == 1 && !top) return parts[from];
            const double a = parts[from]->x - 0.5 * parts[from]->w, b = parts[to - 1]->x + 0.5 * parts[to - 1]->w;
            FilamentCell* cell = fsvrNewCell(0.5 * (a + b), yc, b - a, thickness, sigma);
            // Groups never exceed the parts, so none is empty: 10 parts divide into 2, 3, 2 and 3.
            const std::size_t n = to - from, groups = std::min<std::size_t>(4, n);
            for (std::size_t g = 0; g < groups; ++g)
                cell->children[cell->childCount++] = node(from + n * g / groups, from + n * (g + 1) / groups, false);
            return cell;
        };
        last.cells[slot] = parts.empty() ? fsvrNewCell(0.5 * (lo + hi), yc, hi - lo, thickness, sigma)
                                         : node(0, parts.size(), true);
        ++slot;
    };
    // The call order fixes the slots: an absent plane takes none and the next moves up.
    if (m->topPresent)
        build(m->topHeight + 0.5 * m->topThickness, m->topThickness, m->topSigma, 14, true, true);
    if (m->substratePresent)
        build(m->backThickness + 0.5 * m->substrateThickness, m->substrateThickness, m->substrateSigma,
              11, true, false);
    // The back plane is split only when no substrate lies between it and the conductors.
    if (m->backPresent)
        build(0.5 * m->backThickness, m->backThickness, m->backSigma, 11, !m->substratePresent, false);
}

}  // namespace ORV
