/*
 * Reads delimited text into tables of strings or numbers and writes string tables back. The
 * readers load all lines first and split them afterwards. LinesToTable does the splitting for the
 * general tables, and FinishDataTable then brings comma-separated data to one width, fills
 * repeated cells and puts columns in the order of the expected names. Two further readers pick
 * columns by the first line, one by exact name and one by regular expression.
 */
#include "foundation/DataTable.h"

#include <algorithm>
#include <fstream>

#include <boost/regex.hpp>

#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/RegexList.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/TextLines.h"
#include "foundation/UtilMessages.h"
#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

// Compares without regard to case; texts of different length never match.
bool IEquals(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    TToUpperChar up;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i]))
            return false;
    return true;
}

// Also true for a row without cells, so FinishDataTable drops those too.
bool AllCellsEmpty(const TRow& row)
{
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
}

}  // namespace

namespace {

// Trims the caller's lines in place. A blank line becomes an empty row when skip is false and
// vanishes when it is true; a line that splits into no fields is dropped either way.
void LinesToTable(std::vector<std::string>& lines, TTable& table, const std::string& delims, bool skip)
{
    std::vector<std::string> fields;
    for (std::string& line : lines) {
        strTrim(line);
        if (line.empty()) {
            if (!skip)
                table.push_back(TRow());
            continue;
        }
        if (gSplitString(line, fields, delims, skip) == 0)
            continue;
        table.push_back(fields);
    }
}

bool FinishDataTable(TTable& table, int columnCount, const std::vector<std::string>* names,
                     int missingLevel, const std::string& source);

}  // namespace

// Returns the number of rows; 0 covers both a file that gave no lines and one whose lines gave no
// rows.
int gReadTable(const std::string& path, TTable& table, const std::string& delims, bool skip)
{
    table.clear();
    std::vector<std::string> lines;
    if (gReadLines(path, lines, false) == 0)
        return 0;
    LinesToTable(lines, table, delims, skip);
    return static_cast<int>(table.size());
}

bool gReadDataTable(const std::string& path, int columnCount, const std::vector<std::string>* names,
                    TTable& table, int missingLevel)
{
    if (!gFileExists(path)) {
        TLogger::Instance().Log(TLogger::FATAL, gUtilMessageText(8005), path.c_str());
        return false;
    }
    table.clear();
    std::vector<std::string> lines;
    std::string error;
    if (gReadLines(path, lines, false, &error) == 0) {
        // there, but no regular file of sensible size
        TLogger::Instance().Log(TLogger::FATAL, gUtilMessageText(8001), error.c_str());
        return false;
    }
    LinesToTable(lines, table, ",", true);
    return FinishDataTable(table, columnCount, names, missingLevel, path);
}

// Treats text in memory as gReadDataTable treats a file; sourceName only takes the path's place in
// messages. Text without rows passes when columnCount is below 1, but with a fixed width the
// expected names are reported as missing.
bool gParseDataTable(const std::string& text, int columnCount, const std::vector<std::string>* names,
                     TTable& table, int missingLevel, const std::string& sourceName)
{
    table.clear();
    std::vector<std::string> lines;
    gSplitLines(text, lines, true);
    LinesToTable(lines, table, ",", true);
    return FinishDataTable(table, columnCount, names, missingLevel, sourceName);
}

