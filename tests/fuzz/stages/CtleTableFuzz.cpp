// CTLE response tables: the comma table read as the stage reads it, then value pairs per
// frequency row turned into the response on a power-of-two grid, and that response into its
// causal impulse response at 10 ps where the transform stays small. The first byte picks the
// value column.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DataTable.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "stages/ctle/CtleResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    const int column = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ORV::TTable table;
    try {
        if (!ORV::gParseDataTable(text, 0, nullptr, table, ORV::LOG_DEBUG, "ctle.csv"))
            return 0;
    } catch (ORV::TException* e) {
        delete e;
        return 0;
    }
    std::vector<double> response;
    std::string reason;
    try {
        if (!ORV::gCtleTableResponse(table, column, response, reason))
            return 0;
    } catch (const std::string&) {
        return 0;  // a number that does not read
    }
    const std::size_t n = response.size() / 3;
    const double dt = 1e-11;
    if (n < 2 || !ORV::gAllFinite(response) ||
        !((response[n - 1] - response[0]) / double(n - 1) * dt * 65536.0 >= 1.0))
        return 0;
    ORV::TResponseArray grid(response);
    std::vector<double> taps;
    if (ORV::gResponseToCausalImpulse(grid, taps, dt, 1e-3) == ORV::IMPULSE_OK) {
        // The taps sum to the response's real part at its first point within the tail rule.
        double sum = 0.0, scale = 0.0;
        for (double t : taps)
            sum += t;
        for (std::size_t k = 0; k < n; ++k)
            scale = std::max(scale, std::hypot(response[n + 2 * k], response[n + 2 * k + 1]));
        const double re0 = response[n];
        if (!std::isfinite(sum) || taps.size() > ORV::MAX_IMPULSE_TAPS ||
            std::fabs(sum - re0) > 1e-3 * std::fabs(re0) + 1e-9 * scale)
            std::abort();
    }
    return 0;
}
