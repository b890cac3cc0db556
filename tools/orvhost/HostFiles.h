// Files of the example host: impulse responses, parameter strings and csv output.
#pragma once

#include <string>
#include <vector>

namespace orvhost {

// An impulse-response table: columns[0] is the channel, further columns are aggressors; times
// hold the first column of the file when it has one.
struct TImpulseTable {
    std::vector<double> times;
    std::vector<std::vector<double>> columns;
    double sampleInterval = 0.0;  // from the time column, 0 without one
};

// Reads a csv file: '#' lines and a header line are skipped; with two or more columns the first
// is the time (uniform step), the others impulse responses; one column holds only values.
bool ReadImpulseFile(const std::string& path, TImpulseTable& table, std::string& error);

// Reads an .ami-style parameter file: text behind '|' on a line is a comment; the lines are
// joined with blanks and trimmed.
bool ReadParameterFile(const std::string& path, std::string& text, std::string& error);

// Writes a csv file: a header line, then one line per row (columns of equal length; a shorter
// column leaves its cell empty). Numbers in the classic "C" locale, 12 significant digits.
bool WriteCsv(const std::string& path, const std::vector<std::string>& headers,
              const std::vector<std::vector<double>>& columns);

// Parses one number in the "C" locale; false unless the whole text is a number.
bool ParseNumber(const std::string& text, double& value);

}  // namespace orvhost
