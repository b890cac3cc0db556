// The frequency responses of the older build's continuous-time linear equaliser. Each fills an
// array of 3N doubles (N frequencies in Hz, then N real, imaginary pairs) or leaves it empty and
// says why.
#pragma once

#include <string>
#include <vector>

#include "foundation/DataTable.h"

namespace ORV {

// Three poles p1..p3 and two zeros z1, z2 in Hz, as written, from comma-separated lists; gain
// g = 10^-0.3 and k = g p1 p2 p3 / (z1 z2); 400 points f = 0, 5e7, ... 1.995e10 Hz with
// H(f) = k (z1 + jf)(z2 + jf) / ((p1 + jf)(p2 + jf)(p3 + jf)), so H(0) = g. False when a list
// holds another number of values. An item that is no number throws its text as a std::string.
bool gOlderCtleListResponse(const std::string& poles, const std::string& zeros,
                            std::vector<double>& response, std::string& reason);

// A comma table: row 0 the header, every further row one point, the frequency in column 0, the
// real part in column b and the imaginary part in column b + 1 (counted from 0), used as they
// are (no other forms, no resampling). Rows without cells (comments) are skipped. False when b is
// negative, the header has fewer than b cells, a row lacks one of the three cells, fewer than two
// points remain or the frequencies do not increase. A cell that is no number throws its text.
bool gOlderCtleTableResponse(const TTable& table, int column, std::vector<double>& response,
                             std::string& reason);

}  // namespace ORV
