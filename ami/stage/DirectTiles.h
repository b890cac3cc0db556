// Direct convolution kernels of the block convolver: a tile of outputs accumulates every tap
// while it stays in registers, taps in increasing order.
#pragma once

namespace ORV {

// Outputs per full tile.
const int DIRECT_TILE = 32;

// dst[j] = sum_t val[t] * src[j - idx[t]] for j = 0 .. count - 1 (idx null: idx[t] = t), the sum
// taken in increasing t. count <= DIRECT_TILE. dst may be src itself (each tile reads before it
// writes), so a block can be convolved in place from its end backwards.
void gDirectTile(const double* src, double* dst, int count, const double* val, const int* idx,
                 int taps);

// The instruction set gDirectTile uses on this machine ("avx512", "avx2" or "generic").
const char* gDirectTileIsa();

}  // namespace ORV
