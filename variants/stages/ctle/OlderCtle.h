// How the older build's continuous-time linear equaliser differs, each difference by name.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

// Ten settings: no CTLE_OUPT_FILE and no response dump.
inline constexpr bool OLDER_CTLE_NO_DUMP = OLDER_BUILD;

// The pole and zero lists: commas between the values, exactly three poles and two zeros, in Hz
// as written (above 0), and the response of gOlderCtleListResponse
// (variants/stages/ctle/OlderCtleResponse.h); the full build takes commas or blanks, up to three
// and two, in GHz by magnitude. The lists' descriptions:
inline constexpr bool OLDER_CTLE_LISTS = OLDER_BUILD;
inline constexpr const char* OLDER_CTLE_POLE_DESCRIPTION =
    "List of poles (like p of matlab's zp2tf)";
inline constexpr const char* OLDER_CTLE_ZERO_DESCRIPTION =
    "List of zeros (like z of matlab's zp2tf)";

// A response table: its header is the first row, its value columns a real and an imaginary
// part, used at the table's own frequencies (gOlderCtleTableResponse); the full build skips empty
// rows before the header and reads the columns in the form the header names.
inline constexpr bool OLDER_CTLE_TABLE = OLDER_BUILD;

// The impulse response of every curve is the causal half of its sampled inverse transform; the
// full build takes the bilinear transform of the pole-zero and peaking curves and a table's
// causal form.
inline constexpr bool OLDER_CTLE_CAUSAL_HALF = OLDER_BUILD;

}  // namespace ORV
