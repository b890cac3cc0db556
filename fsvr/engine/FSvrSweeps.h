// The frequency sweeps of a table model: the two solves (low set at fLow, high set at w) spread
// over a list of frequencies, one FSvrRlgc per frequency, into the data root's result record.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// The sweep's frequencies: N points from b to w, spaced by the settings' scale "LIN" or "LOG" (any
// other text is replaced by "LOG" in the settings). LIN: step (w - b) / (N - 1) (w - b for
// N <= 1); LOG: ratio (w / b)^(1 / (N - 1)) (1 for N < 2), b <= 0 counting as 1.
std::vector<double> fsvrSweepFrequencies(FSvrSettings* settings, int32_t N, double b, double w);

// The value at f of the interpolation between (f0, v0) and (f1, v1), f0 < f1: log-log where both
// values are above 0, else linear in log f (v1 when f is f1 or the knots are not ascending).
double fsvrKnotValue(double f, double f0, double v0, double f1, double v1);

// Solves of R between the low and the high set, for conductors too thin for the skin-effect law
// below w: ascending frequencies strictly between fLow and w, each with its set (R read only).
struct FSvrRSolves {
    std::vector<double> freqs;
    std::vector<const FSvrRlgc*> sets;
    bool empty() const { return freqs.empty(); }
};

// R(i, j) at f from the low set (fLow), the solves between and the high set (w): a solve's value at
// its frequency, interpolated in log-log between the neighbouring solves (linear in log f where
// either value is not above 0), the end values outside [fLow, w].
double fsvrInterpolatedR(int32_t i, int32_t j, double f, double fLow, const FSvrRlgc* low,
                         const FSvrRSolves& between, double w, const FSvrRlgc* high);

struct FSvrLCurve;

// The sweep over the settings' point count (30 when below 2) from b to w, from the low set
// (solved at fLow; R0 = its R, G1 its G) and the high set (solved at w; Rs = R / sqrt(w), Lext
// its L, Cd its C):
//   R = max(sqrt(f) Rs, R0), L = Lext + X(f) (the inductance curve's excess), C = Cd, G = G1;
// with solves between (not empty), R = fsvrInterpolatedR instead, the diagonal not below R0.
// Without a curve, the curve of the low set, the solves between and the high set, the static
// solver's L at w taken as Lext + Xw (fsvrInductanceCurve without further solves): L runs from
// the low set's at fLow to Lext + Xw at w.
// 0, or MEMORY (the result record untouched).
int32_t fsvrPlainSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                       const FSvrRSolves* between = nullptr, const FSvrLCurve* inductance = nullptr);

// As fsvrPlainSweep with the roughness factor E(f) of the data root's GC model and the wideband
// dielectric model over the settings' point count (at least 1):
//   R = max(sqrt(f) E Rs, R0), with solves between E fsvrInterpolatedR (diagonal not below R0);
//   L = Lext + X(f) + (E - 1) fsvrInternalInductance(R_smooth(f), R0, f): the rough surface's
//   internal inductance is E times the smooth one's;
//   C = e'(f) Cd / eEff;  G = 0 when |tan d| < 1e-20, else e''(f) G1 / (eEff tan d).
// 0; MKL_ONLY_MODE for versions 1 and 3; RLGC_INPUT for a version other than 0, 2, 11 and 21, a
// reference frequency <= 0 or an effective permittivity of about 0 (after a message); MEMORY.
// The result record is touched only on success.
int32_t fsvrGcTlSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                      const FSvrRSolves* between = nullptr, const FSvrLCurve* inductance = nullptr);

}  // namespace ORV
