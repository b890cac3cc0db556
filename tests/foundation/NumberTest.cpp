/*
 * Pins down how text becomes numbers and numbers become text: which tokens are read, which fault a
 * refusal carries and what its cause says. The larger tests walk a table of cases and preset the
 * output to a sentinel such as -99, so a refusal that writes to it is noticed. A policy passed as
 * the last argument changes what is accepted: blanks, non-finite values, scale suffixes, or
 * integers written as reals. Later tests cover the throwing and scanning forms, the round trip
 * through gRealText, and a replaced global locale that has to be put back afterwards.
 */
#include <gtest/gtest.h>

#include "foundation/Number.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

using namespace ORV;

namespace {

using F = TNumberFault;

// The text is a std::string, not a C string, so that a case can hold a NUL byte. The cause is
// matched as a substring, which lets a case name just the part that matters.
struct RealCase {
    std::string text;
    F fault;
    double value;     // when read
    const char* cause;  // a part of the cause, when refused
};

// The explicit length 3 keeps the bytes after the NUL, where a plain C string conversion would
// stop. The literal is in two pieces because "\02" would be read as one octal escape instead of a
// NUL followed by the digit 2.
std::string WithNul() { return std::string("1\0" "2", 3); }

}  // namespace

TEST(NumberTest, RealTokens)
{
    // Overflow and underflow differ: 1e999 is refused as TooLarge, while 1e-400 reads as zero and
    // keeps its sign. When the front of a token reads but the rest does not, the cause quotes both
    // parts: in "1e+" the exponent has no digits, so the number ends after "1" and "e+" is left
    // over. The byte-order-mark case is split before its "1" because a hex escape would swallow
    // that digit.
    const RealCase cases[] = {
        {"1", F::None, 1.0, ""},
        {" 1 ", F::None, 1.0, ""},
        {"\t1.5\r\n", F::None, 1.5, ""},
        {"+1", F::None, 1.0, ""},
        {"-0", F::None, -0.0, ""},
        {"1e3", F::None, 1000.0, ""},
        {"1E+3", F::None, 1000.0, ""},
        {"2.5e-3", F::None, 0.0025, ""},
        {".5", F::None, 0.5, ""},
        {"5.", F::None, 5.0, ""},
        {"-.5e1", F::None, -5.0, ""},
        {"0.1", F::None, 0.1, ""},
        {"1.7976931348623157e308", F::None, DBL_MAX, ""},
        {"4.9406564584124654e-324", F::None, 4.9406564584124654e-324, ""},
        {"1e-400", F::None, 0.0, ""},
        {"-1e-400", F::None, -0.0, ""},
        {"", F::Empty, 0, "\"\" is empty"},
        {"  \t ", F::Empty, 0, "is empty"},
        {"1e", F::NotNumber, 0, "\"1e\" is not a number (text \"e\" after \"1\")"},
        {"1e+", F::NotNumber, 0, "(text \"e+\" after \"1\")"},
        {"+", F::NotNumber, 0, "\"+\" is not a number"},
        {"-", F::NotNumber, 0, "is not a number"},
        {".", F::NotNumber, 0, "is not a number"},
        {"e5", F::NotNumber, 0, "is not a number"},
        {"0x10", F::NotNumber, 0, "(text \"x10\" after \"0\")"},
        {"inf", F::NotFinite, 0, "\"inf\" is not a finite number"},
        {"-Infinity", F::NotFinite, 0, "is not a finite number"},
        {"nan", F::NotFinite, 0, "\"nan\" is not a finite number"},
        {"NaN", F::NotFinite, 0, "is not a finite number"},
        {"1.#QNAN", F::NotNumber, 0, "(text \"#QNAN\" after \"1.\")"},
        {"nan(1)", F::NotNumber, 0, "is not a number"},
        {"1e999", F::TooLarge, 0, "\"1e999\" is too large for a double"},
        {"-1e999", F::TooLarge, 0, "too large"},
        {"1.8e308", F::TooLarge, 0, "too large"},
        {"1.5dB", F::NotNumber, 0, "\"1.5dB\" is not a number (text \"dB\" after \"1.5\")"},
        {"1,5", F::NotNumber, 0, "(text \",5\" after \"1\")"},
        {"5x", F::NotNumber, 0, "(text \"x\" after \"5\")"},
        {"1 2", F::NotNumber, 0, "(text \" 2\" after \"1\")"},
        {"1.2.3", F::NotNumber, 0, "(text \".3\" after \"1.2\")"},
        {"++1", F::NotNumber, 0, "is not a number"},
        {"1k", F::NotNumber, 0, "(text \"k\" after \"1\")"},
        {WithNul(), F::NotNumber, 0, "\"1\\x002\" is not a number (text \"\\x002\" after \"1\")"},
        {"\xEF\xBB\xBF" "1", F::NotNumber, 0, "\"\\xEF\\xBB\\xBF1\" is not a number"},
        {"1\xC2\xA0", F::NotNumber, 0, "(text \"\\xC2\\xA0\" after \"1\")"},
    };
    for (const RealCase& c : cases) {
        double v = -99.0;
        const TNumberRead r = gReadReal(c.text, v);
        EXPECT_EQ(r.fault, c.fault) << gQuoteText(c.text) << ": " << r.cause;
        if (c.fault == F::None) {
            EXPECT_TRUE(r) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
            // -0.0 == 0.0 is true, so the comparison above cannot notice a lost sign; the sign bit
            // has to be compared separately.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
            EXPECT_TRUE(r.cause.empty());
        } else {
            EXPECT_FALSE(r) << c.text;
            EXPECT_EQ(v, -99.0) << c.text << ": value changed on a refusal";
            // std::string::find returns npos when the expected part is missing, so this passes
            // wherever in the cause the part stands.
            EXPECT_NE(r.cause.find(c.cause), std::string::npos) << r.cause;
        }
    }
}

