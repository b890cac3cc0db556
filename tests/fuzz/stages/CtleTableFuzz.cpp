// CTLE response tables: the comma table read as the stage reads it, then value pairs per
// frequency row turned into the response on a power-of-two grid. The first byte picks the value
// column.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DataTable.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "stages/ctle/CtleResponse.h"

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
        ORV::gCtleTableResponse(table, column, response, reason);
    } catch (const std::string&) {
        // a number that does not read
    }
    return 0;
}
