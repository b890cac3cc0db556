/*
 * Turns the text columns of a line into numbers or words and reports those that do not fit. The
 * triple readers have ParseTriple check the column count and pass each column to ParseValue, which
 * reads the number and hands it to InRange. Faults go to Error, and one line can give several;
 * what was read before a fault stays in the output.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/ibsNumber.h"
#include "cmlib/ibis/kit/parse/ibsLexer.h"

namespace ORV {

bool TIbsParser::ParseValue(const std::string& text, TIbsValue& v, bool naAllowed, const TIbsRange* range,
                const std::string& what)
{
    // Reset first, so that NA or an unreadable number leaves nothing from an earlier line.
    v = TIbsValue();
    if (naAllowed && ibsIsNA(text))
        return true;
    double x = 0.0;
    const TNumberRead read = gReadReal(text, x, ibsNumberPolicy());
    if (!read) {
        Error(what.empty() ? read.cause : what + " " + read.cause);
        return false;
    }
    v.given = true;
    v.value = x;
    // v is already filled: a value out of range gives an error and false, yet stays stored with
    // given set.
    return InRange(range, what, text, x);
}

bool TIbsParser::InRange(const TIbsRange* range, const std::string& what, const std::string& text, double x)
{
    // A null range sets no limit, as for the temperature triple.
    if (!range || range->Holds(x))
        return true;
    Error(what + " \"" + text + "\" must be " + range->text);
    return false;
}

bool TIbsParser::ExpectCount(const std::vector<std::string>& t, size_t n, const char* what)
{
    if (t.size() == n)
        return true;
    Error(std::string(what) + " needs " + std::to_string(n) + " columns, found " +
          std::to_string(t.size()));
    return false;
}

void TIbsParser::ParseTriple(const std::vector<std::string>& t, size_t from, TIbsTriple& out, const TIbsRange* range,
                 const std::string& what)
{
    // Set before the count is checked, so present means that the line occurred, not that its
    // columns were read.
    out.present = true;
    if (t.size() != from + 3) {
        Error("typ, min and max expected, found " + std::to_string(t.size() - from) +
              " values");
        return;
    }
    // A bad column does not stop the next from being read. NA passes in all three; the callers
    // decide whether typ may be NA.
    ParseValue(t[from], out.typ, true, range, what + " typ");
    ParseValue(t[from + 1], out.min, true, range, what + " min");
    ParseValue(t[from + 2], out.max, true, range, what + " max");
}

void TIbsParser::KeywordTriple(const std::vector<std::string>& t, TIbsTriple& out)
{
    // The supply and the rails the buffer's tables refer to.
    const bool volts = mTripleKey == "voltage range" || mTripleKey == "pullup reference" ||
                       mTripleKey == "pulldown reference" || mTripleKey == "power clamp reference" ||
                       mTripleKey == "gnd clamp reference";
    ParseTriple(t, 0, out, volts ? &kIbsVoltage : nullptr, "[" + ibsDisplayKeyword(mTripleKey) + "]");
    // With a wrong count, already reported, t[0] may not exist.
    if (t.size() != 3)
        return;
    if (mTripleKey != "temperature range" && ibsIsNA(t[0]))
        Error("[" + ibsDisplayKeyword(mTripleKey) + "] typ column is NA");
    if (mTripleKey == "voltage range" && mModel)
        mModel->voltageRangeLine = mLine;
}

void TIbsParser::ModelTriple(const std::vector<std::string>& t, TIbsTriple& out)
{
    ParseTriple(t, 1, out, &kIbsCapacitance, t[0]);
    // Four words are the name and its three columns; with fewer, t[1] may be absent.
    if (t.size() == 4 && ibsIsNA(t[1]))
        Error(t[0] + " typ column is NA");
}

void TIbsParser::ParseSingle(const std::vector<std::string>& t, TIbsValue& out, const TIbsRange* range)
{
    if (t.size() != 2) {
        Error(t[0] + " needs one value, found " + std::to_string(t.size() - 1));
        return;
    }
    ParseValue(t[1], out, true, range, t[0]);
}

void TIbsParser::ParseWord(const std::vector<std::string>& t, std::string& out)
{
    if (t.size() != 2) {
        Error(t[0] + " needs one word, found " + std::to_string(t.size() - 1));
        return;
    }
    out = t[1];
}

} // namespace ORV