TEST(NumberTest, BlanksAroundOnlyWhereAllowed)
{
    // With blanks off, a blank is ordinary text that does not belong to a number, whether it
    // stands before or after the digits.
    TNumberPolicy tight;
    tight.blanks = false;
    double v = 0;
    EXPECT_TRUE(gReadReal("2.5", v, tight));
    for (const char* t : {" 1", "1 ", "1\n", "\t1"}) {
        const TNumberRead r = gReadReal(t, v, tight);
        EXPECT_EQ(r.fault, F::NotNumber) << t;
    }
    // A lone blank is NotNumber here, while the default policy strips it and reports Empty.
    EXPECT_EQ(gReadReal(" ", v, tight).fault, F::NotNumber);
    long long n = 0;
    // The value 7 lies inside 0 to 9, so the blank alone causes this refusal; the same digits with
    // blanks on both sides read under the default policy just below.
    EXPECT_EQ(gReadInteger(" 7", n, 0, 9, tight).fault, F::NotInteger);
    EXPECT_TRUE(gReadInteger(" 7 ", n, 0, 9));
    EXPECT_EQ(n, 7);
}

TEST(NumberTest, NonFiniteAndOverflowWhenAsked)
{
    // This one switch admits the written words in either case and also turns overflow into a
    // signed infinity: 1e999, TooLarge by default, now reads as HUGE_VAL.
    TNumberPolicy written;
    written.nonFinite = true;
    struct Case { const char* text; double value; };
    const Case cases[] = {{"inf", HUGE_VAL}, {"-inf", -HUGE_VAL}, {"+INF", HUGE_VAL},
                          {"Infinity", HUGE_VAL}, {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_TRUE(gReadReal(c.text, v, written)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = 0;
    EXPECT_TRUE(gReadReal("NaN", v, written));
    // A NaN compares unequal to itself, so it cannot sit in the table above, which uses EXPECT_EQ.
    EXPECT_TRUE(std::isnan(v));
    // The word has to be the whole token. Trailing letters are still refused, and so is the
    // "1.#INF" spelling.
    EXPECT_FALSE(gReadReal("infx", v, written));
    EXPECT_FALSE(gReadReal("1.#INF", v, written));
}

TEST(NumberTest, ScaleSuffixes)
{
    // The two scales treat letter case differently. Under Spice M and m both mean 1e-3 and mega is
    // written MEG; under Ibis M is 1e6 and m is 1e-3, and a capital K is no scale at all, so "2K"
    // reads as 2.0.
    TNumberPolicy spice, ibis;
    spice.scale = TScale::Spice;
    ibis.scale = TScale::Ibis;
    struct Case { const char* text; const TNumberPolicy* policy; bool ok; double value; };
    // Letters after the scale are taken as a unit and ignored, as in "1.5pF", and letters that are
    // no scale leave the number alone, as in "10Hz". An exponent and a scale multiply: "1e3k" is
    // 1e3 times 1e3, or 1e6. "1e300T" would be 1e312, beyond a double, and is refused. A digit
    // after the suffix, as in "1k5", is refused too.
    const Case cases[] = {
        {"1.5p", &spice, true, 1.5e-12},   {"1.5pF", &spice, true, 1.5e-12},
        {"2MEG", &spice, true, 2e6},       {"2meg", &spice, true, 2e6},
        {"2M", &spice, true, 2e-3},        {"2m", &spice, true, 2e-3},
        {"3mil", &spice, true, 76.2e-6},   {"1k", &spice, true, 1e3},
        {"1K", &spice, true, 1e3},         {"4a", &spice, true, 4e-18},
        {"10Hz", &spice, true, 10.0},      {"1e3k", &spice, true, 1e6},
        {"1T", &spice, true, 1e12},        {"1e300T", &spice, false, 0},
        {"1k5", &spice, false, 0},         {"1k ", &spice, true, 1e3},
        {"1 k", &spice, false, 0},         {"k", &spice, false, 0},
        {"1.5p", &ibis, true, 1.5e-12},    {"2M", &ibis, true, 2e6},
        {"2m", &ibis, true, 2e-3},         {"2K", &ibis, true, 2.0},
        {"5.0V", &ibis, true, 5.0},        {"1nH", &ibis, true, 1e-9},
        {"1e", &ibis, true, 1.0},          {"1.5p-", &ibis, false, 0},
        {"nan", &ibis, false, 0},          {"1p", nullptr, false, 0},
    };
    const TNumberPolicy plain;
    for (const Case& c : cases) {
        double v = -99;
        // A null policy pointer in the table selects the default policy, under which "1p" is
        // refused because no scale is switched on.
        const TNumberRead r = gReadReal(c.text, v, c.policy ? *c.policy : plain);
        EXPECT_EQ(bool(r), c.ok) << c.text << ": " << r.cause;
        // Scaled values are compared with EXPECT_DOUBLE_EQ, which allows a difference of a few
        // units in the last place from the literal.
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(NumberTest, IntegersInRange)
{
    // Both bounds are inclusive: "-0" reads with lo and hi both 0.
    struct Case { std::string text; long long lo, hi; F fault; long long value; const char* cause; };
    // OutOfRange means a well-formed integer outside the bounds, however long it is:
    // 9223372036854775808 is one above LLONG_MAX, and the text of 1048576 nines gets the same
    // fault. NotInteger means the notation is wrong, so "1e3" is refused although 1000 lies within
    // 0 to 10000.
    const Case cases[] = {
        {"7", 0, 10, F::None, 7, ""},
        {"+7", 0, 10, F::None, 7, ""},
        {" -3 ", -5, 5, F::None, -3, ""},
        {"-0", 0, 0, F::None, 0, ""},
        {"007", 0, 10, F::None, 7, ""},
        {"11", 0, 10, F::OutOfRange, 0, "\"11\" is not an integer from 0 to 10"},
        {"-1", 0, 10, F::OutOfRange, 0, "from 0 to 10"},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, F::None, LLONG_MAX, ""},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, F::OutOfRange, 0, "is not an integer from"},
        {std::string(1 << 20, '9'), 0, 10, F::OutOfRange, 0, "(1048576 bytes) is not an integer"},
        {"1e3", 0, 10000, F::NotInteger, 0, "\"1e3\" is not an integer from 0 to 10000"},
        {"5.0", 0, 10, F::NotInteger, 0, "is not an integer"},
        {"5.5", 0, 10, F::NotInteger, 0, "is not an integer"},
        {"0x10", 0, 100, F::NotInteger, 0, "(text \"x10\" after \"0\")"},
        {"5x", 0, 10, F::NotInteger, 0, "(text \"x\" after \"5\")"},
        {"1 2", 0, 10, F::NotInteger, 0, "(text \" 2\" after \"1\")"},
        {"abc", 0, 10, F::NotInteger, 0, "\"abc\" is not an integer"},
        {"nan", 0, 10, F::NotInteger, 0, "is not an integer"},
        {"+", 0, 10, F::NotInteger, 0, "is not an integer"},
        {"", 0, 10, F::Empty, 0, "is empty"},
    };
    for (const Case& c : cases) {
        long long v = -99;
        const TNumberRead r = gReadInteger(c.text, v, c.lo, c.hi);
        EXPECT_EQ(r.fault, c.fault) << gQuoteText(c.text) << ": " << r.cause;
        if (c.fault == F::None) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text;
            EXPECT_NE(r.cause.find(c.cause), std::string::npos) << r.cause;
        }
    }
    int i = 0;
    // Without explicit bounds gReadInt uses the range of int: 2147483648 is one above INT_MAX and
    // is refused, while -2147483648 is exactly INT_MIN and reads.
    EXPECT_EQ(gReadInt("2147483648", i).fault, F::OutOfRange);
    EXPECT_TRUE(gReadInt("-2147483648", i));
    EXPECT_EQ(i, INT_MIN);

    // With integralReal set, real notation is accepted if the value is whole: "1e3" gives 1000 and
    // "5.0" gives 5. "5.5" stays NotInteger, and "1e30", whole but far above 10, is OutOfRange.
    TNumberPolicy integral;
    integral.integralReal = true;
    long long v = 0;
    EXPECT_TRUE(gReadInteger("1e3", v, 0, 10000, integral));
    EXPECT_EQ(v, 1000);
    EXPECT_TRUE(gReadInteger("5.0", v, 0, 10, integral));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(gReadInteger("5.5", v, 0, 10, integral).fault, F::NotInteger);
    EXPECT_EQ(gReadInteger("1e30", v, 0, 10, integral).fault, F::OutOfRange);
    // 1e999 overflows a double before any range check can apply, so the fault is NotInteger even
    // with the widest bounds.
    EXPECT_EQ(gReadInteger("1e999", v, LLONG_MIN, LLONG_MAX, integral).fault, F::NotInteger);
}

TEST(NumberTest, RealRange)
{
    double v = -99;
    EXPECT_TRUE(gReadReal("0.5", v, 0.0, 1.0));
    EXPECT_EQ(v, 0.5);
    const TNumberRead r = gReadReal("-1", v, 0.0, 1e9);
    EXPECT_EQ(r.fault, F::OutOfRange);
    // The bounds appear in the cause in short general format, so 1e9 is written as 1e+09.
    EXPECT_EQ(r.cause, "\"-1\" is not a number from 0 to 1e+09");
    // A token that does not read as a finite number reports that fault, not OutOfRange.
    EXPECT_EQ(gReadReal("nan", v, 0.0, 1.0).fault, F::NotFinite);
    // This is still the value of the first read, because neither refusal wrote to v.
    EXPECT_EQ(v, 0.5);
}

TEST(NumberTest, LongTokensReadInLinearTime)
{
    // A megabyte of digits after the point reads (and rounds) like its short form.
    std::string t = "0." + std::string(1 << 20, '3');
    // Each text here has runs of 1 << 20, or 1048576, characters. A scan that went back over its
    // input for each character would need about 10^12 steps and stall the test.
    double v = 0;
    EXPECT_TRUE(gReadReal(t, v));
    EXPECT_EQ(v, 1.0 / 3.0);
    t = "1" + std::string(1 << 20, '0');
    TNumberRead r = gReadReal(t, v);
    EXPECT_EQ(r.fault, F::TooLarge);
    EXPECT_LT(r.cause.size(), 120u) << "the cause quotes a long token shortened";
    // The exponent itself has 1048576 digits and fits no integer type, yet the result has to be a
    // plain underflow to zero.
    t = "1e-" + std::string(1 << 20, '9');
    EXPECT_TRUE(gReadReal(t, v));
    EXPECT_EQ(v, 0.0);
    t = std::string(1 << 20, ' ') + "2" + std::string(1 << 20, ' ');
    EXPECT_TRUE(gReadReal(t, v));
    EXPECT_EQ(v, 2.0);
}

TEST(NumberTest, ThrowingForms)
{
    // The second argument is put in front of the cause with one space, so a caller can say where
    // the token came from.
    EXPECT_EQ(gRealOrThrow("2.5", "X"), 2.5);
    // The thrown object is a std::string, not a TException pointer, so there is nothing to delete.
    // ADD_FAILURE lets the test go on to the integer form, where FAIL would return.
    try {
        gRealOrThrow("1.5dB", "file.csv, line 3: cell");
        ADD_FAILURE();
    } catch (const std::string& s) {
        EXPECT_EQ(s, "file.csv, line 3: cell \"1.5dB\" is not a number (text \"dB\" after \"1.5\")");
    }
    try {
        gIntegerOrThrow("1e3", "No. Points", 0, 1000000);
        ADD_FAILURE();
    } catch (const std::string& s) {
        EXPECT_EQ(s, "No. Points \"1e3\" is not an integer from 0 to 1000000");
    }
}

TEST(NumberTest, ScanForLexers)
{
    // gScanReal returns a pointer to the first character it did not use, or null. Unlike gReadReal
    // it accepts text after the number, but it skips no leading blanks.
    struct Case { const char* text; int stop; double value; };  // stop -1: nothing reads
    // "1e)" stops after the 1 because the exponent has no digits, and "0x1" stops after the 0.
    // "1e999," gives null: the number is too large, so nothing counts as read.
    const Case cases[] = {{"1.5,2", 3, 1.5}, {"-2e3)", 4, -2000.0}, {"7", 1, 7.0},
                          {"1e)", 1, 1.0},   {",1", -1, 0},         {" 1", -1, 0},
                          {"1e999,", -1, 0}, {"0x1", 1, 0.0},        {"nan", -1, 0}};
    for (const Case& c : cases) {
        double v = -99;
        const char* e = c.text + std::strlen(c.text);
        const char* stop = gScanReal(c.text, e, v);
        EXPECT_EQ(stop ? int(stop - c.text) : -1, c.stop) << c.text;
        if (stop)
            EXPECT_EQ(v, c.value) << c.text;
    }
    TNumberPolicy spice;
    spice.scale = TScale::Spice;
    spice.nonFinite = true;
    double v = 0;
    const char* t = "2.2uF rest";
    // The scan takes the scale and the unit letters with the digits: "2.2uF" is 5 characters, and
    // the blank after it ends the token.
    EXPECT_EQ(gScanReal(t, t + 10, v, spice), t + 5);
    EXPECT_DOUBLE_EQ(v, 2.2e-6);
    t = "-infinity ";
    EXPECT_EQ(gScanReal(t, t + 10, v, spice), t + 9);
    EXPECT_EQ(v, -HUGE_VAL);
}

TEST(NumberTest, QuotedAsWritten)
{
    EXPECT_EQ(gQuoteText("4TH"), "\"4TH\"");
    // A quote or backslash gets a backslash in front. Control bytes become \x and two uppercase
    // hex digits, so a cause stays on one line and shows bytes that would otherwise be invisible.
    EXPECT_EQ(gQuoteText("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(gQuoteText(std::string("\0\t\x7f", 3)), "\"\\x00\\x09\\x7F\"");
    // Up to 48 bytes are quoted whole. From 49 on, only the first 40 are shown, followed by dots
    // and the full length.
    EXPECT_EQ(gQuoteText(std::string(49, 'x')), "\"" + std::string(40, 'x') + "...\" (49 bytes)");
    EXPECT_EQ(gQuoteText(std::string(48, 'x')), "\"" + std::string(48, 'x') + "\"");
}

TEST(NumberTest, WrittenTextReadsBackTheSame)
{
    // Needed for the two infinities in the list, which the default policy refuses to read back.
    TNumberPolicy written;
    written.nonFinite = true;
    // The list includes the edges of the format: the largest finite value, the smallest normal one
    // (DBL_MIN) and the smallest subnormal one.
    const double values[] = {0.1, 1.0 / 3.0, -0.0, DBL_MAX, DBL_MIN, 4.9406564584124654e-324,
                             1e-300, 6.02214076e23, 123456789.0, HUGE_VAL, -HUGE_VAL};
    for (double x : values) {
        double v = 0;
        const std::string t = gRealText(x);
        ASSERT_TRUE(gReadReal(t, v, written)) << t;
        // Comparing the bytes demands an exact round trip and also tells -0.0 from 0.0, which ==
        // does not.
        EXPECT_EQ(std::memcmp(&v, &x, sizeof v), 0) << t;
    }
    double v = 0;
    EXPECT_EQ(gRealText(std::nan("")), "nan");
    // The sign of a NaN is not written, so a NaN need not come back bit for bit; it is checked
    // here with isnan instead of in the list above.
    EXPECT_EQ(gRealText(-std::nan("")), "nan");
    EXPECT_TRUE(gReadReal(gRealText(std::nan("")), v, written));
    EXPECT_TRUE(std::isnan(v));
}

namespace {

// StrUtilTest.cpp defines a type of the same name. The unnamed namespace keeps the two apart when
// both files are linked into one program.
struct TCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(NumberTest, HostLocaleIgnored)
{
    // The new locale owns the facet through its reference count, so no delete is needed.
    // std::locale::global returns the previous locale, which is kept for the restore below.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    double v = 0;
    EXPECT_TRUE(gReadReal("1.5", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(gReadReal("1,5", v));
    EXPECT_EQ(gRealText(2.5), "2.5");
    EXPECT_EQ(gFormat("%g|%.15g|%d", 2.5, 0.1, 7), "2.5|0.1|7");
    // The global locale belongs to the whole process; left in place, the comma would reach streams
    // created by later tests.
    std::locale::global(old);
}
