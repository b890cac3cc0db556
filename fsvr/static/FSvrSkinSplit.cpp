#include "fsvr/static/FSvrSkinSplit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ORV {

double fsvrSkinDepth(double sigma, double freqMHz)
{
    return std::sqrt(1e6 / (sigma * M_PI * freqMHz * FSVR_MU0));
}

void fsvrSkinSplit(FilamentCell* cell, double delta)
{
    const double w = cell->w, h = cell->h;
    const double a = w / delta, b = h / delta;
    const int ia = a < 2.0 ? 0 : (a < 10.0 ? 1 : 2);
    const int ib = b < 2.0 ? 0 : (b < 10.0 ? 1 : 2);
    const double px = fsvrQuantise(delta / w), pxr = fsvrQuantise(1.0 - delta / w);
    const double sy = fsvrQuantise(delta / h), syl = fsvrQuantise(1.0 - delta / h);
    FilamentCell** c = cell->children;
    if (ia == 0 && ib == 0) return;
    if (ib == 0) {
        fsvrSplitCell(cell, 5, 0.5, 0.5);
        if (ia == 2) {
            fsvrSplitCell(c[0], 5, px, 0.5);
            fsvrSplitCell(c[1], 5, pxr, 0.5);
        }
    } else if (ia == 0) {
        fsvrSplitCell(cell, 10, 0.5, 0.5);
        if (ib == 2) {
            fsvrSplitCell(c[0], 10, 0.5, sy);
            fsvrSplitCell(c[1], 10, 0.5, syl);
        }
    } else if (ia == 1 && ib == 1) {
        fsvrSplitCell(cell, 15, 0.5, 0.5);
    } else if (ia == 2 && ib == 1) {
        fsvrSplitCell(cell, 5, 0.5, 0.5);
        fsvrSplitCell(c[0], 15, px, 0.5);
        fsvrSplitCell(c[1], 15, pxr, 0.5);
    } else if (ia == 1 && ib == 2) {
        fsvrSplitCell(cell, 10, 0.5, 0.5);
        fsvrSplitCell(c[0], 15, 0.5, sy);
        fsvrSplitCell(c[1], 15, 0.5, syl);
    } else {
        fsvrSplitCell(cell, 15, 0.5, 0.5);
        fsvrSplitCell(c[0], 15, px, sy);
        fsvrSplitCell(c[1], 15, px, syl);
        fsvrSplitCell(c[2], 15, pxr, sy);
        fsvrSplitCell(c[3], 15, pxr, syl);
    }
}

namespace {

// Cuts (ascending) of a leaf spanning [u, v] inside a conductor spanning [lo, hi]: no part wider
// than 1.5 times its distance from the nearer face and none below t0, so that the parts grow from
// t0 at the faces by factors of 2.5; the last part of a run may reach 1.5 times its step. Stops
// once the cuts exceed limit (the caller then leaves the cell as it is).
void gradedCuts(double u, double v, double lo, double hi, double t0, std::size_t limit, std::vector<double>* cuts)
{
    const double mid = 0.5 * (lo + hi), tol = 1e-9 * (hi - lo);
    const auto size = [&](double d) { return std::max(t0, 1.5 * d); };
    if (u < mid - tol && mid + tol < v) {
        if (v - u <= 1.5 * size(std::min(u - lo, hi - v))) return;
        gradedCuts(u, mid, lo, hi, t0, limit, cuts);
        if (cuts->size() > limit) return;
        cuts->push_back(mid);
        gradedCuts(mid, v, lo, hi, t0, limit, cuts);
        return;
    }
    if (0.5 * (u + v) <= mid) {
        while (v - u > 1.5 * size(u - lo) && cuts->size() <= limit) {
            const double next = u + size(u - lo);
            if (!(next > u)) break;  // t0 below the spacing of doubles there
            u = next;
            cuts->push_back(u);
        }
    } else {
        const std::size_t first = cuts->size();
        while (v - u > 1.5 * size(hi - v) && cuts->size() <= limit) {
            const double next = v - size(hi - v);
            if (!(next < v)) break;
            v = next;
            cuts->push_back(v);
        }
        std::reverse(cuts->begin() + static_cast<std::ptrdiff_t>(first), cuts->end());
    }
}

}  // namespace

int64_t fsvrSkinGrade(FilamentCell* cell, double delta, int64_t maxLeaves)
{
    std::vector<FilamentCell*> leaves, slabs;
    fsvrCollectLeaves(cell, &leaves);
    const int64_t before = static_cast<int64_t>(leaves.size());
    const double t0 = 0.5 * delta;
    if (!(t0 > 0.0) || !std::isfinite(t0)) return before;
    // Only across the sizes the skin split cuts (two skin depths and more).
    const bool acrossX = cell->w >= 2.0 * delta, acrossY = cell->h >= 2.0 * delta;
    if (!acrossX && !acrossY) return before;
    const double xlo = cell->x - 0.5 * cell->w, xhi = cell->x + 0.5 * cell->w;
    const double ylo = cell->y - 0.5 * cell->h, yhi = cell->y + 0.5 * cell->h;
    // Cells of some 1e12 skin depths and more (no real cross-section) stay as the skin split made them.
    const std::size_t maxCuts = 30;
    std::vector<std::vector<double>> cutsX(leaves.size()), cutsY(leaves.size());
    double total = 0.0;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const FilamentCell* leaf = leaves[k];
        if (acrossX)
            gradedCuts(leaf->x - 0.5 * leaf->w, leaf->x + 0.5 * leaf->w, xlo, xhi, t0, maxCuts, &cutsX[k]);
        if (acrossY)
            gradedCuts(leaf->y - 0.5 * leaf->h, leaf->y + 0.5 * leaf->h, ylo, yhi, t0, maxCuts, &cutsY[k]);
        if (cutsX[k].size() > maxCuts || cutsY[k].size() > maxCuts) return before;
        total += static_cast<double>(cutsX[k].size() + 1) * static_cast<double>(cutsY[k].size() + 1);
    }
    if (maxLeaves > 0 && total > static_cast<double>(maxLeaves)) return before;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        FilamentCell* leaf = leaves[k];
        // Across x: a chain of left/right splits at the cuts, left to right.
        FilamentCell* rest = leaf;
        for (double c : cutsX[k]) {
            const double left = rest->x - 0.5 * rest->w;
            fsvrSplitCell(rest, 5, (c - left) / rest->w, 0.5);
            rest = rest->children[1];
        }
        // Across y in every part: upper/lower splits at the cuts, top to bottom.
        if (cutsY[k].empty()) continue;
        slabs.clear();
        fsvrCollectLeaves(leaf, &slabs);
        for (FilamentCell* slab : slabs) {
            FilamentCell* lower = slab;
            for (auto c = cutsY[k].rbegin(); c != cutsY[k].rend(); ++c) {
                const double top = lower->y + 0.5 * lower->h;
                fsvrSplitCell(lower, 10, 0.5, (top - *c) / lower->h);
                lower = lower->children[1];
            }
        }
    }
    return static_cast<int64_t>(total);
}

}  // namespace ORV
