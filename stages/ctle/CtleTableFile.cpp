/*
 * Finds the file a table-driven CTLE takes its curve from and refuses a table that no response can
 * be built from. ResolveTablePath settles the path from the setting or the environment. CheckTable
 * then walks the parsed rows once, before a response is computed from them, and throws a
 * std::string at the first fault. Neither changes the stage, so a caller that gets past CheckTable
 * simply goes on with the same table.
 */
#include "stages/ctle/TCTLE.h"

#include <algorithm>
#include <cmath>

#include "foundation/DataTable.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/os/OsFile.h"
#include "variants/stages/ctle/OlderCtle.h"

namespace ORV {

namespace {
// The largest gain of a response table.
const double kMaxTableGain = 1e5;
}  // namespace

std::string TCTLE::ResolveTablePath() const
{
    const std::string& given = Value(KEY_FILE);
    if (os::IsNonDirectory(given) && gFileExists(given))
        return given;
    const char* dir = os::GetEnv("AMI_LIB_PATH");
    if (!dir)
        return std::string();
    std::string name = gFileBaseName(given, true);
    if (name.empty())
        return std::string();
    std::string path = std::string(dir) + "/" + name;
    return (os::IsNonDirectory(path) && gFileExists(path)) ? path : std::string();
}

void TCTLE::CheckTable(const TTable& table, const std::vector<std::size_t>& lines, int column,
                       const std::string& path) const
{
    // The pair fills cells first and first + 1, counted from 0. Column 3 thus takes cells 3 and 4,
    // named to the user as columns 4 and 5, and needs rows of 5 cells.
    const std::size_t first = std::size_t(column), need = first + 2;
    auto where = [&](std::size_t row) {
        return "CTLE: CTLE_PARM_FILE " + path +
               (row < lines.size() ? ", line " + std::to_string(lines[row]) : std::string());
    };
    auto blank = [](const TRow& row) {
        return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
    };
    // The header: the first row with cells (the first row for OLDER_CTLE_TABLE).
    std::size_t header = 0;
    if constexpr (!OLDER_CTLE_TABLE)
        while (header < table.size() && blank(table[header]))
            ++header;
    if (header >= table.size())
        throw where(header) + ": the table holds no header row";
    if (table[header].size() < need)
        throw where(header) + ": " + Name(KEY_INDX) + " \"" + Value(KEY_INDX) +
            "\" takes columns " + std::to_string(first + 1) + " and " + std::to_string(first + 2) +
            ", and its rows hold " + std::to_string(table[header].size()) + " cells";
    std::size_t rows = 0;
    double last = 0.0;
    for (std::size_t r = header + 1; r < table.size(); ++r) {
        const TRow& row = table[r];
        if (blank(row))
            continue;
        double values[3] = {0.0, 0.0, 0.0};
        const std::size_t cells[3] = {0, first, first + 1};
        for (int k = 0; k < 3; ++k) {
            // A cell missing from a short row reads as empty, so both cases meet the same refusal
            // and row is not indexed past its end.
            const std::string& cell = cells[k] < row.size() ? row[cells[k]] : std::string();
            const std::string at = where(r) + ", column " + std::to_string(cells[k] + 1) + ": ";
            if (cell.empty())
                throw at + "the cell is empty (the value pair of " + Name(KEY_INDX) + " \"" +
                    Value(KEY_INDX) + "\" needs columns " + std::to_string(first + 1) + " and " +
                    std::to_string(first + 2) + ")";
            if (cell.compare(0, 3, "\xEF\xBB\xBF") == 0)
                throw at + gQuoteText(cell) + " begins with a byte-order mark, which belongs at "
                           "the start of a file only";
            const TNumberRead read = gReadReal(cell, values[k]);
            if (!read)
                throw at + read.cause;
        }
        // Written as a negated range so that a NaN would be refused too.
        if (!(values[0] >= 0.0 && values[0] <= 1e13))
            throw where(r) + ", column 1: frequency " + gQuoteText(row[0]) +
                " is not from 0 to 1e13 Hz";
        // last belongs to the previous row with cells, as blank rows are skipped. The first row
        // has nothing to compare with and may lie at 0 Hz.
        if (rows > 0 && !(values[0] > last))
            throw where(r) + ": frequency " + gQuoteText(row[0]) + " does not lie above the row before";
        // The older table holds real and imaginary parts, so 3 and 4 give a gain of 5; otherwise
        // the pair's header cell helps decide how the two values are read.
        const double gain = OLDER_CTLE_TABLE
                                ? std::hypot(values[1], values[2])
                                : gCtleTableGain(table[header][first], values[1], values[2]);
        if (!(gain <= kMaxTableGain))
            throw where(r) + ": the gain " + gFormat("%g", gain) + " of " + gQuoteText(row[first]) +
                ", " + gQuoteText(row[first + 1]) + " is above 1e5 (100 dB), more than a CTLE has";
        last = values[0];
        ++rows;
    }
    if (rows < 2)
        throw where(table.size()) + ": the table holds " + std::to_string(rows) +
            " frequency rows; a response takes at least two";
}

}  // namespace ORV
