// Filament model: cells, skin-depth subdivision, plane cells and the numbering of the filaments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrPartialL.h"

namespace ORV {

// The model owns its cell trees and matrices. Plane slots that were never filled are null, which
// fsvrReleaseCell accepts.
InductModel::~InductModel()
{
    for (InductConductor& c : conductors)
        for (FilamentCell* cell : c.cells) fsvrReleaseCell(cell);
    fsvrCSymFree(&mesh);
    fsvrCSymFree(&currents);
    fsvrCVectorFree(&selfZ);
}

// One instance for the whole process, built on the first call. The reference is writable, so a
// change is seen by every later caller.
FSvrStaticTuning& fsvrStaticTuning()
{
    static FSvrStaticTuning tuning;
    return tuning;
}

// Falls with the square root of the frequency: four times the frequency halves the depth. A zero
// frequency gives infinity, which fsvrSkinSplit and fsvrSkinGrade both answer by leaving the cell
// whole.
double fsvrSkinDepth(double sigma, double freqMHz)
{
    return std::sqrt(1e6 / (sigma * M_PI * freqMHz * FSVR_MU0));
}

// Rounds a share to the nearest sixteenth and holds it within 1/16 to 15/16, so neither part of a
// split gets zero width. For example 0.3 gives floor(5.3) = 5, so 0.3125.
double fsvrQuantise(double v)
{
    double k = std::floor(16.0 * v + 0.5);
    if (!(k >= 1.0)) k = 1.0;  // NaN too
    if (k > 15.0) k = 15.0;
    return k / 16.0;
}

// x and y are the centre, w and h the full sizes. The caller owns the cell until it hangs it in a
// tree or a conductor record.
FilamentCell* fsvrNewCell(double x, double y, double w, double h, double sigma)
{
    auto* cell = new FilamentCell{};
    cell->x = x;
    cell->y = y;
    cell->w = w;
    cell->h = h;
    cell->sigma = sigma;
    return cell;
}

// Makes the cell a leaf again. The pointers in children stay behind stale, so childCount must be
// the bound of every walk over them.
void fsvrReleaseChildren(FilamentCell* cell)
{
    if (!cell) return;
    for (int32_t k = 0; k < cell->childCount; ++k) fsvrReleaseCell(cell->children[k]);
    cell->childCount = 0;
    cell->trial = 0;
}

void fsvrReleaseCell(FilamentCell* cell)
{
    if (!cell) return;
    fsvrReleaseChildren(cell);
    delete cell;
}

// p is the left parts' share of the width and s the upper parts' share of the height. With x = 0,
// w = 8 and p = 0.25 the left part is centred at -3 with width 2 and the right one at 1 with width
// 6. An earlier split is dropped, and an unknown pattern leaves a leaf and returns 0.
int32_t fsvrSplitCell(FilamentCell* cell, int32_t pattern, double p, double s)
{
    const double x0 = cell->x, y0 = cell->y, w = cell->w, h = cell->h, sg = cell->sigma;
    // Parts: left/right in x, upper/lower in y.
    const double xl = x0 - (1.0 - p) * w / 2.0, wl = p * w;
    const double xr = x0 + p * w / 2.0, wr = (1.0 - p) * w;
    const double yu = y0 + (1.0 - s) * h / 2.0, hu = s * h;
    const double yd = y0 - s * h / 2.0, hd = (1.0 - s) * h;
    struct Part {
        double x, y, w, h;
    };
    Part parts[4];
    int32_t n = 0;
    auto add = [&](double x, double y, double pw, double ph) { parts[n++] = Part{x, y, pw, ph}; };
    // The order of the parts is relied on by the callers: left before right, and upper before
    // lower within a column. fsvrSkinSplit picks quadrants by index, and fsvrSkinGrade goes on in
    // child 1.
    switch (pattern) {
    case 5: add(xl, y0, wl, h); add(xr, y0, wr, h); break;
    case 10: add(x0, yu, w, hu); add(x0, yd, w, hd); break;
    case 15: add(xl, yu, wl, hu); add(xl, yd, wl, hd); add(xr, yu, wr, hu); add(xr, yd, wr, hd); break;
    case 7: add(xl, yu, wl, hu); add(xl, yd, wl, hd); add(xr, y0, wr, h); break;
    case 11: add(xl, yu, wl, hu); add(xr, yu, wr, hu); add(x0, yd, w, hd); break;
    case 13: add(xl, y0, wl, h); add(xr, yu, wr, hu); add(xr, yd, wr, hd); break;
    case 14: add(x0, yu, w, hu); add(xl, yd, wl, hd); add(xr, yd, wr, hd); break;
    default: break;
    }
    fsvrReleaseChildren(cell);
    cell->curRe = cell->curIm = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        cell->children[k] = fsvrNewCell(parts[k].x, parts[k].y, parts[k].w, parts[k].h, sg);
        // Counted one by one, so that if a later allocation throws, the tree holds exactly the
        // children built so far and can still be released.
        cell->childCount = k + 1;
    }
    return cell->childCount;
}

