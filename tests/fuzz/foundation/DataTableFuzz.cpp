// Comma data tables (the reader of preset, CTLE and pulse tables): width, ditto cells, comment
// rows and column reordering. The first byte picks the column count and the name list.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DataTable.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    const int columns = int(data[0] % 8) - 1;
    const std::vector<std::string> names = {"freq", "MAG", "ph", "a", "$"};
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ORV::TTable table;
    try {
        ORV::gParseDataTable(text, columns, (data[0] & 8) ? &names : nullptr, table, ORV::LOG_DEBUG,
                             "fuzz.csv");
    } catch (ORV::TException* e) {
        delete e;
    }
    return 0;
}
