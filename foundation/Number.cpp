/*
 * Turns text into real and integer numbers and numbers into text, whatever locale the host has
 * set. A read goes through DecimalEnd, which finds where the number ends, then Convert for its
 * value and ScaleAt for a suffix. gReadReal and gReadInteger require the whole text to be used up,
 * while gScanReal stops behind the number and returns that position. The former report a fault
 * with a quoted cause, and other entries throw a string instead. Formatting switches the calling
 * thread to the C locale while it runs.
 */
#include "foundation/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <system_error>

namespace ORV {

namespace {

// The "C" locale object used by the formatting and parsing helpers (created once, kept).
locale_t ClassicLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Plain ASCII tests: unlike the <cctype> functions they ignore the locale and accept negative char
// values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// word must be in lower case already, since only the text is lowered. Text that ends before word
// does is no match.
bool StartsWithNoCase(const char* p, const char* e, const char* word)
{
    for (; *word; ++word, ++p)
        if (p >= e || Lower(*p) != *word)
            return false;
    return true;
}

// The end of the decimal grammar at p, or null when no number starts there. integral: neither a
// point nor an exponent.
const char* DecimalEnd(const char* p, const char* e, bool& integral)
{
    integral = true;
    if (p < e && (*p == '+' || *p == '-'))
        ++p;
    std::size_t mantissa = 0;
    for (; p < e && IsDigit(*p); ++p)
        ++mantissa;
    if (p < e && *p == '.') {
        integral = false;
        for (++p; p < e && IsDigit(*p); ++p)
            ++mantissa;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" are numbers, "." and
    // "-" are not.
    if (mantissa == 0)
        return nullptr;
    if (p < e && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < e && (*q == '+' || *q == '-'))
            ++q;
        // An exponent counts only when it has a digit. In "2e+" the number ends after the 2, and
        // the "e+" is left for the caller to judge.
        if (q < e && IsDigit(*q)) {
            while (q < e && IsDigit(*q))
                ++q;
            integral = false;
            p = q;
        }
    }
    return p;
}

// [b, e) of the grammar as a double: the nearest one (0 or subnormal below the range); false on
// an overflow, with value the signed infinity.
bool Convert(const char* b, const char* e, double& value)
{
    // from_chars takes a leading minus but no plus.
    if (*b == '+')
        ++b;
    const std::from_chars_result r = std::from_chars(b, e, value, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == e)
        return true;
    // Out of range either way: the C locale's strtod tells an underflow from an overflow.
    const std::string t(b, e);
    value = strtod_l(t.c_str(), nullptr, ClassicLocale());
    return !std::isinf(value);
}

// Both tables need the same number of entries: ScaleAt picks one with a conditional expression,
// which stays an array that a range-for can walk only when the two types match.
struct TSuffix {
    char letter;
    double multiplier;
};
// SPICE letters in lower case (matched in any case); IBIS letters as written.
const TSuffix SPICE_SUFFIXES[] = {{'t', 1e12}, {'g', 1e9},   {'k', 1e3},    {'m', 1e-3},  {'u', 1e-6},
                                  {'n', 1e-9}, {'p', 1e-12}, {'f', 1e-15}, {'a', 1e-18}};
const TSuffix IBIS_SUFFIXES[] = {{'T', 1e12}, {'G', 1e9},  {'M', 1e6},   {'k', 1e3},   {'m', 1e-3},
                                 {'u', 1e-6}, {'n', 1e-9}, {'p', 1e-12}, {'f', 1e-15}};

// The multiplier of a scale suffix at p (advanced past it), 1 when there is none.
double ScaleAt(const char*& p, const char* e, TScale scale)
{
    if (p >= e || scale == TScale::None)
        return 1.0;
    const bool spice = scale == TScale::Spice;
    // The words come before the letters, or the m of "3meg" would match as 1e-3 and give 0.003
    // instead of 3e6.
    if (spice && StartsWithNoCase(p, e, "meg")) {
        p += 3;
        return 1e6;
    }
    if (spice && StartsWithNoCase(p, e, "mil")) {
        p += 3;
        return 25.4e-6;
    }
    const char c = spice ? Lower(*p) : *p;
    for (const TSuffix& s : spice ? SPICE_SUFFIXES : IBIS_SUFFIXES)
        if (s.letter == c) {
            ++p;
            return s.multiplier;
        }
    return 1.0;
}

// "inf", "infinity" or "nan" (any case, signed) as the whole of [p, e).
bool NonFiniteWord(const char* p, const char* e, double& value)
{
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // The length is compared too because StartsWithNoCase accepts a mere prefix; "info" is thus
    // not an infinity.
    const std::size_t n = std::size_t(e - p);
    if ((n == 3 && StartsWithNoCase(p, e, "inf")) || (n == 8 && StartsWithNoCase(p, e, "infinity")))
        value = negative ? -HUGE_VAL : HUGE_VAL;
    else if (n == 3 && StartsWithNoCase(p, e, "nan"))
        value = std::nan("");
    else
        return false;
    return true;
}

void Trim(const char*& b, const char*& e)
{
    while (b < e && IsBlank(*b))
        ++b;
    while (e > b && IsBlank(e[-1]))
        --e;
}

TNumberRead Fault(TNumberFault fault, std::string cause)
{
    TNumberRead r;
    r.fault = fault;
    r.cause = std::move(cause);
    return r;
}

// Empty when the range is that of long long itself, so a message then names no bounds.
std::string RangeText(long long lo, long long hi)
{
    if (lo == LLONG_MIN && hi == LLONG_MAX)
        return std::string();
    return " from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// A real read without its range: the value, or the fault (the cause's detail is what follows the
// number, when one starts the token).
TNumberRead ReadRealCore(std::string_view text, double& value, const TNumberPolicy& policy)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (policy.blanks)
        Trim(b, e);
    const std::string quoted = gQuoteText(text);
    if (b == e)
        return Fault(TNumberFault::Empty, quoted + " is empty");
    double v = 0.0;
    // Tried before the decimal grammar, which finds no digits in these words and would call them
    // no number at all.
    if (NonFiniteWord(b, e, v)) {
        if (!policy.nonFinite)
            return Fault(TNumberFault::NotFinite, quoted + " is not a finite number");
        value = v;
        return {};
    }
    bool integral = false;
    const char* q = DecimalEnd(b, e, integral);
    if (!q)
        return Fault(TNumberFault::NotNumber, quoted + " is not a number");
    const char* number = q;
    const double scale = ScaleAt(q, e, policy.scale);
    // Letters behind the number or its suffix are taken as a unit and ignored. With SPICE scaling
    // "10pF" is 10 times 1e-12 and "5V" is 5, but "1F" is 1e-15, as the F is itself a suffix.
    if (policy.scale != TScale::None)
        while (q < e && IsLetter(*q))
            ++q;
    if (q != e)
        return Fault(TNumberFault::NotNumber,
                     quoted + " is not a number (text " +
                         gQuoteText(std::string_view(q, std::size_t(e - q))) + " after " +
                         gQuoteText(std::string_view(b, std::size_t(number - b))) + ")");
    bool fits = Convert(b, number, v);
    if (fits && scale != 1.0) {
        v *= scale;
        // The suffix can overflow a number that fitted: "1e308k" becomes infinite here. Such a
        // value is a fault unless the policy admits non-finite numbers, in which case the infinity
        // is returned.
        fits = !std::isinf(v);
    }
    if (!fits && !policy.nonFinite)
        return Fault(TNumberFault::TooLarge, quoted + " is too large for a double");
    value = v;
    return {};
}

}  // namespace

std::string gQuoteText(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Text of up to 48 bytes is shown whole; a longer one, say of 60 bytes, shows its first 40 and
    // then its length.
    const std::size_t shown = text.size() > 48 ? 40 : text.size();
    std::string out = "\"";
    for (std::size_t i = 0; i < shown; ++i) {
        // Unsigned, so that bytes from 0x80 up give valid indexes into hex; a line feed comes out
        // as \x0A.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (shown < text.size())
        return out + "...\" (" + std::to_string(text.size()) + " bytes)";
    return out + '"';
}

TNumberRead gReadReal(std::string_view text, double& value, const TNumberPolicy& policy)
{
    return ReadRealCore(text, value, policy);
}

TNumberRead gReadReal(std::string_view text, double& value, double lo, double hi,
                      const TNumberPolicy& policy)
{
    double v = 0.0;
    TNumberRead r = ReadRealCore(text, v, policy);
    if (!r)
        return r;
    // Written as a negated test so that a NaN, which fails both comparisons, is out of range as
    // well. value is left untouched on a fault.
    if (!(v >= lo && v <= hi))
        return Fault(TNumberFault::OutOfRange, gQuoteText(text) + " is not a number from " +
                                                   gFormat("%g", lo) + " to " + gFormat("%g", hi));
    value = v;
    return r;
}

TNumberRead gReadInteger(std::string_view text, long long& value, long long lo, long long hi,
                         const TNumberPolicy& policy)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (policy.blanks)
        Trim(b, e);
    bool integral = false;
    const char* q = DecimalEnd(b, e, integral);
    // Plain digits are converted directly, without a detour through double, which would round
    // 9007199254740993 to 9007199254740992. Digits that do not fit long long or the range end here
    // as OutOfRange.
    if (q == e && integral) {
        const char* p = (*b == '+') ? b + 1 : b;
        long long v = 0;
        const std::from_chars_result r = std::from_chars(p, e, v);
        if (r.ec != std::errc() || r.ptr != e || v < lo || v > hi) {
            std::string range = RangeText(lo, hi);
            if (range.empty())
                range = " from " + std::to_string(LLONG_MIN) + " to " + std::to_string(LLONG_MAX);
            return Fault(TNumberFault::OutOfRange, gQuoteText(text) + " is not an integer" + range);
        }
        value = v;
        return {};
    }
    double real = 0.0;
    TNumberRead r = ReadRealCore(text, real, policy);
    if (r.fault == TNumberFault::Empty)
        return r;
    // With integralReal, a real spelling of a whole number passes: "1e3" gives 1000, while "2.5"
    // falls through to NotInteger.
    if (r && policy.integralReal && std::isfinite(real) && real == std::trunc(real)) {
        // The 9.2e18 limit keeps the cast below defined. double(LLONG_MAX) rounds up to 2^63, so
        // the test against hi alone would let 2^63 through, which long long cannot hold.
        if (real >= double(lo) && real <= double(hi) && std::fabs(real) < 9.2e18) {
            value = static_cast<long long>(real);
            return {};
        }
        return Fault(TNumberFault::OutOfRange,
                     gQuoteText(text) + " is not an integer" + RangeText(lo, hi));
    }
    std::string cause = gQuoteText(text) + " is not an integer" + RangeText(lo, hi);
    // The detail of a number followed by text ("5x": text "x" after "5").
    const std::size_t detail = r.cause.find(" (text ");
    if (r.fault == TNumberFault::NotNumber && detail != std::string::npos)
        cause += r.cause.substr(detail);
    return Fault(TNumberFault::NotInteger, cause);
}

TNumberRead gReadInt(std::string_view text, int& value, int lo, int hi, const TNumberPolicy& policy)
{
    long long v = 0;
    TNumberRead r = gReadInteger(text, v, lo, hi, policy);
    // v lies between lo and hi, both of them int, so the narrowing loses nothing.
    if (r)
        value = int(v);
    return r;
}

double gRealOrThrow(std::string_view text, const std::string& what, const TNumberPolicy& policy)
{
    double v = 0.0;
    const TNumberRead r = gReadReal(text, v, policy);
    // Throws a std::string, which gGuarded reports as TEXT.
    if (!r)
        throw what.empty() ? r.cause : what + " " + r.cause;
    return v;
}

long long gIntegerOrThrow(std::string_view text, const std::string& what, long long lo,
                          long long hi, const TNumberPolicy& policy)
{
    long long v = 0;
    const TNumberRead r = gReadInteger(text, v, lo, hi, policy);
    if (!r)
        throw what.empty() ? r.cause : what + " " + r.cause;
    return v;
}

// Returns the position behind the number, its suffix and unit letters, or null with value
// untouched. Blanks are not skipped, so begin must be at the number itself. With SPICE scaling,
// "10pF 3" gives 10e-12 and the position of the blank.
const char* gScanReal(const char* begin, const char* end, double& value,
                      const TNumberPolicy& policy)
{
    if (!begin || begin >= end)
        return nullptr;
    if (policy.nonFinite) {
        // the longest word of "infinity", "inf", "nan" at begin
        const char* p = begin + ((*begin == '+' || *begin == '-') ? 1 : 0);
        // Longest first: trying "inf" before "infinity" would stop after three letters and leave
        // "inity" behind.
        for (const char* word : {"infinity", "inf", "nan"}) {
            const char* w = p + std::char_traits<char>::length(word);
            double v = 0.0;
            if (w <= end && StartsWithNoCase(p, end, word) && NonFiniteWord(begin, w, v)) {
                value = v;
                return w;
            }
        }
    }
    bool integral = false;
    const char* q = DecimalEnd(begin, end, integral);
    if (!q)
        return nullptr;
    const char* number = q;
    const double scale = ScaleAt(q, end, policy.scale);
    if (policy.scale != TScale::None)
        while (q < end && IsLetter(*q))
            ++q;
    double v = 0.0;
    bool fits = Convert(begin, number, v);
    if (fits && scale != 1.0) {
        v *= scale;
        fits = !std::isinf(v);
    }
    // An overflow returns null as well, so the caller cannot tell it from text that is no number.
    if (!fits && !policy.nonFinite)
        return nullptr;
    value = v;
    return q;
}

int strToInt(const std::string& text)
{
    int value = 0;
    // What is thrown is the text itself, without the cause that gIntegerOrThrow would give.
    if (!gReadInt(text, value))
        throw text;
    return value;
}

double strToDouble(const std::string& text)
{
    double value = 0.0;
    if (!gReadReal(text, value))
        throw text;
    return value;
}

std::string gRealText(double value)
{
    if (std::isnan(value))
        return "nan";
    char buf[64];
    // The shortest digits that read back as the same double, such as 0.1, which fit the buffer
    // with room to spare. Infinities come out as "inf" and "-inf", words NonFiniteWord knows.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// uselocale acts on the calling thread only, so the object must be destroyed on the thread that
// made it. mOld stays null when there is no C locale object, and the destructor then does nothing.
TClassicLocale::TClassicLocale() : mOld(ClassicLocale() ? uselocale(ClassicLocale()) : nullptr) {}

TClassicLocale::~TClassicLocale()
{
    if (mOld)
        uselocale(static_cast<locale_t>(mOld));
}

std::string gVFormat(const char* format, va_list args)
{
    if (!format)
        return std::string();
    TClassicLocale scope;
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, so each of the two passes gets its own copy of args.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n leaves out the terminator: 255 characters still fit the 256 bytes, while 256 need the
    // second pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(&out[0], out.size(), format, copy);
    va_end(copy);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string gFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out;
    // Building the string may throw, and va_end has to run on that path too.
    try {
        out = gVFormat(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return out;
}

double gStrtod(const char* text, char** end)
{
    // strtod_l takes the locale as an argument; only without a locale object is the thread's own
    // locale used.
    if (locale_t loc = ClassicLocale())
        return strtod_l(text, end, loc);
    TClassicLocale scope;
    return std::strtod(text, end);
}

}  // namespace ORV
