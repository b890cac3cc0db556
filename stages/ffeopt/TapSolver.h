// Least-squares FFE taps for a sampled channel pulse.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/DataTable.h"

namespace ORV {

// Most taps of the optimiser (far above any real FFE), most cursor samples of a pulse, and most
// elements of its least-squares matrix (cursor samples + taps - 1 rows by taps columns).
constexpr int MAX_FFEOPT_TAPS = 256;
constexpr int MAX_FFEOPT_CURSORS = 1 << 20;
constexpr double MAX_FFEOPT_ELEMENTS = 4194304.0;

// A pulse response: times in seconds (strictly increasing) and values.
struct TPulseTable {
    std::vector<double> time;
    std::vector<double> value;
};

// Reads a pulse table (row 0 the header; column 0 time, column 1 value). False with a reason when
// the table holds comment rows (rows without cells), has fewer than two columns or fewer than two
// data rows, a time or value cell that is not wholly a finite number, or times that do not
// increase. The reason begins with the line ("line 3: ", "line 3, column 2: ") when lines gives
// the line each row came from.
bool gReadPulseTable(const TTable& table, const std::vector<std::size_t>& lines,
                     TPulseTable& pulse, std::string& reason);

// The cursor samples of a pulse: values taken relative to the first one, sampled once per bit
// time from an origin a whole number of bit times before the peak. index of the largest sample in
// peakIndex. False with a reason when no cursor sample results or bitTime is not positive.
bool gSamplePulse(const TPulseTable& pulse, double bitTime, std::vector<double>& cursors,
                  int& peakIndex, std::string& reason);

// Taps w (npre pre-cursor taps, the main cursor, npos post-cursor taps) minimising |H w - y|,
// where column j of H is the cursor samples delayed by j and y is the unit cursor at
// peakIndex + npre. Solved through the normal equations with an LU inverse. False with a reason
// when npre or npos is negative, there are no cursor samples, or the normal matrix is singular.
bool gSolveTaps(const std::vector<double>& cursors, int peakIndex, int npre, int npos,
                std::vector<double>& taps, std::string& reason);

// Diagnostic prints of intermediate results: "**** Matrix <name>:" then one "[v\tv...]" line per
// row ("%8.3E" values) and an empty line; "**** Vector <name>:" then one such line. Nothing is
// written without a stream.
void gDumpMatrix(std::ostream* out, const std::string& name,
                 const std::vector<std::vector<double>>& rows);
void gDumpVector(std::ostream* out, const std::string& name, const std::vector<double>& values);

}  // namespace ORV
