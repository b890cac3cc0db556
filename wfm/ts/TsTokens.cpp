/*
 * Splits text into tokens or words, converts tokens to numbers and words the refusals.
 * tsTokenValue throws its refusal as a plain std::string, so a handler for std::exception does not
 * catch it.
 */
#include "wfm/ts/TsTokens.h"

#include <string_view>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

std::string tsRefusalText(const std::string& path, long line, const std::string& cause)
{
    return path + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + cause;
}

double tsTokenValue(const std::string& path, long line, const char* b, const char* e, const char* what)
{
    // Built once, at the first call, and shared by all later ones.
    static const TNumberPolicy token = [] {
        TNumberPolicy p;
        p.blanks = false;
        return p;
    }();
    double v = 0.0;
    const TNumberRead r = gReadReal(std::string_view(b, std::size_t(e - b)), v, token);
    if (!r)
        throw tsRefusalText(path, line, std::string(what) + " " + r.cause);
    return v;
}

int tsCountTokens(const char* b, const char* e)
{
    int n = 0;
    while (b < e) {
        while (b < e && tsIsBlank(*b))
            ++b;
        // Without this stop, blanks at the end of the range would count as one more token.
        if (b >= e)
            break;
        ++n;
        while (b < e && !tsIsBlank(*b))
            ++b;
    }
    return n;
}

std::vector<std::string> tsWords(std::string text)
{
    std::vector<std::string> w;
    strTrim(text);
    gSplitString(text, w, " \t", true);
    return w;
}

}  // namespace ORV
