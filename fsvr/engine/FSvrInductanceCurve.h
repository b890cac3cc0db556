// The inductance of a table model over its frequencies, from the static solver's own solves.
//
// The high set's L is the external inductance Lext (from the capacitance, so that L and C give
// the line's delay and impedance at high frequency). The static solver's L(f) exceeds its own
// external inductance by the internal inductance and, at low frequencies, by the return current
// spreading out in the planes; the table takes that excess onto Lext:
//   L(f) = Lext + X(f),  X(f) = Ls(f) - Ls(w) + Xw,
// Ls the static solves, w the high solve's frequency and Xw the internal inductance at w:
//   Xw = fsvrInternalInductance(R(w), R_DC, w).
// Between its knots X is interpolated in log-log (exact for the skin effect's 1 / sqrt(f)),
// linearly in log f where an end is not above 0.
#pragma once

#include <cstdint>
#include <vector>

#include "fsvr/core/FSvrRecords.h"
#include "fsvr/engine/FSvrSweeps.h"

namespace ORV {

class TFSvrBase;

struct FSvrLCurve {
    int32_t n = 0;
    std::vector<double> freqs;   // ascending
    std::vector<double> excess;  // X (nH/cm) of each knot, n x n row-major, knot after knot
    // X(i, j) at f: a knot's value at its frequency, interpolated between knots, the end values
    // outside them.
    double Excess(int32_t i, int32_t j, double f) const;
};

// The internal inductance (nH/cm, n x n row-major) of lines whose resistance is R at f (Hz) and R0
// at DC (ohm/cm, n rows): (R - R0 R^-1 R0) / (2 pi f). Its reactance is R where the skin effect
// has set in (R >> R0, the surface impedance (1 + j) Rs) and small where it has not (2 (R - R0)
// as R nears R0). Where R is singular, (R - R0) / (2 pi f). 0 or MEMORY.
int32_t fsvrInternalInductance(double** R, double** R0, int32_t n, double f, std::vector<double>* X);

// The curve from the low set (solved at fLow), the solves between (their L) and the high set
// (solved at w; its R, and staticL, the static solver's L there, n rows; null: Lext + Xw). With
// statics, further static solves of the first filament system (FSVR_SOLVE_FIRST_SYSTEM) at the
// table's own frequencies (the settings' points from fLow to w): each stretch between two knots
// that holds table points and spans a ratio of sqrt(2) or more has its middle point (in log f)
// solved, and is halved there unless that solve lies within 1% of sqrt(L_ii L_jj) of the
// stretch's interpolation for every entry and the stretch spans a ratio of 30 at most. The
// settings' frequencies are w again afterwards. 0, MEMORY or a solver's code.
int32_t fsvrInductanceCurve(TFSvrBase* statics, FSvrSettings* settings, double fLow, const FSvrRlgc* low,
                            const FSvrRSolves& between, double w, const FSvrRlgc* high, double** staticL,
                            FSvrLCurve* curve);

}  // namespace ORV
