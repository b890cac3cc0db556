/*
 * Builds equaliser frequency responses in one layout from two sources: pole and zero lists
 * evaluated on a fixed grid, or the rows of a table taken as they stand. Both functions clear the
 * response first and fill it only after their input has passed, so a refusal or a thrown item
 * leaves it empty.
 */
#include "variants/stages/ctle/OlderCtleResponse.h"

#include <cmath>
#include <complex>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

const int LIST_POINTS = 400;
const double LIST_STEP = 5e7;  // Hz

// Exactly count numbers of a comma-separated list; false when it holds another number.
bool ReadList(const std::string& text, std::size_t count, double* values)
{
    std::vector<std::string> items;
    gSplitString(text, items, ",", true);
    if (items.size() != count)
        return false;
    // The count is checked first, so values is left untouched when the list has the wrong length.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = strToDouble(items[i]);
    return true;
}

// Tells a blank row, which the table loop skips, from a row with some cells missing, which it
// refuses.
bool HasCells(const TRow& row)
{
    for (const std::string& cell : row)
        if (!cell.empty())
            return true;
    return false;
}

}  // namespace

bool gOlderCtleListResponse(const std::string& poles, const std::string& zeros,
                            std::vector<double>& response, std::string& reason)
{
    response.clear();
    double p[3], z[2];
    if (!ReadList(poles, 3, p)) {
        reason = "the pole list must hold three values";
        return false;
    }
    if (!ReadList(zeros, 2, z)) {
        reason = "the zero list must hold two values";
        return false;
    }
    const double g = std::pow(10.0, -0.3);
    // Scales the curve to g, about 0.501 or -6 dB, at 0 Hz, where the numerator is k z[0] z[1] and
    // the denominator is the product of the poles.
    const double k = g * p[0] * p[1] * p[2] / (z[0] * z[1]);
    const double pSum = p[0] + p[1] + p[2];
    const double pPairs = p[0] * p[1] + p[0] * p[2] + p[1] * p[2];
    const double pProduct = p[0] * p[1] * p[2];

    response.assign(3 * LIST_POINTS, 0.0);
    double* freq = response.data();
    // The pairs start behind all the frequencies: point 2, at 1e8 Hz, fills elements 404 and 405.
    double* value = response.data() + LIST_POINTS;
    for (int i = 0; i < LIST_POINTS; ++i) {
        const double f = i * LIST_STEP;
        // Both products are multiplied out with s = jf, so the f * f terms turn negative, as does
        // the cube in the denominator's imaginary part.
        const std::complex<double> num(k * (z[0] * z[1] - f * f), k * f * (z[0] + z[1]));
        const std::complex<double> den(pProduct - f * f * pSum, f * pPairs - f * f * f);
        const std::complex<double> h = num / den;
        freq[i] = f;
        value[2 * i] = h.real();
        value[2 * i + 1] = h.imag();
    }
    return true;
}

bool gOlderCtleTableResponse(const TTable& table, int column, std::vector<double>& response,
                             std::string& reason)
{
    response.clear();
    if (column < 0) {
        reason = "column index is negative";
        return false;
    }
    const std::size_t re = std::size_t(column), im = re + 1;
    // Only the cells before the value column are asked of the header; each data row is checked for
    // both value columns below.
    if (table.empty() || table[0].size() < re) {
        reason = "the header holds fewer cells than the column index";
        return false;
    }
    std::vector<double> freq, values;
    for (std::size_t r = 1; r < table.size(); ++r) {
        const TRow& row = table[r];
        if (!HasCells(row))
            continue;
        // The table reader pads short rows with empty cells: those count as missing.
        if (row.size() <= im || row[0].empty() || row[re].empty() || row[im].empty()) {
            reason = "a row holds fewer cells than the value columns need";
            return false;
        }
        const double f = strToDouble(row[0]);
        // Written as a negation so that a NaN is refused too, along with equal and falling
        // frequencies.
        if (!freq.empty() && !(f > freq.back())) {
            reason = "frequencies do not increase";
            return false;
        }
        freq.push_back(f);
        values.push_back(strToDouble(row[re]));
        values.push_back(strToDouble(row[im]));
    }
    if (freq.size() < 2) {
        reason = "fewer than two frequency rows";
        return false;
    }
    // Three rows give nine values: three frequencies, then three pairs.
    response = freq;
    response.insert(response.end(), values.begin(), values.end());
    return true;
}

}  // namespace ORV
