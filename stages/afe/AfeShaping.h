// Block shaping of the analog front end.
#pragma once

namespace ORV {

// Rescales the block to span [lowRail, highRail] and limits the change from one sample to the
// next to |dt * (highRail - lowRail) / edgeTime|. A block whose samples are all equal is left
// unchanged.
void gAfeRailScale(double* x, int n, double highRail, double lowRail, double edgeTime, double dt);

// One-pole low-pass y = (y * a + x) / (a + 1), a = capacitance * impedance / dt (a negative a
// counts as 0), starting from the block's first sample.
void gAfeRcFilter(double* x, int n, double capacitance, double impedance, double dt);

}  // namespace ORV
