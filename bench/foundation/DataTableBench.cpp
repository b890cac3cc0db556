/*
 * Times the parsing of a comma-separated table from disk. The input is written to a temporary file
 * before the timed loop and removed after it, so only the reads are measured, each into the same
 * table object.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "foundation/DataTable.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"

namespace {

// A comma data table of rows x 6 columns with a header, comment rows and ditto cells.
std::string MakeTable(int rows)
{
    char templ[] = "/tmp/orv-bench-table-XXXXXX";
    const int fd = mkstemp(templ);
    if (fd >= 0)
        close(fd);
    std::ofstream out(templ, std::ios::trunc);
    out << "IDX, FREQ, GAIN, PEAK, POLE, NAME\n";
    for (int r = 0; r < rows; ++r) {
        // Rows 999, 1999 and so on are each preceded by a comment line, 100 of them for 100000
        // rows; the item count leaves them out.
        if (r % 1000 == 999)
            out << "# block " << r << "\n";
        out << r << ", " << ORV::gFormat("%.6e", r * 1.0e6) << ", " << (r % 7 == 0 ? "$" : "1.5") << ", "
            << ORV::gFormat("%g", 0.01 * r) << ", $, name" << (r % 13) << "\n";
    }
    // mkstemp has replaced the X's in place, and the returned string copies the name out of the
    // local array.
    return templ;
}

void BM_ReadDataTable(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::string path = MakeTable(rows);
    ORV::TTable table;
    for (auto _ : state) {
        ORV::gReadDataTable(path, -1, nullptr, table, ORV::TLogger::ERROR);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ReadDataTable)->Arg(100000)->Unit(benchmark::kMillisecond);
