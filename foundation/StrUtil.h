// Text helpers: trimming, case, splitting, replacing, and value -> text in the classic "C" locale
// (numbers read from text: foundation/Number.h).
#pragma once

#include <cstdint>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ORV {

// The trim set: space, line feed, carriage return, tab.
extern const char* const TRIM_SET;

// a..z -> A..Z in place; returns the text.
std::string& strToUpper(std::string& text);
// Removes trim-set characters from the right end and, unless keepLeft, from the left end.
std::string& strTrim(std::string& text, bool keepLeft = false);
// Every run of two or more spaces becomes one (tabs stay); returns a copy of the collapsed text.
std::string strCollapseBlanks(std::string& text);
// Replaces every occurrence of search by replacement, resuming right behind the inserted text.
// An empty search text returns an unchanged copy.
std::string gReplaceAll(const std::string& text, const std::string& search,
                        const std::string& replacement);
// Splits text on any character of delims into fields (cleared first), trimming each when trim.
// A delimiter set holding a character outside the trim set ("visible") gives empty fields between
// adjacent delimiters but none behind the last one; a set of trim-set characters only treats a run
// of delimiters as one separator. Returns the number of fields (0 for a text of delimiters only).
int gSplitString(const std::string& text, std::vector<std::string>& fields,
                 const std::string& delims, bool trim);
// The last field gSplitString gives; empty when it gives none.
std::string gLastField(const std::string& text, const std::string& delims, bool trim);
// Removes the first "(" and the last ")" of text (each if present) and splits the rest.
int gSplitParenthesized(std::string& text, std::vector<std::string>& fields,
                        const std::string& delims, bool trim);
// The same on a copy: text is left unchanged.
int gSplitParenthesizedCopy(const std::string& text, std::vector<std::string>& fields,
                            const std::string& delims, bool trim);
// Reads groups 'NAME(f1 f2 ...)'; each gives a row: the name, then its fields. A "(" without a
// later ")" ends the parse (that group is dropped); so does trailing text without "(".
int gSplitGroups(const std::string& text, std::vector<std::vector<std::string>>& rows,
                 const std::string& delims, bool trim);
// hash = hash * 31 + (signed char)c over every byte, modulo 2^32.
uint32_t gStringHash(const std::string& text);
// The same over every character but the last; 0 for null, '' and one-character texts.
uint32_t gCStringHash(const char* text);
// ASCII letters, digits, '+' and '/'.
bool gIsBase64Char(char c);

// Upper-cases one character like strToUpper.
struct TToUpperChar {
    char operator()(char c) const { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
};

// Writes value through a classic-locale string stream with default settings (doubles: six
// significant digits, general format). A stream failure throws std::runtime_error
// "Error stringifing...".
template <class T>
std::string toText(const T& value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    if (os.fail())
        throw std::runtime_error("Error stringifing...");
    return os.str();
}

}  // namespace ORV
