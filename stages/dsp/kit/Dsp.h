// The IIR filter-design kit: every design class, the state forms and the design objects.
//
// Conventions (details beside each part):
// - Designs from analog prototypes (designs/PrototypeDesign.h, analog/Prototypes.h): edges
//   prewarped, bilinear transform s = (z - 1)/(z + 1); band edges at centre -/+ bandwidth/2.
//   Chebyshev I: pass-band peak gain 1, edge at the end of the ripple band. Chebyshev II: edge
//   at the start of the stop band. Bessel: -3.0103 dB at the edge. Legendre: -3.0103 dB at the
//   edge. Elliptic: stop band from (1 + exp(width)) x the edge, so width 0 is usable.
//   Shelves: gain g on their side, 1 on the other (analog/Prototypes.h).
// - Cookbook biquads (rbj/Rbj.h) keep their raw coefficients, not divided by a0.
// - Custom sections (custom/Custom.h) are given by poles and zeros directly.
// - A design that cannot be realised (order outside 1..capacity, edges outside the open band
//   0..fs/2, degenerate values, non-finite or unstable sections) reports IsUsable() false.
// - Bessel and Legendre poles are computed once per order (thread-safe) from exact integer or
//   rational coefficients.
#pragma once

#include "stages/dsp/kit/Filter.h"
#include "stages/dsp/kit/custom/Custom.h"
#include "stages/dsp/kit/designs/Families.h"
#include "stages/dsp/kit/rbj/Rbj.h"
