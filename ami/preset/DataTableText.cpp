/*
 * Splits comma-separated text into a table whose row 0 sets the width, empties comment rows
 * without removing them so that row numbers stay put, and fills $ cells from the data row above.
 */
#include <sstream>

#include "ami/preset/TPresetTable.h"
#include "foundation/StrUtil.h"

namespace ORV {

void gReadDataTableText(const std::string& text, TTable& table)
{
    table.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        strTrim(line);
        if (line.empty())
            continue;
        TRow cells;
        if (gSplitString(line, cells, ",", true) == 0)
            continue;
        table.push_back(cells);
    }
    if (table.empty())
        return;
    const std::size_t width = table[0].size();
    for (TRow& row : table) {
        if (!row.empty() && !row[0].empty() && row[0][0] == '#')
            row.clear();
        else
            row.resize(width);
    }
    // Going downwards lets a $ copy a cell that was itself filled: 5, $, $ becomes 5, 5, 5. A $ in
    // row 1 stays.
    std::size_t previous = 1;
    for (std::size_t r = 2; r < table.size(); ++r) {
        if (table[r].size() != width || width == 0)
            continue;
        if (table[previous].size() == width)
            for (std::size_t c = 0; c < width; ++c)
                if (table[r][c] == "$")
                    table[r][c] = table[previous][c];
        previous = r;
    }
}

}  // namespace ORV