void fsvrSkinSplit(FilamentCell* cell, double delta)
{
    const double w = cell->w, h = cell->h;
    const double a = w / delta, b = h / delta;
    // Class 0 (under 2 skin depths) is not cut in that direction, class 1 (under 10) is halved,
    // and class 2 is halved with a thin part cut off at each outer face.
    const int ia = a < 2.0 ? 0 : (a < 10.0 ? 1 : 2);
    const int ib = b < 2.0 ? 0 : (b < 10.0 ? 1 : 2);
    // The shares apply to a half, not to the whole: at w = 16 delta, px is 1/16 of a half of 8
    // delta, a face part of 0.5 delta. The right half takes the complement, which puts its thin
    // part at the right face. The same holds for sy and syl in the upper and lower halves.
    const double px = fsvrQuantise(delta / w), pxr = fsvrQuantise(1.0 - delta / w);
    const double sy = fsvrQuantise(delta / h), syl = fsvrQuantise(1.0 - delta / h);
    // This is the cell's own child array, so c[0] to c[3] are valid only after the first split
    // below has filled them.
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
        // Each quadrant is cut towards its own corner, giving 16 leaves. Quadrants 0 and 1 are the
        // left ones, 0 and 2 the upper ones.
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
    // The tolerance keeps a leaf that ends at the middle, give or take rounding, from counting as
    // one that straddles it.
    const double mid = 0.5 * (lo + hi), tol = 1e-9 * (hi - lo);
    const auto size = [&](double d) { return std::max(t0, 1.5 * d); };
    if (u < mid - tol && mid + tol < v) {
        // Both halves would measure from their own face, so a straddling leaf is first tested
        // whole against the nearer one. Otherwise it is cut at the middle, and neither half
        // straddles it again.
        if (v - u <= 1.5 * size(std::min(u - lo, hi - v))) return;
        gradedCuts(u, mid, lo, hi, t0, limit, cuts);
        if (cuts->size() > limit) return;
        cuts->push_back(mid);
        gradedCuts(mid, v, lo, hi, t0, limit, cuts);
        return;
    }
    if (0.5 * (u + v) <= mid) {
        // With u = lo = 0, v = 20, the middle at 20 and t0 = 1 the cuts are 1, 2.5 and 6.25. The
        // rest of 13.75 is then below 1.5 times the next step of 9.375 and stays whole.
        while (v - u > 1.5 * size(u - lo) && cuts->size() <= limit) {
            const double next = u + size(u - lo);
            if (!(next > u)) break;  // t0 below the spacing of doubles there
            u = next;
            cuts->push_back(u);
        }
    } else {
        // Here the cuts are found from the high face downwards. Only this run is reversed, since
        // the list may already hold the ascending cuts of the lower half.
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

// Depth first in child order. This order becomes the filament numbering, so changing it renumbers
// the unknowns.
void collectLeaves(FilamentCell* cell, std::vector<FilamentCell*>* out)
{
    if (cell->childCount == 0) {
        out->push_back(cell);
        return;
    }
    for (int32_t k = 0; k < cell->childCount; ++k) collectLeaves(cell->children[k], out);
}

}  // namespace

// Works in two passes: all cuts are planned first and the tree is changed only if they are
// accepted, so a refusal leaves the cell as it was. Returns the leaf count in either case, which
// on a refusal may exceed maxLeaves. A maxLeaves of 0 or less sets no cap.
int64_t fsvrSkinGrade(FilamentCell* cell, double delta, int64_t maxLeaves)
{
    std::vector<FilamentCell*> leaves, slabs;
    collectLeaves(cell, &leaves);
    const int64_t before = static_cast<int64_t>(leaves.size());
    const double t0 = 0.5 * delta;
    if (!(t0 > 0.0) || !std::isfinite(t0)) return before;
    // Only across the sizes the skin split cuts (two skin depths and more).
    const bool acrossX = cell->w >= 2.0 * delta, acrossY = cell->h >= 2.0 * delta;
    if (!acrossX && !acrossY) return before;
    // The faces are those of the whole cell, not of the leaf, so inner leaves get coarser parts
    // than those at the faces.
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
        // Each leaf becomes a grid: 3 cuts across x and 1 across y make 4 * 2 = 8 leaves.
        total += static_cast<double>(cutsX[k].size() + 1) * static_cast<double>(cutsY[k].size() + 1);
    }
    if (maxLeaves > 0 && total > static_cast<double>(maxLeaves)) return before;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        FilamentCell* leaf = leaves[k];
        // Across x: a chain of left/right splits at the cuts, left to right.
        FilamentCell* rest = leaf;
        // The cuts must ascend, as each has to lie inside the rest that the previous split left on
        // the right. For a leaf from 0 to 20 and cuts 1 and 2.5 the shares are 1/20, then 1.5/19.
        // They are not rounded to sixteenths, so the parts meet the planned cuts.
        for (double c : cutsX[k]) {
            const double left = rest->x - 0.5 * rest->w;
            fsvrSplitCell(rest, 5, (c - left) / rest->w, 0.5);
            rest = rest->children[1];
        }
        // Across y in every part: upper/lower splits at the cuts, top to bottom.
        if (cutsY[k].empty()) continue;
        // The x parts are gathered before any split across y. Those splits add children below the
        // slabs and release none of them, so the pointers hold through the loop.
        slabs.clear();
        collectLeaves(leaf, &slabs);
        for (FilamentCell* slab : slabs) {
            FilamentCell* lower = slab;
            // The cuts ascend while the chain runs downwards from the top, hence the reverse walk.
            // Child 1 of pattern 10 is the lower part.
            for (auto c = cutsY[k].rbegin(); c != cutsY[k].rend(); ++c) {
                const double top = lower->y + 0.5 * lower->h;
                fsvrSplitCell(lower, 10, 0.5, (top - *c) / lower->h);
                lower = lower->children[1];
            }
        }
    }
    return static_cast<int64_t>(total);
}

