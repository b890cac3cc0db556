/*
 * Trims, upper-cases, replaces, splits and hashes text byte by byte, with fixed ASCII rules that
 * no locale changes. strTrim, strToUpper and strCollapseBlanks change their argument, while
 * gReplaceAll works on a copy. gSplitString is the core of the splitters: gLastField, the
 * parenthesis forms and gSplitGroups prepare their text or pick from the result and leave the
 * cutting of fields to it.
 */
#include "foundation/StrUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ORV {

const char* const TRIM_SET = " \n\r\t";

namespace {

bool IsVisibleSet(const std::string& delims)
{
    return delims.find_first_not_of(TRIM_SET) != std::string::npos;
}

}  // namespace

std::string& strToUpper(std::string& text)
{
    TToUpperChar up;
    for (char& c : text)
        c = up(c);
    return text;
}

std::string& strTrim(std::string& text, bool keepLeft)
{
    const std::size_t last = text.find_last_not_of(TRIM_SET);
    if (last == std::string::npos) {
        // Nothing but trim-set characters: both trims leave nothing.
        text.clear();
        return text;
    }
    text.erase(last + 1);
    // A character outside the trim set is known to exist here, so this find cannot give npos,
    // which would erase everything.
    if (!keepLeft)
        text.erase(0, text.find_first_not_of(TRIM_SET));
    return text;
}

std::string strCollapseBlanks(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && !out.empty() && out.back() == ' ' && i > 0 && text[i - 1] == ' ')
            continue;
        out.push_back(text[i]);
    }
    text = out;
    return out;
}

std::string gReplaceAll(const std::string& text, const std::string& search,
                        const std::string& replacement)
{
    std::string result = text;
    if (search.empty())
        return result;
    std::size_t pos = result.find(search, 0);
    while (pos != std::string::npos) {
        result.replace(pos, search.size(), replacement);
        // Going on behind the inserted text keeps a replacement that contains the search text from
        // matching itself: "a" by "aa" in "aba" gives "aabaa" and ends.
        pos = result.find(search, pos + replacement.size());
    }
    return result;
}

// Example with ",": "a,,b," gives "a", "" and "b". A leading delimiter gives an empty first field,
// even for a set of blanks, unless text holds delimiters only. An empty delims leaves a non-empty
// text as one field.
int gSplitString(const std::string& text, std::vector<std::string>& fields,
                 const std::string& delims, bool trim)
{
    fields.clear();
    if (text.find_first_not_of(delims) == std::string::npos)
        return 0;
    const bool visible = IsVisibleSet(delims);
    std::size_t start = 0;
    for (;;) {
        const std::size_t d = text.find_first_of(delims, start);
        std::string field = text.substr(start, d == std::string::npos ? std::string::npos : d - start);
        if (trim)
            strTrim(field);
        fields.push_back(field);
        if (d == std::string::npos)
            break;
        std::size_t next = text.find_first_not_of(delims, d);
        if (visible) {
            // Stopping at the next delimiter, rather than behind the whole run, is what makes the
            // empty field: in "a,,b" next goes from 3 back to 2.
            const std::size_t nextDelim = text.find_first_of(delims, d + 1);
            if (nextDelim < next)
                next = nextDelim;
        }
        if (next == std::string::npos)
            break;
        start = next;
    }
    return static_cast<int>(fields.size());
}

std::string gLastField(const std::string& text, const std::string& delims, bool trim)
{
    std::vector<std::string> fields;
    gSplitString(text, fields, delims, trim);
    return fields.empty() ? std::string() : fields.back();
}

// The parentheses are erased, not turned into separators: "f(a b)" split on " " gives "fa" and
// "b".
int gSplitParenthesized(std::string& text, std::vector<std::string>& fields,
                        const std::string& delims, bool trim)
{
    const std::size_t open = text.find('(');
    if (open != std::string::npos)
        text.erase(open, 1);
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos)
        text.erase(close, 1);
    return gSplitString(text, fields, delims, trim);
}

int gSplitParenthesizedCopy(const std::string& text, std::vector<std::string>& fields,
                            const std::string& delims, bool trim)
{
    std::string copy = text;
    return gSplitParenthesized(copy, fields, delims, trim);
}

int gSplitGroups(const std::string& text, std::vector<std::vector<std::string>>& rows,
                 const std::string& delims, bool trim)
{
    rows.clear();
    std::size_t pos = 0;
    for (;;) {
        pos = text.find_first_not_of(TRIM_SET, pos);
        if (pos == std::string::npos)
            break;
        const std::size_t open = text.find('(', pos);
        if (open == std::string::npos)
            break;
        // The first ")" closes the group, so groups do not nest.
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string::npos)
            break;
        std::vector<std::string> row;
        // Blanks between the name and its "(" stay in the name.
        row.push_back(text.substr(pos, open - pos));
        std::vector<std::string> fields;
        gSplitString(text.substr(open + 1, close - open - 1), fields, delims, trim);
        row.insert(row.end(), fields.begin(), fields.end());
        rows.push_back(row);
        pos = close + 1;
    }
    return static_cast<int>(rows.size());
}

// Going through signed char gives a byte above 127 the same negative value whether plain char is
// signed or not. "ab" gives 97 * 31 + 98 = 3105.
uint32_t gStringHash(const std::string& text)
{
    uint32_t hash = 0;
    for (char c : text)
        hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash;
}

uint32_t gCStringHash(const char* text)
{
    if (!text)
        return 0;
    const std::size_t n = std::strlen(text);
    uint32_t hash = 0;
    // Written as i + 1 < n because n - 1 would wrap round for an empty text.
    for (std::size_t i = 0; i + 1 < n; ++i)
        hash = hash * 31u +
               static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    return hash;
}

bool gIsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace ORV
