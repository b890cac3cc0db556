// Small text data files as tables: delimited and comma data tables, named, matching and XY
// columns, and writing columns and rows. Their messages are the utility messages (UtilMessages.h).
// The lines of a text or a file: TextLines.h.
#pragma once

#include <string>
#include <vector>

namespace ORV {

typedef std::vector<std::string> TRow;
typedef std::vector<TRow> TTable;

// Trimmed lines split with gSplitString(delims, skip); empty lines skipped when skip, else empty
// rows; lines giving no field are skipped. 0 when the file does not open.
int gReadTable(const std::string& path, TTable& table, const std::string& delims, bool skip);
// Reads a comma data table: comment rows ("#...") emptied, cells trimmed, width from columnCount
// (when >= 1) or the first row, "$" ditto cells from the third row on, columns reordered to names
// (null: none). A missing file logs FATAL 8005 and a file that does not read (not a regular
// file, too large) FATAL 8001 with the reason, which throw; a missing column logs 8006 at
// missingLevel and gives false.
bool gReadDataTable(const std::string& path, int columnCount, const std::vector<std::string>* names,
                    TTable& table, int missingLevel);
// gReadDataTable on a text held in memory (a decrypted table, for one); sourceName stands for the
// path in message 8006.
bool gParseDataTable(const std::string& text, int columnCount, const std::vector<std::string>* names,
                     TTable& table, int missingLevel, const std::string& sourceName = std::string());

// Row 0 is the header; every row gives one cell per name from the columns whose header equals a
// name exactly, in file order. Returns the number of rows.
int gReadNamedColumns(const std::string& path, const std::vector<std::string>& names,
                      const std::string& delims, TTable& table);
// Columns whose header cell matches any pattern (case-insensitive); -1 when the file has no lines
// or its first line no field.
int gReadMatchingColumns(const std::string& path, const std::vector<std::string>& patterns,
                         TTable& table, const std::string& delims);
// Pairs of numbers per line (',' and tab count as blanks, a leading '+' is dropped). Pair form:
// one row (x, y) per line; column form: two columns x and y. -1 when the file has no lines.
int gReadXYTable(const std::string& path, std::vector<std::vector<double>>& table, bool columnForm);
// Header line, then one line per entry of the first column ("NA" for shorter columns).
bool gWriteColumns(const std::vector<std::string>& headers,
                   const std::vector<std::vector<std::string>>& columns, const std::string& path,
                   const std::string& delimiter);
// Every row joined by the delimiter, written with the first row's cell count.
bool gWriteRows(const TTable& table, const std::string& path, const std::string& delimiter);

}  // namespace ORV