// Expects a model without conductors, since cells are appended to the records. Returns -2 for
// planes outside loop mode and -1 for loop mode without any return. Both are checked before a cell
// is allocated, while a failed matrix allocation throws.
int32_t fsvrBuildModel(const InductJob& job, InductModel* m)
{
    m->freq = job.freq;
    m->length = job.length * job.unit;
    m->unit = job.unit;
    m->substratePresent = job.substratePresent;
    m->backPresent = job.backPresent;
    m->topPresent = job.topPresent;
    // An absent plane gets zero thickness, so the sums of thicknesses below need no test for
    // presence.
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
    // The stack starts at y = 0 with the back plane, then the substrate. With thicknesses 1 and 3,
    // a rectangle from y = 0 to 2 gets its centre at 5.
    const double lift = m->backThickness + m->substrateThickness;
    auto cellsOf = [&](const std::vector<InductRect>& rects, InductConductor* rec) {
        for (const InductRect& r : rects) {
            rec->cells.push_back(fsvrNewCell(0.5 * (r.x1 + r.x2), 0.5 * (r.y1 + r.y2) + lift,
                                             std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1), r.sigma));
        }
    };
    // The reference conductor and the planes share one extra record, which has to be the last: the
    // plane code and the loop-mode numbering both count on it.
    m->conductors.resize(job.signal.size() + ((reference || planes) ? 1 : 0));
    for (std::size_t g = 0; g < job.signal.size(); ++g) cellsOf(job.signal[g], &m->conductors[g]);
    if (reference || planes) {
        InductConductor& last = m->conductors.back();
        if (reference) cellsOf(job.reference[0], &last);
        m->planeSlotStart = static_cast<int32_t>(last.cells.size());
        const int32_t slots = job.topPresent + job.substratePresent + job.backPresent;
        // The slots stay null until fsvrPlaneCells fills them in the order top, substrate, back.
        // planeSlotStart parts them from the reference's own cells, which alone get the skin
        // split.
        for (int32_t k = 0; k < slots; ++k) last.cells.push_back(nullptr);
    } else {
        m->planeSlotStart = static_cast<int32_t>(m->conductors.back().cells.size());
    }
    // In loop mode the return is not a conductor of the result: 3 signals and a return give k = 3
    // and 6 packed values.
    const int32_t k = static_cast<int32_t>(m->conductors.size()) - m->layerMode;
    if (fsvrCSymNew(&m->currents, k) != 0) throw std::bad_alloc();
    m->resultR.assign(fsvrPackedSize(k), 0.0);
    m->resultL.assign(fsvrPackedSize(k), 0.0);
    return 0;
}

