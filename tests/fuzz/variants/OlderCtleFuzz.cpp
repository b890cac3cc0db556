// The older build's CTLE responses (built in every build): the first byte picks the reader. Even:
// a comma table read as the stage reads it, the byte's half picking the value column. Odd: two
// lines, the pole list and the zero list. A response is then turned into an impulse response.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/DataTable.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/stages/ctle/OlderCtleResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<double> response;
    std::string reason;
    try {
        if (data[0] % 2 == 0) {
            ORV::TTable table;
            if (!ORV::gParseDataTable(text, 0, nullptr, table, ORV::LOG_DEBUG, "ctle.csv"))
                return 0;
            ORV::gOlderCtleTableResponse(table, int(data[0] / 2) % 5 - 1, response, reason);
        } else {
            const std::size_t eol = text.find('\n');
            const std::string zeros = eol == std::string::npos ? "" : text.substr(eol + 1);
            ORV::gOlderCtleListResponse(text.substr(0, eol), zeros, response, reason);
        }
    } catch (ORV::TException* e) {
        delete e;
        return 0;
    } catch (const std::string&) {
        return 0;  // a number that does not read
    }
    for (double v : response)
        if (!std::isfinite(v))
            return 0;
    std::vector<double> impulse;
    ORV::FreqRespToImpulse(response, impulse, 1e-11, 0.001);
    return 0;
}
