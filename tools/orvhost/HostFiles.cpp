/*
 * Reads the host's csv and parameter files and writes its csv results. ReadImpulseFile gathers the
 * numeric rows first, then turns them into columns and checks the time step last, so a table may
 * be partly filled when it returns false. The readers put their reason in error, while WriteCsv
 * leaves the message to its caller. Trimming also removes the carriage return of files with CRLF
 * line ends.
 */
#include "tools/orvhost/HostFiles.h"

#include "foundation/Number.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

namespace orvhost {

namespace {

std::string Trim(const std::string& text)
{
    const char* const set = " \t\r\n";
    const std::size_t b = text.find_first_not_of(set);
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = text.find_last_not_of(set);
    return text.substr(b, e - b + 1);
}

// An empty cell in the middle is kept, but one after a final comma is not: "1,,2" gives three
// cells, "1,2," gives two.
std::vector<std::string> SplitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
        cells.push_back(Trim(cell));
    return cells;
}

}  // namespace

bool ParseNumber(const std::string& text, double& value)
{
    return bool(ORV::gReadReal(text, value));
}

bool ReadImpulseFile(const std::string& path, TImpulseTable& table, std::string& error)
{
    table = TImpulseTable();
    std::ifstream in(path);
    if (!in) {
        error = "cannot open impulse-response file " + path;
        return false;
    }
    std::vector<std::vector<double>> rows;
    std::string line;
    std::size_t width = 0;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> cells = SplitCells(line);
        std::vector<double> values;
        bool numeric = true;
        for (const std::string& cell : cells) {
            double v;
            if (!ParseNumber(cell, v)) {
                numeric = false;
                break;
            }
            values.push_back(v);
        }
        if (!numeric) {
            // Lines that are not numeric are skipped as headers until the first row of numbers,
            // however many there are; after it, such a line is an error.
            if (rows.empty())
                continue;  // header
            error = "not a number in " + path + ": " + line;
            return false;
        }
        // The first numeric row sets the width for the rest; 0 means that no row has been read
        // yet.
        if (width == 0)
            width = values.size();
        if (values.size() != width) {
            error = "rows of different width in " + path;
            return false;
        }
        rows.push_back(values);
    }
    // Two rows are the least that define a step, and they keep the divisor rows.size() - 1 below
    // from being 0.
    if (rows.size() < 2) {
        error = "fewer than two samples in " + path;
        return false;
    }
    // Index of the first value column: 1 when column 0 is the time, 0 for a file of one column.
    const std::size_t first = width >= 2 ? 1 : 0;
    table.columns.assign(width - first, std::vector<double>());
    for (const auto& row : rows) {
        if (first)
            table.times.push_back(row[0]);
        for (std::size_t c = first; c < width; ++c)
            table.columns[c - first].push_back(row[c]);
    }
    if (first) {
        // The mean step over the whole column: times 0, 1e-12 and 2e-12 give 2e-12 / 2 = 1e-12.
        // The negated test refuses NaN as well.
        const double step = (table.times.back() - table.times.front()) / double(rows.size() - 1);
        if (!(step > 0.0)) {
            error = "time column of " + path + " does not increase";
            return false;
        }
        // Each gap may differ from the mean step by a millionth of it, which leaves room for times
        // rounded to a few digits.
        for (std::size_t i = 1; i < table.times.size(); ++i)
            if (std::fabs(table.times[i] - table.times[i - 1] - step) > 1e-6 * step) {
                error = "time column of " + path + " is not uniform";
                return false;
            }
        table.sampleInterval = step;
    }
    return true;
}

bool ReadParameterFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open parameter file " + path;
        return false;
    }
    text.clear();
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar != std::string::npos)
            line.erase(bar);
        line = Trim(line);
        if (line.empty())
            continue;
        // The blank goes between kept lines, so tokens on neighbouring lines stay apart and the
        // text starts without one.
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return true;
}

bool WriteCsv(const std::string& path, const std::vector<std::string>& headers,
              const std::vector<std::vector<double>>& columns)
{
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    // A global locale with decimal commas would otherwise add cells to the rows.
    out.imbue(std::locale::classic());
    out.precision(12);
    for (std::size_t c = 0; c < headers.size(); ++c)
        out << (c ? "," : "") << headers[c];
    out << "\n";
    std::size_t rows = 0;
    // The longest column sets the number of rows, so no value of a longer column is dropped.
    for (const auto& column : columns)
        rows = std::max(rows, column.size());
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c)
                out << ",";
            if (r < columns[c].size())
                out << columns[c][r];
        }
        out << "\n";
    }
    return bool(out);
}

}  // namespace orvhost
