/*
 * Walks the text once and sorts each line by its first character and the current state into
 * comment, keyword, option line, reference values or data. What must carry over from line to line
 * sits in TTsScan, which the keyword handler changes and the loop consults. Data lines are kept as
 * pointers into the text, so the caller's string must stay unchanged while they are in use.
 */
#include "wfm/ts/TsLineScan.h"

#include <cstring>

#include <boost/regex.hpp>

#include "wfm/ts/TsKeywords.h"
#include "wfm/ts/TsOptionLine.h"

namespace ORV {

bool tsScanLines(const std::string& path, const std::string& text, TTsHeader& h, std::vector<TTsLine>& lines,
                 std::string& modelName, std::string& refusal)
{
    // "! Model name:" or "! Model name" and a blank, then the name
    static const boost::regex reModel("^! Model name(?>\\s*:|\\s+)\\s*(\\S+)", boost::regex::icase);
    TTsScan scan;
    const char* p = text.data();
    const char* end = p + text.size();
    long number = 0;
    long last = 0;  // the last line that is not blank
    while (p < end && !scan.ended) {
        ++number;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* b = p;
        const char* e = nl ? nl : end;
        p = nl ? nl + 1 : end;
        while (b < e && tsIsBlank(*b))
            ++b;
        while (e > b && tsIsBlank(e[-1]))
            --e;
        if (b >= e)
            continue;
        last = number;
        if (*b == '!') {
            boost::cmatch m;
            // A later model line replaces an earlier one; with none, the caller's initial name
            // stays.
            if (boost::regex_search(b, e, m, reModel))
                modelName = m[1].str();
            continue;
        }
        // a trailing comment
        if (const char* bang = static_cast<const char*>(std::memchr(b, '!', std::size_t(e - b)))) {
            // The line cannot become empty here, since one that begins with '!' was handled above.
            e = bang;
            while (e > b && tsIsBlank(e[-1]))
                --e;
        }
        if (*b == '[') {
            // The flag falls before the handler runs, because [Reference] sets it again; clearing
            // it afterwards would lose the continuation lines.
            scan.readingRefs = false;
            const char* close = static_cast<const char*>(std::memchr(b, ']', std::size_t(e - b)));
            if (!close) {
                refusal = tsRefusalText(path, number, "keyword without ']'");
                return false;
            }
            if (!tsApplyKeyword(path, number, b, close, e, h, scan, refusal))
                return false;
        } else if (*b == '#') {
            scan.readingRefs = false;
            if (!tsApplyOptionLine(path, number, b, e, h, refusal))
                return false;
        } else if (scan.readingRefs) {
            tsReferenceValues(path, number, std::string(b, e), h);
        } else if (scan.inData && !scan.inInfo) {
            // Version 1 noise lines are kept too, as no keyword marks them off; tsReadPoints tells
            // them apart later.
            lines.push_back(TTsLine{b, e, tsCountTokens(b, e), number});
        }
    }
    if (h.v2 && !scan.ended) {
        refusal = tsRefusalText(path, last, "the file ends without [End], which ends a version 2 file");
        return false;
    }
    return true;
}

}  // namespace ORV
