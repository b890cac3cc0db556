// Text helpers: trimming, case, splitting, replacing, and number <-> text conversion in the
// classic "C" locale whatever locale the host set.
#pragma once

#include <cstdarg>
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

// One integer / double read from the start of text (leading white space skipped, what follows is
// ignored). Failure (nothing read, out of range) throws the input text as a std::string.
int strToInt(const std::string& text);
double strToDouble(const std::string& text);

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

// printf-style formatting in the "C" locale (for "%g", "%.15g", "%e" ... on data paths).
std::string gFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string gVFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// While it lives, the calling thread formats and reads numbers in the "C" locale (uselocale: the
// process's locale and other threads are untouched); its own earlier locale comes back at the end.
// For code that uses the C library's locale-dependent calls (printf "%f", strtod, sscanf) on
// data, and for a library called from here that does.
class TClassicLocale {
public:
    TClassicLocale();
    ~TClassicLocale();
    TClassicLocale(const TClassicLocale&) = delete;
    TClassicLocale& operator=(const TClassicLocale&) = delete;

private:
    void* mOld;  // the thread's locale_t before
};

// strtod in the "C" locale: same contract as std::strtod.
double gStrtod(const char* text, char** end);
// Reads a whole double from text (trim-set blanks around allowed); false when text is not
// exactly one number. Never throws.
bool gParseDouble(const std::string& text, double& value);

}  // namespace ORV
