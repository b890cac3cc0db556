/*
 * Reads and checks the rows of tables and waveforms. ParseRow turns four tokens into a row,
 * InOrder compares it with the rows kept so far, and Gentle limits how steeply a current may
 * change. The caller stores the row if its checks pass, so InOrder must run before the row is
 * added.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/ibsNumber.h"
#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "foundation/Number.h"

#include <cmath>
#include <cstdio>

namespace ORV {

bool TIbsParser::ParseRow(const std::vector<std::string>& t, TIbsRow& row)
{
    if (!ExpectCount(t, 4, "table row"))
        return false;
    const TIbsColumns c = ibsColumnsOf(mTableKey);
    const std::string table = "[" + ibsDisplayKeyword(mTableKey) + "] ";
    TIbsValue x;
    bool ok = ParseValue(t[0], x, false, c.x, table + c.xName);
    if (ibsIsNA(t[1])) {
        // The row stays for the corners of its other columns.
        TIbsOwner owner = Owner();
        owner.typGap = true;
        // Labelled here, so that the copy kept in typGaps reads the same as the message; Msg finds
        // the label in place and adds no second one.
        const std::string text =
            Labelled(owner, "[" + ibsDisplayKeyword(mTableKey) + "] row of " + t[0] + " has NA in its typ column");
        Msg(TIbsMessages::ERROR, text, 0, owner);
        TIbsBuffer* buffer = mModel ? static_cast<TIbsBuffer*>(mModel) : mSub;
        std::vector<TIbsTypGap>* gaps = buffer ? &buffer->typGaps : nullptr;
        if (gaps)
            gaps->push_back({mTableKey, mLine, text});
    }
    // ok stands last so that ParseValue runs for every column, and one bad column does not hide
    // the errors of the next.
    ok = ParseValue(t[1], row.typ, true, c.y, table + "typ " + c.yName) && ok;
    ok = ParseValue(t[2], row.min, true, c.y, table + "min " + c.yName) && ok;
    ok = ParseValue(t[3], row.max, true, c.y, table + "max " + c.yName) && ok;
    row.x = x.value;
    return ok;
}

bool TIbsParser::InOrder(const std::vector<TIbsRow>& rows, const TIbsRow& r, bool time)
{
    if (rows.empty())
        return true;
    const double last = rows.back().x;
    bool ok = r.x > last;
    // The first two voltages set the direction. After 5 and 4, 3 follows but 4.5 does not; the
    // second row need only differ from the first. Times must rise from the start.
    if (!time && rows.size() >= 2)
        ok = rows[1].x > rows[0].x ? r.x > last : r.x < last;
    else if (!time)
        ok = r.x != last;
    if (ok)
        return true;
    char text[160];
    const TClassicLocale numbers;
    std::snprintf(text, sizeof text, "%s %g does not follow %g in [%s]: %s", time ? "time" : "voltage",
                  r.x, last, ibsDisplayKeyword(mTableKey).c_str(),
                  time ? "times must increase" : "voltages must increase (or all decrease)");
    Error(text);
    return false;
}

bool TIbsParser::Gentle(const TIbsRow& r)
{
    // Tables whose y column is not a current have no slope limit.
    if (ibsColumnsOf(mTableKey).y != &kIbsCurrent)
        return true;
    static const char* const kColumns[] = {"typ", "min", "max"};
    const TIbsValue* now[3] = {&r.typ, &r.min, &r.max};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        if (!now[k]->given)
            continue;
        TIbsRow& last = mLastGiven[k];
        // From 0.1 A to 0.3 A over 0.05 V the slope is 4 S. The first given value in a column has
        // nothing before it and counts as 0.
        const double g = last.typ.given ? std::fabs(now[k]->value - last.typ.value) / std::fabs(r.x - last.x) : 0.0;
        if (g > kIbsSteepest && ok) {
            char text[240];
            const TClassicLocale numbers;
            std::snprintf(text, sizeof text,
                          "[%s] %s current changes by %g A over %g V from the row of %g V: %g S, at most %g S",
                          ibsDisplayKeyword(mTableKey).c_str(), kColumns[k], now[k]->value - last.typ.value,
                          r.x - last.x, last.x, g, kIbsSteepest);
            Error(text);
            ok = false;
        }
        // Each column keeps its own last row, so an NA is bridged and the next slope spans the
        // gap. The typ field holds the value whichever column it is.
        last.x = r.x;
        last.typ = *now[k];
    }
    return ok;
}

} // namespace ORV
