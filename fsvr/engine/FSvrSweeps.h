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

// Skin-effect scaling from the low set (solved at fLow; R0 = its R, Llow its L, G1 its G) and the
// high set (solved at w; Rs = R / sqrt(w), Lext its L, Cd its C) over the settings' point count
// (30 when below 2) from b to w:
//   R = max(sqrt(f) Rs, R0), L = Lext + (Llow - Lext) sqrt(fLow / f), C = Cd, G = G1;
// with solves between (not empty), R = fsvrInterpolatedR instead, the diagonal not below R0.
// 0, or MEMORY (the result record untouched).
int32_t fsvrPlainSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                       const FSvrRSolves* between = nullptr);

// As fsvrPlainSweep with the roughness factor E(f) of the data root's GC model and the wideband
// dielectric model over the settings' point count (at least 1):
//   R = max(sqrt(f) E Rs, R0), with solves between E fsvrInterpolatedR (diagonal not below R0);
//   versions 0, 2: L = E Rs 1e9 / (2 pi sqrt(f)) + Lext (internal inductance of a rough surface);
//   versions 11, 21: L = Lext + E (Llow - Lext) sqrt(fLow / f);
//   C = e'(f) Cd / eEff;  G = 0 when |tan d| < 1e-20, else e''(f) G1 / (eEff tan d).
// 0; MKL_ONLY_MODE for versions 1 and 3; RLGC_INPUT for another version, a reference frequency
// <= 0 or an effective permittivity of about 0 (after a message); MEMORY. The result record is
// touched only on success.
int32_t fsvrGcTlSweep(double fLow, double b, const FSvrRlgc* low, double w, const FSvrRlgc* high,
                      const FSvrRSolves* between = nullptr);

}  // namespace ORV
