/*
 * Turns two solved sets into one model text: input is checked first, then the header and six lower
 * triangles are appended in a fixed order, all through one lambda that takes a title and an entry
 * formula.
 */
#include <cmath>

#include "foundation/Number.h"

#include "fsvr/writers/FSvrModelWriters.h"
#include "fsvr/writers/FSvrWriterText.h"

namespace ORV {

bool fsvrWriteRlgcModel(std::string& text, double f, const FSvrRlgc* low, const FSvrRlgc* high,
                        const char* name)
{
    text.clear();
    // The negated test also refuses a NaN frequency; a null high set is left to the completeness
    // check below.
    if (!low || !(f > 0.0) || !std::isfinite(f)) return false;
    const int32_t n = low->n;
    if (!fsvrRlgcComplete(low, n) || !fsvrRlgcComplete(high, n)) return false;

    text = fsvrModelHeader();
    text += gFormat("* MODEL: %s\n*\n* Number of traces: *\n%d\n*\n", name ? name : "",
                    static_cast<int>(n));
    text += kFSvrStarLine;
    text += "\n";
    const double rootF = std::sqrt(f);
    auto block = [&](const char* title, auto value) {
        text += title;
        fsvrAppendLowerTriangle(text, n, "", "%16.8e ", value);
    };
    // 1 nH/cm is 1e-9 H per 1e-2 m, hence 1e-7.
    block("* Lo (H/m) \n", [&](int32_t i, int32_t j) { return high->L[i][j] * 1e-7; });
    block("\n* Co (F/m) \n", [&](int32_t i, int32_t j) { return low->C[i][j] * 1e-10; });
    block("\n* Ro (ohms/m) \n", [&](int32_t i, int32_t j) { return low->R[i][j] * 100.0; });
    block("\n* Go (simens/m) \n", [](int32_t, int32_t) { return 0.0; });
    // With R = 2 ohm/cm at 1e8 Hz, the entry is 2 / 1e4 * 100 = 0.02.
    block("\n* Rs (ohms/m/Hz^0.5) \n",
          [&](int32_t i, int32_t j) { return high->R[i][j] / rootF * 100.0; });
    block("\n* Gd (siemens/m/Hz) \n", [&](int32_t i, int32_t j) { return low->G[i][j] * 100.0; });
    return true;
}

}  // namespace ORV
