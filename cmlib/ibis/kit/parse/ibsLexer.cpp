/*
 * Cuts IBIS text into the lines, keywords and tokens that the parser works on, by plain scans that
 * keep no state between calls. Spellings of a keyword that differ in case, blanks or "_" meet in
 * one normal form, which is compared and, for messages, turned back into a display form. Tokens
 * keep their case, so names reach messages as the file writes them.
 */
#include "cmlib/ibis/kit/parse/ibsLexer.h"

#include <cctype>

namespace ORV {

std::vector<std::string> ibsSplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        // An empty line has no character of its own before stop, and at offset 0 stop - 1 would
        // wrap around.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string ibsNormalKeyword(const std::string& keyword)
{
    std::string out;
    for (char c : keyword) {
        char k = (c == '_' || c == '\t') ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
        // Drops leading blanks and folds runs of them, so " Power__Clamp " becomes "power clamp"
        // once the loop below has removed the blank left at the end.
        if (k == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += k;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string ibsDisplayKeyword(const std::string& key)
{
    std::string out;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(' ', start);
        if (end == std::string::npos)
            end = key.size();
        std::string word = key.substr(start, end - start);
        if (word == "power" || word == "gnd" || word == "mosfet")
            for (char& c : word)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        else if (!word.empty())
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        out += (out.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> ibsTokens(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        // "V_fixture = 1.8" and "V_fixture=1.8" both give two tokens, as a run of separators
        // yields no empty token.
        if (c == ' ' || c == '\t' || c == '=' || c == '\v' || c == '\f') {
            if (!cur.empty())
                out.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string ibsLower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ibsSame(const std::string& a, const char* b) { return ibsLower(a) == b; }

} // namespace ORV
