#include "fsvr/static/FSvrRefine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ORV {

namespace {

// The filament currents i = D x on the leaves (the dropped last unknown of loop mode counts as 0).
void leafCurrents(InductModel* m, const cxNumber* x)
{
    const int32_t n = m->filamentCount;
    const int32_t unknowns = n - m->layerMode;
    auto value = [&](int32_t k) { return k < unknowns ? x[k] : cxNumber(0.0, 0.0); };
    for (int32_t k = 0; k < n; ++k) {
        const cxNumber i = m->blockStart[k] ? value(k) : value(k) - value(k - 1);
        m->leaves[k]->curRe = i.real();
        m->leaves[k]->curIm = i.imag();
    }
}

// Trial cells get the split their children's currents ask for.
void settleTrials(InductModel* m)
{
    std::function<void(FilamentCell*)> settle = [&](FilamentCell* cell) {
        if (cell->trial) {
            cell->trial = 0;
            int32_t pattern;
            double p, s;
            const FilamentCell* const kids[4] = {cell->children[0], cell->children[1], cell->children[2],
                                                 cell->children[3]};
            fsvrChooseSplit(kids, &pattern, &p, &s);
            fsvrSplitCell(cell, pattern, p, s);
            return;
        }
        for (int32_t k = 0; k < cell->childCount; ++k) settle(cell->children[k]);
    };
    for (InductConductor& rec : m->conductors)
        for (FilamentCell* cell : rec.cells)
            if (cell) settle(cell);
}

// Trial-splits the strongest leaves of the records the rule refines.
void trialSplit(InductModel* m, const InductRefineRule& rule)
{
    const int32_t leaves = m->filamentCount;
    if (leaves == 0) return;
    std::vector<uint8_t> allowed(static_cast<std::size_t>(leaves), 1);
    if (!rule.refining.empty()) {
        const int32_t records = static_cast<int32_t>(m->conductors.size());
        for (int32_t r = 0; r < records; ++r) {
            const int32_t end = r + 1 < records ? m->conductors[r + 1].first : leaves;
            for (int32_t k = m->conductors[r].first; k < end; ++k) allowed[k] = rule.refining[r];
        }
    }
    std::vector<double> mags(static_cast<std::size_t>(leaves));
    std::vector<double> sorted;
    for (int32_t k = 0; k < leaves; ++k) {
        mags[k] = std::hypot(m->leaves[k]->curRe, m->leaves[k]->curIm);
        if (allowed[k]) sorted.push_back(mags[k]);
    }
    if (sorted.empty()) return;
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    const int64_t candidates = static_cast<int64_t>(sorted.size());
    // The share of all leaves, or with refining records named that share of theirs where it is
    // fewer, and at least the least share of theirs.
    int64_t pos = static_cast<int64_t>(std::ceil(static_cast<double>(leaves) * m->regridFrac));
    if (!rule.refining.empty()) {
        const double own = std::ceil(static_cast<double>(candidates) * m->regridFrac);
        const double least = std::ceil(static_cast<double>(candidates) * rule.leastShare);
        pos = static_cast<int64_t>(std::max(std::min(static_cast<double>(pos), own), least));
    }
    pos = std::min<int64_t>(candidates, std::max<int64_t>(1, pos));
    const double threshold = sorted[static_cast<std::size_t>(pos - 1)];
    int64_t count = leaves;
    for (int32_t k = 0; k < leaves; ++k) {
        // A leaf without current is never split: a threshold of 0 would split every new leaf.
        if (!allowed[k] || !(mags[k] >= threshold) || mags[k] == 0.0) continue;
        if (m->maxFilaments > 0 && count + 3 > m->maxFilaments) break;
        FilamentCell* leaf = m->leaves[k];
        fsvrSplitCell(leaf, 15, 0.5, 0.5);
        leaf->trial = 1;
        count += 3;
    }
}

}  // namespace

void fsvrChooseSplit(const FilamentCell* const c[4], int32_t* pattern, double* p, double* s)
{
    double mag[4], re[4], im[4];
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        re[k] = c[k]->curRe;
        im[k] = c[k]->curIm;
        mag[k] = std::hypot(re[k], im[k]);
        sum += mag[k];
    }
    // The left part's share equals the right column's share of the current.
    *p = fsvrQuantise((mag[2] + mag[3]) / sum);
    *s = fsvrQuantise((mag[1] + mag[3]) / sum);
    auto variance = [](const double* e) {
        double s1 = 0.0, s2 = 0.0;
        for (int k = 0; k < 4; ++k) {
            s1 += e[k];
            s2 += e[k] * e[k];
        }
        return s2 / 4.0 - s1 * s1 / 16.0;
    };
    const double* e = variance(im) > variance(re) ? im : re;
    // Relative difference of a pair; an infinite one where only one of them is 0.
    auto rel = [](double u, double v) {
        const double d = std::fabs(u - v);
        if (d == 0.0) return 0.0;
        const double m = std::min(std::fabs(u), std::fabs(v));
        return m == 0.0 ? HUGE_VAL : d / m;
    };
    const double top = rel(e[0], e[2]), left = rel(e[0], e[1]);
    const double bottom = rel(e[1], e[3]), right = rel(e[3], e[2]);
    int32_t bits = (top > 0.25 ? 1 : 0) | (left > 0.25 ? 2 : 0) | (bottom > 0.25 ? 4 : 0) |
                   (right > 0.25 ? 8 : 0);
    switch (bits) {
    case 1: case 4: bits = 5; break;
    case 2: case 8: bits = 10; break;
    case 3: bits = right > bottom ? 11 : 7; break;
    case 6: bits = right > top ? 14 : 7; break;
    case 9: bits = left > bottom ? 11 : 13; break;
    case 12: bits = left > top ? 14 : 13; break;
    default: break;
    }
    *pattern = bits;
}

void fsvrRefine(InductModel* m, const cxNumber* x, const InductRefineRule& rule)
{
    leafCurrents(m, x);
    settleTrials(m);
    fsvrNumberFilaments(m);
    trialSplit(m, rule);
}

}  // namespace ORV
