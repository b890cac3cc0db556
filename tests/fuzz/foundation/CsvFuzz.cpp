// Comma and blank separated text tables: named and matching columns, x-y pairs.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DataTable.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = orvfuzz::InputFile("t.csv", data, size);
    ORV::TTable table;
    ORV::gReadNamedColumns(path, {"time", "v(out)", "a"}, ", \t", table);
    ORV::gReadMatchingColumns(path, {"^t.*", "v\\(.*\\)", "[", "(a|b)*c"}, table, ",");
    std::vector<std::vector<double>> xy;
    ORV::gReadXYTable(path, xy, false);
    ORV::gReadXYTable(path, xy, true);
    return 0;
}
