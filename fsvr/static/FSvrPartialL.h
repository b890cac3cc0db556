// Partial inductance of two parallel rectangular filaments of a common length.
#pragma once

namespace ORV {

// The partial (mutual or self) inductance in henry of two filaments of length l that run in
// parallel along the line: the mean over both cross-sections of l (ln(2 l / r) - 1) + r times
// mu0 / (2 pi), r being the distance of two points. All lengths in micrometres:
//   a       x gap of the facing vertical edges: |xk - xl| - (wk + wl) / 2 (negative on overlap)
//   b       y gap of the facing horizontal edges: |yk - yl| - (hk + hl) / 2
//   hk, wk  height and width of the first filament; wl, hl width and height of the second
// The self inductance of a w x h filament is fsvrPartialL(-w, -h, h, w, w, h, l). The value is
// the exact limit for touching, corner-touching and overlapping filaments (relative accuracy about
// 1e-12, 1e-11 for cells of aspect ratio beyond 1000), exactly symmetric in the two filaments,
// allocates nothing and is safe to call from several threads. Sizes must be positive.
double fsvrPartialL(double a, double b, double hk, double wk, double wl, double hl, double l);

}  // namespace ORV
