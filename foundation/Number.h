// Numbers read from text and written as text, one grammar for the whole library, in the "C"
// locale whatever locale the host set.
//
// A number is a whole token: [+|-] digits [. digits] [(e|E) [+|-] digits], or [+|-] . digits
// [exponent]; at least one mantissa digit. Nothing else reads: no hexadecimal ("0x10"), no
// decimal comma ("1,5"), no "inf"/"nan" unless the policy asks for them, no text behind the number
// ("1.5dB", "5x", "1 2", a NUL) unless it is a scale suffix and unit of a format that has them.
// An underflow ("1e-400") gives the nearest double (0 or subnormal); an overflow ("1e999") is
// refused unless the policy gives it as an infinity. A failed read names its cause in text that
// quotes the token as written (control bytes escaped, a long token shortened).
#pragma once

#include <climits>
#include <cstdarg>
#include <string>
#include <string_view>

namespace ORV {

// Scale suffixes a number may carry; letters after the suffix are unit text and ignored.
enum class TScale {
    None,   // plain decimal
    Spice,  // any case: T G MEG K M MIL U N P F A (M is milli, MEG mega, MIL 25.4e-6)
    Ibis    // as written: T G M k m u n p f (M is mega, m milli)
};

// What a read refuses or accepts beyond a plain decimal.
struct TNumberPolicy {
    bool blanks = true;           // blanks of the trim set (space, tab, CR, LF) around the token
    TScale scale = TScale::None;  // a scale suffix and unit letters behind the number
    bool nonFinite = false;       // "inf", "infinity", "nan" (any case, signed) read, and an
                                  // overflow gives an infinity: for texts the library wrote
    bool integralReal = false;    // integer reads: a decimal of integral value ("1e3", "5.0")
};

enum class TNumberFault { None, Empty, NotNumber, NotFinite, TooLarge, NotInteger, OutOfRange };

// The outcome of a read: true when it read; else the fault and its cause, a phrase that begins
// with the quoted token ('"1.5dB" is not a number (text "dB" after "1.5")'), for a caller to put
// behind the name of what it reads ('line 3: No. Points "1e3" is not an integer').
struct TNumberRead {
    TNumberFault fault = TNumberFault::None;
    std::string cause;
    explicit operator bool() const { return fault == TNumberFault::None; }
};

// The whole of text as one real number; value is left alone on failure.
TNumberRead gReadReal(std::string_view text, double& value, const TNumberPolicy& policy = {});
// The same, the value also within [lo, hi] ('"-1" is not a number from 0 to 1e+09').
TNumberRead gReadReal(std::string_view text, double& value, double lo, double hi,
                      const TNumberPolicy& policy = {});
// The whole of text as one decimal integer from lo to hi; value is left alone on failure.
TNumberRead gReadInteger(std::string_view text, long long& value, long long lo = LLONG_MIN,
                         long long hi = LLONG_MAX, const TNumberPolicy& policy = {});
TNumberRead gReadInt(std::string_view text, int& value, int lo = INT_MIN, int hi = INT_MAX,
                     const TNumberPolicy& policy = {});

// Throwing forms for readers that refuse by exception: a failure throws, as a std::string,
// what + " " + the cause (the cause alone when what is empty).
double gRealOrThrow(std::string_view text, const std::string& what,
                    const TNumberPolicy& policy = {});
long long gIntegerOrThrow(std::string_view text, const std::string& what, long long lo,
                          long long hi, const TNumberPolicy& policy = {});

// For lexers: the number of the grammar (and scale suffix and unit letters, by policy.scale) at
// the start of [begin, end), without blanks before it: the end of its text, or null when none
// reads there or it is out of range (nonFinite as in the policy). The caller checks what follows.
const char* gScanReal(const char* begin, const char* end, double& value,
                      const TNumberPolicy& policy = {});

// One integer / double, the whole text (blanks around allowed); the double finite, the integer
// within 32 bits. A failure throws the input text itself as a std::string.
int strToInt(const std::string& text);
double strToDouble(const std::string& text);

// The token in double quotes as a message shows it: bytes outside printable ASCII as \xNN, '"'
// and '\' escaped, a token longer than 48 bytes shortened to its first 40 and its length.
std::string gQuoteText(std::string_view text);

// The shortest text that reads back as the same double ("inf", "-inf", "nan" for those).
std::string gRealText(double value);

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

// strtod in the "C" locale, same contract as std::strtod: for code handing text to a library
// that reads it so. The library's own readers use gReadReal.
double gStrtod(const char* text, char** end);

}  // namespace ORV
