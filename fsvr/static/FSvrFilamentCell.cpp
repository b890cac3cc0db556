/*
 * Builds, splits, walks and frees trees of rectangular cells. A split replaces a cell's subtree by
 * new leaves that tile its area and inherit its conductivity, and the leaf walk lists what the
 * tree then holds. Splitting or releasing a cell deletes the cells beneath it, so leaf pointers
 * collected earlier must be collected again.
 */
#include "fsvr/static/FSvrFilamentCell.h"

#include <cmath>

namespace ORV {

double fsvrQuantise(double v)
{
    double k = std::floor(16.0 * v + 0.5);
    // The clamp keeps a share within 1/16 to 15/16, so that neither part of a split vanishes; 0.3
    // gives floor(5.3) = 5, thus 0.3125.
    if (!(k >= 1.0)) k = 1.0;  // NaN too
    if (k > 15.0) k = 15.0;
    return k / 16.0;
}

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

int32_t fsvrSplitCell(FilamentCell* cell, int32_t pattern, double p, double s)
{
    // Each part's centre moves by half the other part's extent: x0 = 0, w = 8, p = 0.25 give a
    // left part 2 wide at -3 and a right part 6 wide at 1.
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
    // Patterns 7, 11, 13 and 14 leave one side whole: right, lower, left and upper in turn.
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
        // Counted child by child, so that after a throwing allocation the count covers just the
        // children that exist.
        cell->childCount = k + 1;
    }
    return cell->childCount;
}

void fsvrCollectLeaves(FilamentCell* cell, std::vector<FilamentCell*>* out)
{
    if (cell->childCount == 0) {
        out->push_back(cell);
        return;
    }
    for (int32_t k = 0; k < cell->childCount; ++k) fsvrCollectLeaves(cell->children[k], out);
}

}  // namespace ORV