namespace {

// The steps depend on their order: empty rows go, comment rows lose their cells and the others get
// the common width, repeats are filled, and names are matched last. After the second step, a size
// equal to width is what marks a data row.
bool FinishDataTable(TTable& table, int columnCount, const std::vector<std::string>* names,
                     int missingLevel, const std::string& path)
{
    // A line of commas and blanks only is no row.
    table.erase(std::remove_if(table.begin(), table.end(), AllCellsEmpty), table.end());

    std::size_t width = 0;
    if (columnCount >= 1)
        width = static_cast<std::size_t>(columnCount);
    else if (!table.empty())
        width = table[0].size();

    int header = -1;
    for (std::size_t r = 0; r < table.size(); ++r) {
        TRow& row = table[r];
        if (!row.empty() && !row[0].empty() && row[0][0] == '#') {
            // The row stays in the table without cells, so it still counts in the row indexes
            // below.
            row.clear();
            continue;
        }
        // Short rows gain empty cells and long ones lose the excess, so the loops below can index
        // every column up to width.
        row.resize(width);
        if (header < 0)
            header = static_cast<int>(r);
    }

    // Ditto cells repeat the cell above, from the third row on. Without a full-width row above,
    // a "$" stays as it is.
    if (table.size() > 2) {
        // table.size() stands for "no row to copy from".
        std::size_t prev = (table[1].size() == width) ? 1 : table.size();
        for (std::size_t r = 2; r < table.size(); ++r) {
            TRow& row = table[r];
            if (row.size() != width)
                continue;
            if (prev < table.size())
                for (std::size_t c = 0; c < width; ++c)
                    if (row[c] == "$")
                        row[c] = table[prev][c];
            // prev moves on after the row's own cells are filled, so repeats carry through: a, $,
            // $ in rows 1 to 3 become a, a, a. Comment rows are passed over.
            prev = r;
        }
    }

    // width is 0 only when none was asked for and no row is left, so there are no columns to
    // match.
    if (!names || width < 1)
        return true;

    bool ok = true;
    const std::size_t count = std::min(width, names->size());
    for (std::size_t e = 0; e < count; ++e) {
        const std::string& name = (*names)[e];
        if (header >= 0 && IEquals(table[static_cast<std::size_t>(header)][e], name))
            continue;
        std::size_t j = width;
        if (header >= 0) {
            const TRow& head = table[static_cast<std::size_t>(header)];
            for (std::size_t k = 0; k < width; ++k)
                if (k != e && IEquals(head[k], name)) {
                    j = k;
                    break;
                }
        }
        // Swapping keeps the displaced column available for a later name: for A, B, C, a header C,
        // A, B becomes A, C, B and then A, B, C. The loop starts at the header because the rows
        // above it are comments.
        if (j < width) {
            for (std::size_t r = static_cast<std::size_t>(header); r < table.size(); ++r)
                if (table[r].size() == width)
                    std::swap(table[r][e], table[r][j]);
        } else {
            // The loop goes on after a missing name, so one call can report several.
            TLogger::Instance().Log(missingLevel, gUtilMessageText(8006), name.c_str(), path.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// Names must match the first row exactly, including case. Each row read, the first included, gives
// a row of names.size() cells, filled from the left in file order: for names B, A and columns A,
// X, B, the row 1, 2, 3 gives 1, 3.
int gReadNamedColumns(const std::string& path, const std::vector<std::string>& names,
                      const std::string& delims, TTable& table)
{
    table.clear();
    TTable raw;
    if (gReadTable(path, raw, delims, false) == 0)
        return 0;
    std::vector<std::size_t> selected;
    for (std::size_t c = 0; c < raw[0].size(); ++c)
        if (std::find(names.begin(), names.end(), raw[0][c]) != names.end())
            selected.push_back(c);
    for (const TRow& row : raw) {
        TRow out(names.size());
        // Cells with no source stay empty. The bound on k matters when a repeated column name
        // selects more columns than there are names.
        for (std::size_t k = 0; k < selected.size() && k < out.size(); ++k)
            if (selected[k] < row.size())
                out[k] = row[selected[k]];
        table.push_back(out);
    }
    return static_cast<int>(table.size());
}

// Returns -1 for no lines, a first line without fields or a pattern that does not compile, and 0
// when no data row follows. The first line only selects columns and is not stored.
int gReadMatchingColumns(const std::string& path, const std::vector<std::string>& patterns,
                         TTable& table, const std::string& delims)
{
    table.clear();
    std::vector<std::string> lines;
    if (gReadLines(path, lines, false) == 0)
        return -1;
    std::vector<std::string> head;
    if (gSplitString(lines[0], head, delims, true) == 0)
        return -1;
    std::vector<boost::regex> res;
    if (!gCompileRegexes(patterns, res, boost::regex::perl | boost::regex::icase))
        return -1;
    std::vector<std::size_t> selected;
    for (std::size_t c = 0; c < head.size(); ++c)
        for (const boost::regex& re : res)
            if (boost::regex_search(head[c], re)) {
                selected.push_back(c);
                // One match is enough; going on would add the column again for each further
                // pattern.
                break;
            }
    std::vector<std::string> fields;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        if (gSplitString(lines[l], fields, delims, true) == 0)
            continue;
        TRow row;
        // A short line gets empty cells, so every row has one cell per selected column.
        for (std::size_t c : selected)
            row.push_back(c < fields.size() ? fields[c] : std::string());
        table.push_back(row);
    }
    return static_cast<int>(table.size());
}

// Gives one vector of x and one of y when columnForm is set, otherwise one pair per line.
int gReadXYTable(const std::string& path, std::vector<std::vector<double>>& table, bool columnForm)
{
    table.clear();
    std::vector<std::string> lines;
    if (gReadLines(path, lines, true) == 0)
        return -1;
    // Both vectors must exist even if no line holds a number, since table[0] is read for the
    // result.
    if (columnForm)
        table.assign(2, std::vector<double>());
    for (std::string line : lines) {
        if (line.empty())
            continue;
        if (line[0] == '+')
            line.erase(0, 1);
        for (char& c : line)
            if (c == ',' || c == '\t')
                c = ' ';
        strTrim(line);
        if (line.empty())
            continue;
        const std::size_t sp = line.find(' ');
        std::string xs = line.substr(0, sp);
        // A lone number serves as both values: 5 gives x = 5 and y = 5. For "1, 2" the comma is
        // already a blank, the cut falls there, and the trim removes the second blank.
        std::string ys = (sp == std::string::npos) ? xs : line.substr(sp + 1);
        strTrim(xs);
        strTrim(ys);
        try {
            const double x = strToDouble(xs);
            if (columnForm) {
                table[0].push_back(x);
                table[1].push_back(strToDouble(ys));
            } else {
                const double y = strToDouble(ys);
                table.push_back({x, y});
            }
        } catch (const std::string&) {
            // a line that does not convert is skipped
        }
    }
    return static_cast<int>(columnForm ? table[0].size() : table.size());
}

// The headers set the number of columns and the first column the number of rows; a cell missing
// inside that area is written as NA.
bool gWriteColumns(const std::vector<std::string>& headers,
                   const std::vector<std::vector<std::string>>& columns, const std::string& path,
                   const std::string& delimiter)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    for (std::size_t c = 0; c < headers.size(); ++c)
        out << (c ? delimiter : std::string()) << headers[c];
    out << '\n';
    const std::size_t rows = columns.empty() ? 0 : columns[0].size();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < headers.size(); ++c) {
            const bool has = c < columns.size() && r < columns[c].size();
            out << (c ? delimiter : std::string()) << (has ? columns[c][r] : std::string("NA"));
        }
        out << '\n';
    }
    return true;
}

// The first row sets the width: shorter rows are filled up with empty cells and longer ones are
// cut.
bool gWriteRows(const TTable& table, const std::string& path, const std::string& delimiter)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    const std::size_t width = table.empty() ? 0 : table[0].size();
    for (const TRow& row : table) {
        for (std::size_t c = 0; c < width; ++c)
            out << (c ? delimiter : std::string()) << (c < row.size() ? row[c] : std::string());
        out << '\n';
    }
    return true;
}

}  // namespace ORV
