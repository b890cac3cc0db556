// Operations on the solve records: defaults, the settings merge, copies and releases, row
// matrices, the shared line count.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// Settings: zero-fills the record and gives it the defaults (FSvrSettings lists them).
void fsvrInitSettings(FSvrSettings* settings);

// Merges the new record a with the kept record b, field by field: where a's value is set (a
// number above 0, a text that is not empty, a byte not 0) b takes it, otherwise a takes b's.
// spare, zeroDcConductance and gcTlModel only move forward (b takes a's when above 0). mode: 1 in
// either record makes both 1, otherwise both 0. layerMode, outputForm, zeroNegativeR and
// floatConductorId are not merged. A record merged with itself (or a null record) is left alone.
void fsvrMergeSettings(FSvrSettings* a, FSvrSettings* b);

// Copies every field of src into dst (texts bounded; for a "POLY" shape the vertex arrays are
// new copies, and dst's previous arrays are released). dst must be zero-filled or own its arrays.
// CONDCOPY_ERR when either record is null; MEMORY when the vertex arrays cannot be allocated
// (dst then has none); 0 otherwise. Copying a record onto itself changes nothing.
int32_t fsvrCopyConductor(const FSvrConductor* src, FSvrConductor* dst);
// Releases a conductor record with its vertex arrays (null: nothing).
void fsvrFreeConductor(FSvrConductor* conductor);
// Releases every link of a conductor list with its record.
void fsvrFreeConductorList(FSvrCondLink* head);

// The line count of the solve: the number n of SIGNAL conductors in the data root's conductor
// list, which is the order of every FSvrRlgc matrix, of the finite-element and static solvers'
// results and of the writers' blocks. Checks that the k-th link's index is k and that the signal
// numbers are exactly 1 to n (CONDIDX_SKIP otherwise); EMPTY_COND without a signal conductor.
int32_t fsvrLineCount(const FSvrData* root, int32_t* n);

// A deep copy of a stack record (planes and layers), or null when memory runs out.
FSvrStack* fsvrCopyStack(const FSvrStack* stack);
// Releases a stack record with its planes and layers (null: nothing).
void fsvrFreeStack(FSvrStack* stack);

// n zero-filled rows of n doubles: *rows gets the row array when every allocation succeeded (0),
// otherwise nothing is kept, *rows is null and the result is MEMORY. n < 1 gives null and 0.
int32_t fsvrNewRows(int32_t n, double*** rows);
// Releases n rows and the row array (null: nothing).
void fsvrFreeRows(int32_t n, double** rows);

// A new FSvrRlgc of order n with four zero-filled matrices: 0, MEMORY (nothing kept, *out null)
// or EMPTY_COND for n < 1.
int32_t fsvrNewRlgc(int32_t n, FSvrRlgc** out);
// Releases the record and its matrices (null: nothing); 0.
int32_t fsvrFreeRlgc(FSvrRlgc* rlgc);
// Releases the result's points and frequencies and leaves it empty (count 0); the record stays.
void fsvrClearResult(FSvrResult* result);

// Sorts count values ascending in place and removes repeated ones; the new count (0 for
// count < 1 or null).
int32_t fsvrSortUnique(int32_t count, int32_t* values);

}  // namespace ORV
