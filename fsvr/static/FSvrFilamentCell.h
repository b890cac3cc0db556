// The cells of the filament model: rectangles split into two to four children by a pattern, the
// leaves of their trees being the filaments.
#pragma once

#include <cstdint>
#include <vector>

namespace ORV {

// A rectangular cell; the leaves of all trees are the filaments. A cell owns its children.
struct FilamentCell {
    double x, y, w, h;        // centre, width, height (um)
    double sigma;             // S/m
    double curRe, curIm;      // filament current of the last solve
    int32_t trial;            // 1 while the cell carries four trial children
    int32_t childCount;       // 0 (leaf), 2, 3 or 4
    FilamentCell* children[4];
};

// q(v) = min(15, max(1, floor(16 v + 0.5))) / 16.
double fsvrQuantise(double v);

// A new leaf (zero current, no children); throws std::bad_alloc.
FilamentCell* fsvrNewCell(double x, double y, double w, double h, double sigma);
// Releases a cell with its subtree (null: nothing).
void fsvrReleaseCell(FilamentCell* cell);
// Releases a cell's subtree; the cell becomes a leaf with a clear trial flag.
void fsvrReleaseChildren(FilamentCell* cell);

// Splits the leaf by pattern (5, 10, 15, 7, 11, 13, 14) at the x share p of the left part and the
// y share s of the upper part; any other pattern leaves a leaf with zero current. Returns the
// child count.
int32_t fsvrSplitCell(FilamentCell* cell, int32_t pattern, double p, double s);
// Appends the leaves of the cell's tree, depth first.
void fsvrCollectLeaves(FilamentCell* cell, std::vector<FilamentCell*>* out);

}  // namespace ORV
