// The two frequency models of the sweeps: the wideband (Debye-type) dielectric model and the
// conductor-roughness factor.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// Wideband dielectric model with its lower corner at 10 Hz and its upper at 1e16 Hz, anchored at
// the reference frequency fRef (Hz, > 0). At point 0 the averages over the n lines, relative
// permittivity e_j = C(j, j) 1e-17 c^2 / inv(L)(j, j) and loss tangent
// t_j = G(j, j) / (2 pi C(j, j) 1e-12), are computed and kept in a process-wide cache that later
// points reuse (L nH/cm, C pF/cm, G S/cm/Hz). Out: the averages, and the real and imaginary part
// of the relative permittivity at f. 0, or RLGC_INPUT (n < 1, a missing matrix, fRef <= 0, a
// singular L or non-finite averages; a message is printed), MEMORY.
int32_t fsvrDielectricModel(int32_t point, int32_t n, double** L, double** C, double** G, double f,
                            double fRef, double* eAvg, double* tAvg, double* eReal, double* eImag);

// The model is the wideband Debye model of Djordjevic and Sarkar: a constant loss tangent t over
// its band, with a real part that falls with frequency, e'(f) = e (1 - t (2 / pi) ln(f / fRef))
// between the corners. The largest t for which e' (and so C) stays above 0 at every frequency up
// to fTop (Hz): about pi / (2 ln(fTop / fRef)); infinite when e' does not fall below e up to fTop.
double fsvrDielectricTandLimit(double fTop, double fRef);

// The roughness factor (>= 1) of the conductor loss at f by the model version of gc: 1 and 11
// Hammerstad-Jensen (evaluated at gc->evalFreq when above 0, at the band-average frequency over 0
// to fMax when it lies in (-1.999, 0], else at f), 2 and 21 spherical nodules, 3 the closed-form
// nodule model, other versions 1. Degenerate inputs (PW, sigma, SRMS, fMax, f or the nodule
// radius 0 or below) give 1.
double fsvrRoughnessFactor(double f, const FSvrGcModel* gc, double fMax);

}  // namespace ORV
