// The engine's run of a solve: the front step (sweep-scale normalisation, overlap check, run and
// run-file clean-up), the two solves with the external inductance, the result record (two points
// for an RLGC model, a sweep for a table model) and the matrix clean-ups the solvers share. Every
// operation reaches the records through sFSvrDat and returns 0 or a result code (FSvrCodes.h).
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// Upper-cases the sweep scale, checks the conductors for overlaps (CONDUCTOR_OVERLAP_ERR), runs
// fsvrEngineRun with the settings' output form and removes the run files from the run folder
// unless ORV_KEEP_TEMPORARY_FILES exists. The engine's code (0: the result record is filled).
int32_t fsvrPrepareRun();

// Overlap test over every pair of the data root's conductors: two conductors overlap when their
// outlines (fsvrConductorOutline) share area beyond round-off, so containment, duplicates and
// crossings overlap and outlines that touch do not. Pairs with a "HORIZ" or "POLY..." conductor
// are not compared. -1 on the first overlap (its list positions through
// first and second when given), 0 otherwise.
int32_t fsvrCheckOverlap(const FSvrData* root, int32_t* first = nullptr, int32_t* second = nullptr);

// Removes the eleven run files named after the run name "ses" from the run folder (a file that
// does not exist is passed over). Nothing happens without a run folder.
void fsvrRemoveRunFiles(const FSvrData* root);

// The high frequency of a run: the stop frequency, raised to 1e9 Hz; the table's last point.
double fsvrHighFrequency(double stop);

// Solves at 1 Hz (low set) and at the stop frequency raised to 1e9 Hz (high set), derives the
// external inductance from the capacitance (of the low solve for a homogeneous stack with a top
// plane, else of a solve in vacuum), and fills the data root's result record by output form:
// FSVR_FORM_RLGC two points (fsvrTwoPointResult), FSVR_FORM_TABLE a sweep whose L follows the
// static solver's at the table's frequencies (fsvrInductanceCurve). Codes: EMPTY_COND,
// CONDIDX_SKIP (the line count), MEMORY, a solver's code, RLGCMAT_SPACE_ERR (a zero capacitance
// row), TLINE_ERR (a singular capacitance matrix), UNKNOWN_OUTREQCODE, a sweep's code. On failure
// the result record is left as it was and the data root's stack is the driver's again.
int32_t fsvrEngineRun(const FSvrSettings* settings, int32_t outputForm);

// Takes the low and the high set as the two points of the result record, both at frequency w;
// the settings' point count becomes 2. MEMORY when the arrays cannot be made (the sets stay the
// caller's).
int32_t fsvrTwoPointResult(double w, FSvrRlgc* low, FSvrRlgc* high);

// Kron reduction of a symmetric matrix: removes rows and columns k to n - 1 (a pivot below 1e-30
// in magnitude is passed over) and shrinks *rows to k rows of k entries (k = 0: *rows becomes
// null). 0, or ERROR for arguments out of range (nothing changes).
int32_t fsvrFloatReduce(double*** rows, int32_t k, int32_t n);

// Sets negative off-diagonal resistances to 0 (both triangles); prints one warning when one of
// them exceeded R(i, i) / 100 in magnitude. Nothing for a missing set.
void fsvrClampNegativeR(FSvrRlgc* set);
// The high set's off-diagonal R becomes the larger of the low and the high value (both
// triangles); the diagonal stays.
void fsvrFloorHighR(const FSvrRlgc* low, FSvrRlgc* high);

}  // namespace ORV