// Gives how far to each side of the cell the planes are to reach, as the smallest margin over the
// planes present, or -1 without planes.
double fsvrPlaneMargin(const FilamentCell* cell, const InductModel& m)
{
    if (!m.topPresent && !m.substratePresent && !m.backPresent) return -1.0;
    const double omega = m.freq * FSVR_OMEGA_PER_MHZ;
    const double ls = fsvrPartialL(-cell->w, -cell->h, cell->h, cell->w, cell->w, cell->h, m.length);
    double best = HUGE_VAL;
    auto margin = [&](double d, double sigma) {
        const double mutual = fsvrPartialL(-cell->w, d, cell->h, cell->w, cell->w, cell->h, m.length);
        const double r = m.length * 1e6 / (cell->w * sigma * cell->h);
        // t is the logarithm of the loop reactance over the cell's resistance. The margin shrinks
        // as t grows: about 15.8 d at t = 0 and 6.8 d at t = 8.
        const double t = std::log(omega * (ls - mutual) / r);
        best = std::min(best, 5.0 * d * (std::sqrt(9.0 * t * t / 64.0 + 10.0) - 3.0 * t / 8.0));
    };
    const double upper = cell->y + 0.5 * cell->h, lower = cell->y - 0.5 * cell->h;
    // d is the gap to the plane's near face: from the upper face of the cell for the top plane,
    // from its lower face for the two below.
    if (m.topPresent) margin(m.topHeight - upper, m.topSigma);
    if (m.substratePresent) margin(lower - m.backThickness - m.substrateThickness, m.substrateSigma);
    if (m.backPresent) margin(lower - m.backThickness, m.backSigma);
    return best;
}

