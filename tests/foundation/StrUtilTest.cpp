/*
 * Checks the string helpers with tables of inputs and exact results: trimming, replacing,
 * splitting, hashing, and conversion between text and numbers. Some helpers work in place, such as
 * strCollapseBlanks and gSplitParenthesized, which leave the changed text in their argument. The
 * number conversions take the whole text or throw it back as a std::string, while gStrtod stops at
 * the first character it cannot use. One test swaps the global C++ locale and restores it at its
 * end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

using namespace ORV;
using Fields = std::vector<std::string>;

TEST(StrUtilTest, TrimUpperCollapse)
{
    // keepLeft is the result with the second argument set to true: only trailing blanks go, so " a
    // b " keeps its first blank.
    struct Case { std::string in; std::string trimmed; std::string keepLeft; };
    const Case cases[] = {
        {"", "", ""},
        {"  \t\r\n ", "", ""},
        {"abc", "abc", "abc"},
        {" a b ", "a b", " a b"},
        {"\tx\r\n", "x", "\tx"},
        {std::string("a\0", 2), std::string("a\0", 2), std::string("a\0", 2)},  // NUL is no blank
    };
    for (const Case& c : cases) {
        std::string t = c.in, k = c.in;
        EXPECT_EQ(strTrim(t), c.trimmed) << '[' << c.in << ']';
        EXPECT_EQ(strTrim(k, true), c.keepLeft) << '[' << c.in << ']';
    }
    // Only a to z change. '{' comes right after 'z' in ASCII and would show a range check that is
    // off by one, and the byte 0xE4 stays as it is.
    std::string u = "aZz_09\xe4{";
    EXPECT_EQ(strToUpper(u), "AZZ_09\xe4{");

    struct Collapse { std::string in, out; };
    // Only runs of the space character shrink, and a tab ends a run: in "a \t  b" the two spaces
    // after the tab become one while the tab and the space before it stay.
    const Collapse collapses[] = {{"a   b", "a b"}, {"a \t  b", "a \t b"}, {"  ", " "}, {"", ""}, {"a b", "a b"}};
    for (const Collapse& c : collapses) {
        std::string t = c.in;
        EXPECT_EQ(strCollapseBlanks(t), c.out);
        EXPECT_EQ(t, c.out);
    }
}

TEST(StrUtilTest, ReplaceAllReplacesEveryOccurrence)
{
    struct Case { std::string text, search, repl, out; };
    // The search goes on behind the inserted text. "aaaa" with "aa" to "a" matches at 0 and 2 and
    // gives "aa", not "a"; and replacing "ab" by "abab" would never end if the new text were
    // searched again.
    const Case cases[] = {
        {"aaa", "a", "b", "bbb"},
        {"a,,b", ",", " ", "a  b"},
        {"\"v\"\"w\"", "\"", "", "vw"},
        {"\\\\srv\\share", "\\", "/", "//srv/share"},
        {"aaaa", "aa", "a", "aa"},       // no rescanning of inserted text
        {"abab", "ab", "abab", "abababab"},
        {"ab", "", "X", "ab"},           // empty search: unchanged
        {"abc", "zz", "y", "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        const std::string before = c.text;
        EXPECT_EQ(gReplaceAll(c.text, c.search, c.repl), c.out) << c.text;
        EXPECT_EQ(c.text, before);
    }
}

TEST(StrUtilTest, SplitString)
{
    struct Case { std::string text, delims; bool trim; Fields fields; };
    // Each character of delims separates by itself, so "a, b" split by ", " has an empty field
    // between the comma and the blank. A run of blank delimiters counts as one, however: " a  b "
    // gives "", "a", "b". A delimiter at the end closes the last field and opens no new one, and
    // text made only of delimiters gives no fields. Trimming may empty a field but does not remove
    // it, as "x,  ,y" shows.
    const Case cases[] = {
        {"a,b,,c", ",", false, {"a", "b", "", "c"}},
        {"a,b,", ",", false, {"a", "b"}},
        {"a,,", ",", false, {"a", ""}},
        {",a", ",", false, {"", "a"}},
        {",,,", ",", false, {}},
        {"", ",", false, {}},
        {"abc", ",", false, {"abc"}},
        {" a , b ", ",", true, {"a", "b"}},
        {" a , b ", ",", false, {" a ", " b "}},
        {"a, b", ", ", false, {"a", "", "b"}},
        {" a  b ", " ", false, {"", "a", "b"}},
        {"a \t b\t", " \t", false, {"a", "b"}},
        {"x,  ,y", ",", true, {"x", "", "y"}},
        {"A=1;B=2", ";=", false, {"A", "1", "B", "2"}},
        {"   ", " ", false, {}},
    };
    for (const Case& c : cases) {
        // The leftover entry proves that the output is cleared first, even when the text has no
        // fields.
        Fields out = {"stale"};
        const int n = gSplitString(c.text, out, c.delims, c.trim);
        EXPECT_EQ(n, static_cast<int>(c.fields.size())) << '[' << c.text << "] by [" << c.delims << ']';
        EXPECT_EQ(out, c.fields) << '[' << c.text << "] by [" << c.delims << ']';
    }
}

TEST(StrUtilTest, ParenthesizedAndGroups)
{
    std::string text = "(1 2 3)";
    Fields f;
    EXPECT_EQ(gSplitParenthesized(text, f, " ", true), 3);
    // The parentheses are removed from the caller's string itself; the Copy form below leaves its
    // argument alone.
    EXPECT_EQ(text, "1 2 3");
    const std::string keep = "((a,b))";
    EXPECT_EQ(gSplitParenthesizedCopy(keep, f, ",", true), 2);
    // Only the outermost pair is removed: "((a,b))" becomes "(a,b)", and the split then leaves one
    // parenthesis on each field.
    EXPECT_EQ(f, (Fields{"(a", "b)"}));
    EXPECT_EQ(keep, "((a,b))");

    struct Case { std::string text; std::vector<Fields> rows; };
    // Each row starts with the text before the parenthesis, followed by the fields inside. Blanks
    // before the name are dropped, but one between name and parenthesis stays, as in "N ". A group
    // that is never closed gives no row, and text after the last group is ignored.
    const Case cases[] = {
        {"TAPS(1 2 3) GAIN(4)", {{"TAPS", "1", "2", "3"}, {"GAIN", "4"}}},
        {"  N (x)", {{"N ", "x"}}},
        {"A() B(1", {{"A"}}},
        {"A(1) tail", {{"A", "1"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<Fields> rows;
        EXPECT_EQ(gSplitGroups(c.text, rows, " ", true), static_cast<int>(c.rows.size())) << c.text;
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST(StrUtilTest, HashesAndBase64)
{
    struct Case { std::string text; uint32_t hash; uint32_t chash; };
    // gStringHash multiplies by 31 and adds the next character: "ab" is 97 * 31 + 98. gCStringHash
    // leaves out the last character, so "ab" gives 97 and a single character gives 0; for "hello"
    // it is the hash of "hell". Characters count as signed, so the byte 0xFF adds -1, which wraps
    // to 0xFFFFFFFF.
    const Case cases[] = {
        {"", 0u, 0u},
        {"a", 97u, 0u},
        {"ab", 97u * 31u + 98u, 97u},
        {"\xff", 0xFFFFFFFFu, 0u},  // signed char -1
        {"hello", 99162322u, 3198781u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gStringHash(c.text), c.hash) << c.text;
        EXPECT_EQ(gCStringHash(c.text.c_str()), c.chash) << c.text;
    }
    EXPECT_EQ(gCStringHash(nullptr), 0u);
    for (char c : std::string("azAZ09+/"))
        EXPECT_TRUE(gIsBase64Char(c)) << c;
    // The padding sign '=' does not count as a Base64 character, nor do '-' and '_' from the URL
    // variant of the alphabet.
    for (char c : std::string("=-_ \n\x80"))
        EXPECT_FALSE(gIsBase64Char(c)) << c;
    EXPECT_EQ(TToUpperChar()('q'), 'Q');
}

TEST(StrUtilTest, NumberConversions)
{
    struct IntCase { std::string text; int value; };
    const IntCase ints[] = {{"+7", 7}, {" 42 ", 42}, {"-2147483648", std::numeric_limits<int>::min()},
                            {"\t-5", -5}};
    for (const IntCase& c : ints)
        EXPECT_EQ(strToInt(c.text), c.value) << c.text;
    // The whole text is the number: what follows it is refused, not dropped.
    for (const std::string& bad : {std::string(""), std::string("abc"), std::string("99999999999"),
                                   std::string("2147483648"), std::string("  "), std::string("12 34"),
                                   std::string(" 42abc"), std::string("1e3"), std::string("0x1A")}) {
        try {
            strToInt(bad);
            ADD_FAILURE() << "no throw for [" << bad << ']';
        } catch (const std::string& s) {
            // The thrown string is the refused text itself, with no reason added, unlike the
            // messages of gIntegerOrThrow.
            EXPECT_EQ(s, bad);
        }
    }

    struct DblCase { std::string text; double value; };
    // "-0" is listed with 0.0 because the comparison treats both zeros as equal; the sign is not
    // checked here.
    const DblCase dbls[] = {{"-2.5e-3", -0.0025}, {".5", 0.5}, {"1e3", 1000.0},
                            {" 3", 3.0}, {"-0", 0.0}, {"4.9406564584124654e-324", 4.9406564584124654e-324}};
    for (const DblCase& c : dbls)
        EXPECT_EQ(strToDouble(c.text), c.value) << c.text;
    for (const std::string& bad : {std::string(""), std::string("x1"), std::string("e5"), std::string("1e999"),
                                   std::string("-2.5e-3V"), std::string("1.5V"), std::string("nan"),
                                   std::string("inf")}) {
        try {
            strToDouble(bad);
            ADD_FAILURE() << "no throw for [" << bad << ']';
        } catch (const std::string& s) {
            EXPECT_EQ(s, bad);
        }
    }
}

TEST(StrUtilTest, ToTextSixSignificantDigits)
{
    // Expected texts are C's "%g" (six significant digits, general format).
    struct Case { double v; const char* text; };
    // An exponent below -4 or of 6 and more switches to scientific form: 0.0001 stays as it is,
    // but 1234567 becomes 1.23457e+06. Rounding may carry into a new digit, so 9999995 turns into
    // 1e+07.
    const Case cases[] = {{0.1, "0.1"}, {100.0, "100"}, {1234567.0, "1.23457e+06"}, {1e-10, "1e-10"},
                          {2.5e9, "2.5e+09"}, {0.0001, "0.0001"}, {0.00001234, "1.234e-05"},
                          {999999.0, "999999"}, {9999995.0, "1e+07"}, {-3.25, "-3.25"}, {1e100, "1e+100"},
                          {6.25e-11, "6.25e-11"}};
    for (const Case& c : cases)
        EXPECT_EQ(toText(c.v), c.text) << c.v;
    EXPECT_EQ(toText(-42), "-42");
    EXPECT_EQ(toText(0), "0");
    // Integers keep all their digits; as a double this value would come out as 1.23457e+08.
    EXPECT_EQ(toText(std::size_t(123456789)), "123456789");
}

namespace {

// A numeric punctuation like many host locales: ',' as decimal point, '.' grouping by threes.
struct TCommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one byte of value 3, not the digit '3'; each byte gives the size of a digit
    // group.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(StrUtilTest, ConversionsIgnoreHostLocale)
{
    // A stream takes the global locale when it is created, so one that set no locale of its own
    // would write 1234.5 as "1.234,5" from here on.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    EXPECT_EQ(toText(1234.5), "1234.5");
    EXPECT_EQ(toText(1234567), "1234567");
    EXPECT_EQ(strToDouble("1.5"), 1.5);
    EXPECT_EQ(strToInt("1234"), 1234);
    EXPECT_EQ(gFormat("%g|%.15g|%d", 2.5, 0.1, 7), "2.5|0.1|7");
    // Put back for the tests that run later in the same process.
    std::locale::global(old);
}

TEST(StrUtilTest, FormatAndParseHelpers)
{
    EXPECT_EQ(gFormat("%s-%03d", "a", 5), "a-005");
    // 1000 characters show that the result is not cut to a small fixed buffer.
    const std::string longText(1000, 'x');
    EXPECT_EQ(gFormat("%s", longText.c_str()), longText);
    EXPECT_EQ(gFormat("%.3e", 12345.678), "1.235e+04");

    char* end = nullptr;
    const char* s = "2.75rest";
    EXPECT_EQ(gStrtod(s, &end), 2.75);
    // end points into s at the first unread character, so the caller can go on from there;
    // strToDouble would refuse the same text.
    EXPECT_STREQ(end, "rest");
}
