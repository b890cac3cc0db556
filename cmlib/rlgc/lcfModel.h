// Per-unit-length RLGC line tables of the coupled-line devices, read from a tabular RLGC file
// (".lcf") or from a W-element table model (a ".tab" file or a model text filed in memory).
//
// Units of every stored table: R ohm/cm, L nH/cm, G S/cm, C pF/cm; frequency Hz. Models, names,
// points and matrices come from the pool the caller passes; the caller releases the whole list
// by freeing that pool. Matrices are n rows of n doubles (real matrix kit layout); entry (i, j)
// of a file (from 1) is row i-1, column j-1. Nothing here prints or throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ORV {

struct cmPool;
struct cmContext;

struct lcfPoint {
    double** R;
    double** G;
    double** C;
    double** L;
    double frequency;
    lcfPoint* next;  // same or higher frequency
};

struct lcfModel {
    char* name;          // upper-cased
    int32_t pointCount;
    int32_t lineCount;   // N, set by the first point stored
    lcfPoint* first;     // in the order stored (non-decreasing frequency)
    lcfModel* next;      // next model, in file order
};

// Results of the readers. The .lcf codes are the lossy line's message numbers.
enum {
    LCF_OK = 0,
    LCF_NO_MEMORY = 2,         // pool or work storage exhausted (already reported fatal)
    LCF_TOO_LARGE = 3,         // the matrices would exceed LCF_MAX_CELLS
    LCF_CANNOT_OPEN = 1004,    // the file cannot be opened
    LCF_MODEL_OPEN = 1005,     // "MODEL" while a model is open
    LCF_NO_NAME = 1006,        // model name not closed by a double quote (or too long)
    LCF_BAD_FREQ = 1007,       // "FREQ" outside a model, or a frequency that does not read
    LCF_FREQ_ORDER = 1008,     // a "FREQ" value below the previous one of the model
    LCF_SYNTAX = 1009,         // malformed row, letter, index or value; size change; no "END"
    LCF_END_OUTSIDE = 1010,    // "END" outside a model
    LCF_INVALID = 1011,        // size change at "END", or a failed matrix check
    LCF_TABLE_FAILED = -1      // the W-element table reader failed on a text or file it read
};

// Largest index (line count) an .lcf row may carry.
constexpr int LCF_MAX_LINES = 64;
// Most matrix cells one .lcf text may store (every point holds 4 N x N cells, also when its
// block is empty: a small file must not be able to demand gigabytes).
constexpr long LCF_MAX_CELLS = 1L << 23;
// Longest model name and number token.
constexpr int LCF_MAX_TOKEN = 255;

// Parses an .lcf text. A model joins the list (appended at its end) only once its "END" was
// read, its points were completed from the triangle the file gave and checked; on a failure the
// models accepted before it stay in the list. Returns LCF_OK or a code above.
int lcfParseText(const char* text, size_t length, cmPool** pool, lcfModel** head);
// The same over a file read in blocks; LCF_CANNOT_OPEN when it does not open.
int lcfParseFile(const char* path, cmPool** pool, lcfModel** head);

// Reads one W-element table model (from the file named by text when isFile, else from text
// itself) through the waveform library's table reader, converts it from per-metre SI units and
// appends it as one model, one point per frequency in ascending order; the point of the INFINITY
// matrices (1e11 Hz) takes R and G of the point below it. LCF_CANNOT_OPEN for a
// file that does not open, LCF_TABLE_FAILED when the table reader rejects the table.
int lcfReadTable(const char* text, cmPool** pool, lcfModel** head, int isFile);

// The source choice of the line devices: a file whose name contains ".lcf" (in any case) is
// parsed as a tabular RLGC file; otherwise the model text filed under textKey in the context's
// model-text table (texts filed by the field-solver device), when there is one, else the file
// itself, is read as a W-element table. ctx may be null (no model texts).
int lcfReadSource(const cmContext* ctx, const char* fileName, const char* textKey, cmPool** pool,
                  lcfModel** head);

// First model of the list whose name equals name without regard to case and, when lineCount
// is not negative, whose line count equals it; null when there is none.
const lcfModel* lcfFindModel(const lcfModel* head, const char* name, int lineCount);
// The point of the largest frequency (the first of equal ones); null for a model without points.
const lcfPoint* lcfTopPoint(const lcfModel* model);

// Checks one matrix of a point: R and G (resistive) whose entry (1, 1) is below 1e-4 must have
// no entry right of the diagonal larger in magnitude than its row's diagonal entry; in every other
// matrix an entry below 1e-4 in magnitude whose mirror is above it takes the mirror's value (in
// place), and the matrix must then be symmetric within 1e-4 (table units). 0 or LCF_INVALID.
int lcfCheckMatrix(double* const* m, int n, bool resistive);

} // namespace ORV
