/*
 * Finds the table row that fits the AMI parameters, or makes one by interpolation. Criteria pairs
 * leaf parameters with header columns, MatchExactly collects the rows that agree with each, and
 * Bracket gives text criteria without a match the rows at the nearest numbers. Intersection then
 * keeps the rows common to all criteria. One row is the answer, while two or four rows around
 * bracketed targets go to RowBetweenTwo or RowAmongFour, which append a new row to the table. The
 * order matters, as Bracket relies on the flags and values MatchExactly leaves in the criteria.
 */
#include <algorithm>
#include <climits>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/preset/TPresetTable.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "wfm/util/TWfmUtil.h"

namespace ORV {

namespace {

struct TCriterion {
    const TAMIParamNode* node;
    std::string value;  // text value, unquoted (after the True/False replacement when used)
    std::size_t column;
    std::vector<std::size_t> rows;  // table rows (not data-row indices)
    bool bracketed = false;
    // Set by Bracket from value, so it means something only when bracketed is true.
    double target = 0.0;
};

std::string Upper(std::string text)
{
    return strToUpper(text);
}

std::string Unquoted(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// A cell of a bracketing column: the whole cell one finite number, else its cause is thrown.
double StreamDouble(const std::string& text)
{
    return gRealOrThrow(text, "preset table cell");
}

// Row 0 is the header, and a comment row is an empty one, so neither can be selected.
bool IsDataRow(const TTable& table, std::size_t r)
{
    return r >= 1 && r < table.size() && !table[r].empty();
}

const std::string& Cell(const TTable& table, std::size_t r, std::size_t c)
{
    // Static, because the function returns a reference that must outlive the call. A row shorter
    // than the header reads as empty text there.
    static const std::string empty;
    return c < table[r].size() ? table[r][c] : empty;
}

bool CellMatches(const TCriterion& k, const std::string& cell)
{
    switch (k.node->kind) {
    case TAMIParamNode::KIND_FLOAT: {
        // a cell that is no number matches no value
        double v = 0.0;
        if (!gReadReal(cell, v))
            return false;
        // The tolerance is absolute and absorbs rounding: a cell of 0.3 matches a parameter
        // computed as 0.1 + 0.2, though the two doubles differ.
        const double d = v - k.node->realValue;
        return d < 1e-12 && d > -1e-12;
    }
    case TAMIParamNode::KIND_INTEGER: {
        static const TNumberPolicy integral = [] {
            TNumberPolicy p;
            p.integralReal = true;
            return p;
        }();
        long long v = 0;
        return gReadInteger(cell, v, LLONG_MIN, LLONG_MAX, integral) && v == k.node->intValue;
    }
    case TAMIParamNode::KIND_BOOLEAN: {
        // The first character alone decides, so Yes, true and 1 all match a true parameter. An
        // empty cell matches neither value.
        const char c = cell.empty() ? '\0' : cell[0];
        if (k.node->intValue)
            return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
        return c == '0' || c == 'F' || c == 'f' || c == 'N' || c == 'n';
    }
    default:
        return cell == k.value;
    }
}

// Value at x on the line through (x0, a) and (x1, b): with x0 = 1, a = 10, x1 = 3, b = 20, an x of
// 2 gives 15. Cells that are not both numbers have no value in between and give NA.
std::string Interpolated(double x, double x0, const std::string& a, double x1, const std::string& b)
{
    double y0, y1;
    if (!gReadReal(a, y0) || !gReadReal(b, y1))
        return "NA";
    return toText(TWfmUtil::LinearInterp(x, x0, y0, x1, y1));
}

// One row between rows a and b along criterion k (whose column gets its target text).
bool PairRow(const TTable& table, std::size_t a, std::size_t b, const TCriterion& k, TRow& out)
{
    const double x0 = StreamDouble(Cell(table, a, k.column));
    const double x1 = StreamDouble(Cell(table, b, k.column));
    // Equal ends leave no span to interpolate over, and the division by x1 - x0 would be by zero.
    if (x0 == x1)
        return false;
    const std::size_t width = std::max(table[a].size(), table[b].size());
    out.assign(width, std::string());
    for (std::size_t c = 0; c < width; ++c) {
        const std::string& ca = Cell(table, a, c);
        const std::string& cb = Cell(table, b, c);
        // Equal cells are copied as text before any number is read, so a name shared by both rows
        // survives instead of turning into NA.
        if (ca == cb)
            out[c] = ca;
        else if (c == k.column)
            out[c] = k.value;
        else
            out[c] = Interpolated(k.target, x0, ca, x1, cb);
    }
    return true;
}

// Criteria: leaf parameters named by a header cell, in the index's (name) order.
std::vector<TCriterion> Criteria(TAMIParam& tree, const TRow& header)
{
    std::vector<std::string> upperHeader;
    for (const std::string& cell : header)
        upperHeader.push_back(Upper(cell));
    std::vector<TCriterion> criteria;
    for (const auto& entry : tree.NameIndex()) {
        const TAMIParamNode* node = entry.second;
        if (!node || node->IsGroup() || entry.first.empty())
            continue;
        // The index key is compared as it stands with the upper-cased header; if a name heads two
        // columns, the first one counts.
        auto it = std::find(upperHeader.begin(), upperHeader.end(), entry.first);
        if (it == upperHeader.end())
            continue;
        TCriterion k;
        k.node = node;
        k.value = Unquoted(node->valueText);
        k.column = std::size_t(it - upperHeader.begin());
        criteria.push_back(k);
    }
    return criteria;
}

// Exact matches; text criteria without one are bracketed.
void MatchExactly(const TTable& table, std::vector<TCriterion>& criteria)
{
    for (TCriterion& k : criteria) {
        auto collect = [&table, &k]() {
            k.rows.clear();
            for (std::size_t r = 1; r < table.size(); ++r)
                if (IsDataRow(table, r) && CellMatches(k, Cell(table, r, k.column)))
                    k.rows.push_back(r);
        };
        collect();
        // Only text criteria go on to bracketing. A number or Boolean without a match keeps an
        // empty row list, which empties the intersection and ends in -1.
        if (!k.rows.empty() || k.node->kind != TAMIParamNode::KIND_TEXT)
            continue;
        const std::string upper = Upper(k.value);
        if (upper == "TRUE" || upper == "FALSE") {
            // Tables may write Booleans as digits, so the text is tried again as 1 or 0. If that
            // fails too, the digit stays as the number to bracket.
            k.value = upper == "TRUE" ? "1" : "0";
            collect();
            if (!k.rows.empty())
                continue;
        }
        k.bracketed = true;
    }
}

// Bracketing rows: the nearest values below and at-or-above the target. The bracketed criteria,
// in order.
std::vector<const TCriterion*> Bracket(const TTable& table, std::vector<TCriterion>& criteria)
{
    std::vector<const TCriterion*> bracketed;
    for (TCriterion& k : criteria) {
        if (!k.bracketed)
            continue;
        k.target = gRealOrThrow(k.value, "preset criterion " + k.node->name);
        bool haveBelow = false, haveAbove = false;
        double below = 0.0, above = 0.0;
        std::vector<std::pair<std::size_t, double>> values;
        for (std::size_t r = 1; r < table.size(); ++r) {
            if (!IsDataRow(table, r))
                continue;
            // Every data row is read, so one cell that is no number throws even when it lies far
            // from the target.
            const double v = StreamDouble(Cell(table, r, k.column));
            values.emplace_back(r, v);
            // With cells 1, 2, 4 and a target of 3, below ends at 2 and above at 4. A target of 5
            // leaves haveAbove false, and only the rows holding 4 are kept.
            if (v < k.target && (!haveBelow || v > below)) {
                below = v;
                haveBelow = true;
            }
            if (v >= k.target && (!haveAbove || v < above)) {
                above = v;
                haveAbove = true;
            }
        }
        k.rows.clear();
        // Exact comparison works because below and above are copies of these same values. Several
        // rows can share a value, and all of them are kept for the other criteria to narrow down.
        for (const auto& rv : values)
            if ((haveBelow && rv.second == below) || (haveAbove && rv.second == above))
                k.rows.push_back(rv.first);
        // These pointers lead into criteria, so that vector must not grow or be moved from while
        // they are in use.
        bracketed.push_back(&k);
    }
    return bracketed;
}

// The rows every criterion keeps (no criterion: every data row).
std::vector<std::size_t> Intersection(const TTable& table, const std::vector<TCriterion>& criteria)
{
    std::vector<std::size_t> rows;
    if (criteria.empty()) {
        for (std::size_t r = 1; r < table.size(); ++r)
            if (IsDataRow(table, r))
                rows.push_back(r);
        return rows;
    }
    rows = criteria[0].rows;
    for (std::size_t i = 1; i < criteria.size(); ++i) {
        std::vector<std::size_t> kept;
        for (std::size_t r : rows)
            if (std::find(criteria[i].rows.begin(), criteria[i].rows.end(), r) !=
                criteria[i].rows.end())
                kept.push_back(r);
        rows.swap(kept);
    }
    return rows;
}

// A row made between two rows along the first bracketed criterion whose values differ in them,
// appended to the table; its data-row index, or -2.
int RowBetweenTwo(TTable& table, const std::vector<std::size_t>& rows,
                  const std::vector<const TCriterion*>& bracketed)
{
    const TCriterion* along = nullptr;
    for (const TCriterion* k : bracketed)
        if (StreamDouble(Cell(table, rows[0], k->column)) !=
            StreamDouble(Cell(table, rows[1], k->column))) {
            along = k;
            break;
        }
    TRow made;
    // Without a criterion that tells the two rows apart there is no axis to interpolate along, and
    // the choice stays ambiguous.
    if (!along || !PairRow(table, rows[0], rows[1], *along, made))
        return -2;
    table.push_back(made);
    // The new row is the last one, at size - 1, and data rows count from behind the header. A
    // table of 5 rows grows to 6 and gives 4.
    return int(table.size()) - 2;
}

// A row made among four corner rows of the first two bracketed criteria, appended to the table;
// its data-row index, or -2.
int RowAmongFour(TTable& table, const std::vector<std::size_t>& rows,
                 const std::vector<const TCriterion*>& bracketed)
{
    const TCriterion& first = *bracketed[0];
    const TCriterion& second = *bracketed[1];
    // Corners ordered by (second criterion, first criterion).
    std::vector<std::pair<std::pair<double, double>, std::size_t>> corners;
    for (std::size_t r : rows)
        corners.push_back({{StreamDouble(Cell(table, r, second.column)),
                            StreamDouble(Cell(table, r, first.column))},
                           r});
    // With second values 10 and 20 and first values 1 and 3, the order becomes (10,1), (10,3),
    // (20,1), (20,3), so neighbours form the pairs needed below.
    std::sort(corners.begin(), corners.end());
    // Each pair must share its second value, or the four rows form no grid.
    if (corners[0].first.first != corners[1].first.first ||
        corners[2].first.first != corners[3].first.first)
        return -2;
    TRow low, high;
    // First along the first criterion, then between the results along the second: targets 2 and 15
    // give low at (2,10), high at (2,20) and the final row at (2,15).
    if (!PairRow(table, corners[0].second, corners[1].second, first, low) ||
        !PairRow(table, corners[2].second, corners[3].second, first, high))
        return -2;
    const double x0 = corners[0].first.first, x1 = corners[2].first.first;
    if (x0 == x1)
        return -2;
    const std::size_t width = std::max(low.size(), high.size());
    low.resize(width);
    high.resize(width);
    TRow made(width);
    for (std::size_t c = 0; c < width; ++c) {
        if (low[c] == high[c])
            made[c] = low[c];
        else if (c == first.column)
            made[c] = first.value;
        else if (c == second.column)
            made[c] = second.value;
        else
            made[c] = Interpolated(second.target, x0, low[c], x1, high[c]);
    }
    // The criterion columns hold the targets.
    made[first.column] = first.value;
    made[second.column] = second.value;
    table.push_back(made);
    return int(table.size()) - 2;
}

}  // namespace

// Returns a data-row index counted from 0, -1 when the table is empty or no row fits, or -2 when
// the rows left give no single answer. The table may have grown on return, so references to its
// rows taken before the call may no longer hold.
int SelectPresetRow(const TAMIModel& /*model*/, TAMIParam& tree, TTable& table)
{
    if (table.empty())
        return -1;
    std::vector<TCriterion> criteria = Criteria(tree, table[0]);
    MatchExactly(table, criteria);
    const std::vector<const TCriterion*> bracketed = Bracket(table, criteria);
    const std::vector<std::size_t> rows = Intersection(table, criteria);
    if (rows.size() == 2 && !bracketed.empty())
        return RowBetweenTwo(table, rows, bracketed);
    if (rows.size() == 4 && bracketed.size() >= 2)
        return RowAmongFour(table, rows, bracketed);
    if (rows.empty())
        return -1;
    // Table row to data-row index: the caller adds the header's 1 back.
    if (rows.size() == 1)
        return int(rows[0]) - 1;
    return -2;
}

}  // namespace ORV