// Rebuilds the plane cells for excitation i. The planes span the whole row of signal conductors
// and the excited one's margin, and are cut below the conductor edges, so their parts line up with
// the conductors.
void fsvrPlaneCells(InductModel* m, int32_t i)
{
    if (!m->topPresent && !m->substratePresent && !m->backPresent) return;
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    double l0 = 0.0, r0 = 0.0;
    bool any = false;
    std::vector<double> edges;
    // The last record is left out, as it holds the return and the plane slots themselves.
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
        const double margin = std::max(0.0, fsvrPlaneMargin(cell, *m));
        l1 = std::min(l1, cell->x - 0.5 * cell->w - margin);
        r1 = std::max(r1, cell->x + 0.5 * cell->w + margin);
    }
    // A conductor without cells leaves the bounds crossed. They then fall back to 0.
    if (!(l1 <= r1)) l1 = r1 = 0.0;
    const double lo = std::min(l0, l1), hi = std::max(r0, r1);
    // Parts narrower than this are left out (zero-width cells would make the matrices undefined).
    const double tiny = 1e-9 * std::max(1.0, hi - lo);
    edges.push_back(lo);
    edges.push_back(hi);
    // The inner of the two ends on each side is a cut as well, so a part begins where the row or
    // the margin stops.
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
            // From 0 to -20 with width 2 the cuts are -2, -6 and -14. The last 6 stay whole, being
            // under 1.5 times the next width of 16.
            while (std::fabs(to - at) > 1.5 * width) {
                at += dir * width;
                outer.push_back(at);
                width *= 2.0;
            }
        };
        // a and b are the cuts at the row's left and right ends. They are sought within tiny,
        // because the merging above may have kept a neighbour in place of the exact edge.
        const std::size_t a = static_cast<std::size_t>(
            std::lower_bound(cuts.begin(), cuts.end(), l0 - tiny) - cuts.begin());
        const std::size_t b = static_cast<std::size_t>(
            std::upper_bound(cuts.begin(), cuts.end(), r0 + tiny) - cuts.begin()) - 1;
        if (a + 1 < cuts.size() && cuts[a] - lo > tiny) grow(cuts[a], lo, cuts[a + 1] - cuts[a]);
        // Should no cut lie at or below the row's end, b wraps to a huge index, which the range
        // test rejects.
        if (b >= 1 && b < cuts.size() && hi - cuts[b] > tiny) grow(cuts[b], hi, cuts[b] - cuts[b - 1]);
        cuts.insert(cuts.end(), outer.begin(), outer.end());
        // The outward cuts were appended behind the others, the left ones descending, and the
        // parts below need ascending order.
        std::sort(cuts.begin(), cuts.end());
    }
    InductConductor& last = m->conductors.back();
    int32_t slot = m->planeSlotStart;
    auto build = [&](double yc, double thickness, double sigma, int32_t pattern, bool split, bool lowerFace) {
        // The slot is cleared at once, so an exception while building leaves no pointer to a
        // released cell.
        fsvrReleaseCell(last.cells[slot]);
        last.cells[slot] = nullptr;
        const double mfrac = std::min(0.5, fsvrSkinDepth(sigma, m->freq) / thickness);
        // The thin layer, at most half the thickness, goes to the face towards the conductors.
        // With a skin depth of a quarter of the thickness, s is 0.75 for the top plane (thin part
        // below) and 0.25 for the others (thin part above). Patterns 14 and 11 halve just that
        // layer sideways.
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
            // A single part is returned as it is, except at the root, which is always a new cell
            // spanning the plane.
            if (to - from == 1 && !top) return parts[from];
            const double a = parts[from]->x - 0.5 * parts[from]->w, b = parts[to - 1]->x + 0.5 * parts[to - 1]->w;
            FilamentCell* cell = fsvrNewCell(0.5 * (a + b), yc, b - a, thickness, sigma);
            const std::size_t n = to - from, groups = std::min<std::size_t>(4, n);
            for (std::size_t g = 0; g < groups; ++g)
                cell->children[cell->childCount++] = node(from + n * g / groups, from + n * (g + 1) / groups, false);
            return cell;
        };
        last.cells[slot] = parts.empty() ? fsvrNewCell(0.5 * (lo + hi), yc, hi - lo, thickness, sigma)
                                         : node(0, parts.size(), true);
        ++slot;
    };
    // The calls must keep the order in which fsvrBuildModel laid out the slots, since build just
    // moves on to the next one.
    if (m->topPresent)
        build(m->topHeight + 0.5 * m->topThickness, m->topThickness, m->topSigma, 14, true, true);
    if (m->substratePresent)
        build(m->backThickness + 0.5 * m->substrateThickness, m->substrateThickness, m->substrateSigma,
              11, true, false);
    // Below a substrate the back plane is not split through its thickness.
    if (m->backPresent)
        build(0.5 * m->backThickness, m->backThickness, m->backSigma, 11, !m->substratePresent, false);
}

// Must run again after every change to the trees, because leaves holds plain pointers to cells
// that a split or release may turn into parents or delete.
void fsvrNumberFilaments(InductModel* m)
{
    m->leaves.clear();
    m->blockStart.clear();
    for (std::size_t r = 0; r < m->conductors.size(); ++r) {
        InductConductor& rec = m->conductors[r];
        rec.first = static_cast<int32_t>(m->leaves.size());
        for (FilamentCell* cell : rec.cells)
            if (cell) collectLeaves(cell, &m->leaves);
        // For records of 3 and 2 filaments the marks are 1 0 0 1 0 in partial mode and 1 0 0 0 0
        // in loop mode, where the cumulative unknowns run on through all records.
        const bool start = m->layerMode == 0 || r == 0;
        m->blockStart.resize(m->leaves.size(), 0);
        // The bound test skips a record without leaves, whose first index is already the end of
        // the list.
        if (start && static_cast<std::size_t>(rec.first) < m->leaves.size()) m->blockStart[rec.first] = 1;
    }
    m->filamentCount = static_cast<int32_t>(m->leaves.size());
}

}  // namespace ORV
