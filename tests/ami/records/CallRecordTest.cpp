// Call-record files: writers, readers and record names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ami/records/TCallRecord.h"
#include "common/TempDir.h"

using namespace ORV;
using orvtest::ReadFile;
using orvtest::WriteFile;
using TTempDir = orvtest::TempDir;

namespace {

// NaN compares unequal even to itself, so expected tables that hold it are checked through
// ExpectSameValue instead of by comparing whole vectors.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The value as the record prints it: seven significant digits.
double Printed(double v)
{
    // The longest finite result, such as -1.234567e-308, takes 14 characters, so the buffer cannot
    // cut a value short. Parsing the text again gives the double that a reader of the file should
    // return: 3.14159265358979 becomes 3.141593.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", v);
    return std::strtod(buf, nullptr);
}

void ExpectSameValue(double expected, double actual, std::size_t i)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << "index " << i;
    else
        EXPECT_EQ(Printed(expected), actual) << "index " << i;
}

// A null expected pointer stands for a section that is present but marks a null text, which
// differs from an empty text and from a section that was not found. The section must be found in
// both cases.
void ExpectText(const char* expected, const TRecordText& got, const std::string& what)
{
    EXPECT_TRUE(got.found) << what;
    if (!expected) {
        EXPECT_TRUE(got.isNull) << what;
    } else {
        EXPECT_FALSE(got.isNull) << what;
        EXPECT_EQ(expected, got.text) << what;
    }
}

// Lines of a file without the first (time-stamped) one.
std::vector<std::string> BodyLines(const std::string& path)
{
    // Splits at LF by hand so that empty lines inside the text survive as entries. A final LF adds
    // no empty entry, and a last line without one is still kept by the check after the loop.
    std::vector<std::string> lines;
    std::string text = ReadFile(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    // The time stamp changes from run to run, so its line is dropped before any comparison. The
    // guard keeps an empty file from erasing at the end of an empty vector.
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

}  // namespace

TEST(CallRecord, InitRoundTrips)
{
    // The writer gets rows and aggressors but no length, so impulse must hold rows * (aggressors +
    // 1) values: 2 rows with 2 aggressors need 6. A new case that breaks this would make the
    // writer read past the vector.
    struct Case {
        const char* name;
        std::vector<double> impulse;
        int rows;
        int aggressors;
        const char* in;
        const char* out;
        const char* msg;
    };
    const std::vector<Case> cases = {
        {"plain", {1.0, -2.5e-3, 0.0, 3.14159265358979}, 4, 0, "(m (A 1))", "(m (B 2))", "done"},
        {"aggressor columns", {1, 2, 3, 4, 5, 6}, 2, 2, "(m)", "", ""},
        {"null texts", {0.5}, 1, 0, nullptr, nullptr, nullptr},
        {"empty texts", {1e-300, 1e300}, 2, 0, "", "", ""},
        {"multi-line texts", {7}, 1, 0, "(m\n  (A 1)\n)", "line one\nline two\n", "\nafter blank"},
        {"hash lines in texts", {7}, 1, 0, "# comment\n#", "#x", "# wave"},
        {"blanks kept", {7}, 1, 0, "  (m) ", "\t(x)\t", " "},
        {"nan and inf", {NaN, Inf, -Inf, -0.0}, 4, 0, "(m)", "NULL", "x"},
        {"no samples", {}, 0, 0, "(m)", "o", "m"},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("init.txt");
        // The writer takes the address of a char*, as for texts that a model hands out, so
        // constness is cast away. The pointers still lead to string literals, which must not be
        // written through.
        char* out = const_cast<char*>(c.out);
        char* msg = const_cast<char*>(c.msg);
        ASSERT_TRUE(SaveInitRecord(file, c.impulse.data(), c.rows, c.aggressors, 1e-12, 6.25e-11,
                                   c.in, &out, &msg));
        // The filler 99 occurs in none of the impulses, so an entry that the reader failed to
        // store shows up as a mismatch.
        std::vector<double> back(c.impulse.size(), 99.0);
        TRecordText gotOut, gotMsg;
        ASSERT_TRUE(LoadInitRecord(file, back.data(), back.size(), gotOut, gotMsg));
        for (std::size_t i = 0; i < back.size(); ++i)
            ExpectSameValue(c.impulse[i], back[i], i);
        // A text "NULL" and a null pointer share the written form.
        ExpectText(c.out && std::string(c.out) == "NULL" ? nullptr : c.out, gotOut, "out");
        // Null is expected to come back as null and "" as an empty, non-null text, so the two must
        // stay distinct in the file.
        ExpectText(c.msg, gotMsg, "msg");
    }
}

TEST(CallRecord, InitFileLayout)
{
    TTempDir dir;
    const std::string file = dir.File("rec.txt");
    // Two rows and one aggressor make 2 * (1 + 1) = 4 values. The last has eight significant
    // digits, so the file must show it rounded, as 1.234568e+04.
    const double imp[] = {1.0, -2.5e-3, 0.0, 12345.678};
    char* out = nullptr;
    char msg[] = "two\nlines";
    char* pmsg = msg;
    ASSERT_TRUE(SaveInitRecord(file, imp, 2, 1, 1e-12, 2.5e-11, "(m)", &out, &pmsg));
    const std::string text = ReadFile(file);
    ASSERT_EQ(0u, text.find("##### GENERATED ON 20"));
    EXPECT_NE(std::string::npos, text.find(" by Orvane #####\n"));
    // The prefix has 19 characters and the stamp must have exactly 14, which puts " by Orvane" at
    // offset 33.
    EXPECT_EQ(std::string("##### GENERATED ON ").size() + 14, text.find(" by Orvane"));
    // The section order matters as well as the content, because files without headers are read by
    // position. The null output text appears as the line NULL, and the two-line message runs on
    // over two lines without any escaping.
    const std::vector<std::string> expected = {
        "# impulse_matrix", "1.000000e+00", "-2.500000e-03", "0.000000e+00", "1.234568e+04",
        "# number_of_rows", "2", "# aggressors", "1", "# sample_interval", "1.000000e-12",
        "# bit_time", "2.500000e-11", "# AMI_parameters_in", "(m)", "# AMI_parameters_out",
        "NULL", "# msg", "two", "lines"};
    EXPECT_EQ(expected, BodyLines(file));
}

TEST(CallRecord, GetWaveRoundTrips)
{
    struct Case {
        const char* name;
        std::vector<double> wave;
        bool withClocks;  // clock times written
        bool readClocks;  // clock-time array given to the reader
        const char* out;
    };
    const std::vector<Case> cases = {
        {"with clock times", {0.1, -0.2, 0.3}, true, true, "(o)"},
        {"no clock times written, read with array", {1, 2}, false, true, "(o)"},
        {"no clock times written, read without", {1, 2}, false, false, "a\nb"},
        {"clock times written, read without", {5, 6, 7}, true, false, ""},
        {"special values", {NaN, Inf, -Inf}, true, true, nullptr},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("gw.txt");
        std::vector<double> clocks(c.wave.size());
        // Counting from i + 1 keeps every clock time above zero, so none can be mistaken for the
        // -1 that marks an untouched entry below.
        for (std::size_t i = 0; i < clocks.size(); ++i)
            clocks[i] = 1e-10 * double(i + 1);
        char* out = const_cast<char*>(c.out);
        ASSERT_TRUE(SaveGetWaveRecord(file, c.wave.data(), int(c.wave.size()),
                                      c.withClocks ? clocks.data() : nullptr, int(clocks.size()),
                                      &out));
        // A null clock pointer still writes its header, followed by a single NULL line, so the
        // sections after it keep their places.
        if (!c.withClocks) {
            EXPECT_NE(std::string::npos, ReadFile(file).find("# clock_time\nNULL\n"));
        }
        // Both arrays start with fillers that no case writes, so entries the reader leaves alone
        // can be told from entries it stored.
        std::vector<double> wave(c.wave.size(), 42.0), backClocks(c.wave.size(), -1.0);
        TRecordText gotOut;
        ASSERT_TRUE(LoadGetWaveRecord(file, wave.data(), wave.size(),
                                      c.readClocks ? backClocks.data() : nullptr,
                                      backClocks.size(), gotOut));
        for (std::size_t i = 0; i < wave.size(); ++i) {
            ExpectSameValue(c.wave[i], wave[i], i);
            // Clock times come back only if they were written and an array was given for them. In
            // every other combination the -1 filler must survive.
            const double expectClock = (c.withClocks && c.readClocks) ? clocks[i] : -1.0;
            ExpectSameValue(expectClock, backClocks[i], i);
        }
        ExpectText(c.out, gotOut, "out");
    }
}

// The clock-time section holds the entries of the host's clock array, however long the block:
// the writer reads no more of it and the reader writes no more into it (a canary behind).
TEST(CallRecord, ClockTimesWithinTheHostsArray)
{
    // No clock time used here, neither a multiple of 1e-10 nor 7, equals this value, so any
    // overwrite of it is visible.
    const double canary = -4321.25;
    struct Case {
        const char* name;
        int waveSize, clockCount;
    };
    // The first three counts are one more than the bits in the block: 8 samples at 4 a bit give 2
    // + 1 = 3, 4 samples at 1 a bit give 5, and an empty block gives 1. The last passes a valid
    // pointer with a count of zero.
    const std::vector<Case> cases = {
        {"a bit of four samples", 8, 3},
        {"a sample a bit", 4, 5},
        {"a block of no samples", 0, 1},
        {"no entries", 4, 0},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("gw.txt");
        const std::vector<double> wave(std::size_t(c.waveSize), 0.5);
        // Four canary entries lie behind the host's own. A writer that went by the wave size would
        // put them into the file and make the section longer than clockCount.
        std::vector<double> host(std::size_t(c.clockCount) + 4, canary);
        for (int i = 0; i < c.clockCount; ++i)
            host[std::size_t(i)] = 1e-10 * double(i);
        char* out = nullptr;
        ASSERT_TRUE(
            SaveGetWaveRecord(file, wave.data(), c.waveSize, host.data(), c.clockCount, &out));
        const std::vector<std::string> body = BodyLines(file);
        const auto at = std::find(body.begin(), body.end(), "# clock_time");
        // The search starts at the clock header, so the distance less one is the number of lines
        // between the two headers. With no entries the headers are adjacent and the result is 0.
        const auto end = std::find(at, body.end(), "# AMI_parameters_out");
        ASSERT_NE(at, body.end());
        EXPECT_EQ(end - at - 1, c.clockCount);

        // A record with a clock time per sample (a user's script may write one) fills the
        // array's entries only.
        std::string text = "# wave\n# wave_size\n0\n# clock_time\n";
        // waveSize + 8 lines exceed even the array with its canaries in every case, for example 16
        // against 3 + 4, so a reader without a bound would overwrite them all.
        for (int i = 0; i < c.waveSize + 8; ++i)
            text += "7\n";
        WriteFile(file, text + "# AMI_parameters_out\nNULL\n");
        std::vector<double> back(std::size_t(c.clockCount) + 4, canary);
        TRecordText gotOut;
        ASSERT_TRUE(
            LoadGetWaveRecord(file, nullptr, 0, back.data(), std::size_t(c.clockCount), gotOut));
        for (std::size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i], i < std::size_t(c.clockCount) ? 7.0 : canary) << "entry " << i;
    }
}

TEST(CallRecord, ResolveRoundTripAndBitTimeForm)
{
    // The bit time is expected in a short form, 1e-10 and not 1.000000e-10 as in the Init record,
    // so the line is compared as text before the value is read back.
    struct Case {
        double bitTime;
        const char* line;
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {1e-10, "1e-10", "(m (x 1))", "(r)"},
        {2.5e-11, "2.5e-11", nullptr, ""},
        {6.25e-11, "6.25e-11", "", "multi\nline"},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = dir.File("rs.txt");
        char* out = const_cast<char*>(c.out);
        ASSERT_TRUE(SaveResolveRecord(file, c.bitTime, c.in, &out));
        const std::vector<std::string> body = BodyLines(file);
        // Stops the test before body[0] and body[1] are indexed in a file that is too short.
        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ("# bit_time", body[0]);
        EXPECT_EQ(c.line, body[1]);
        double bit = 0;
        TRecordText gotOut;
        ASSERT_TRUE(LoadResolveRecord(file, &bit, gotOut));
        EXPECT_DOUBLE_EQ(c.bitTime, bit);
        ExpectText(c.out, gotOut, "out");
    }
}

// Files that a user's command wrote without section headers are read by position.
TEST(CallRecord, HeaderlessFilesByPosition)
{
    TTempDir dir;
    const std::string file = dir.File("user.txt");

    // Init: array, then one line per section; empty and "#" lines are skipped between sections.
    WriteFile(file, "1\n2\n3\n\n# comment\n3\n0\n1e-12\n1e-10\n(in)\n(out)\nhello\n");
    std::vector<double> imp(3, 0.0);
    TRecordText out, msg;
    ASSERT_TRUE(LoadInitRecord(file, imp.data(), imp.size(), out, msg));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), imp);
    ExpectText("(out)", out, "out");
    ExpectText("hello", msg, "msg");

    // An empty line inside an array ends it: the rest shifts to the next sections.
    WriteFile(file, "1\n\n2\n3\n");
    std::vector<double> wave(3, 0.0), clocks(3, 0.0);
    TRecordText gwOut;
    ASSERT_TRUE(
        LoadGetWaveRecord(file, wave.data(), wave.size(), clocks.data(), clocks.size(), gwOut));
    EXPECT_EQ((std::vector<double>{1, 0, 0}), wave);
    EXPECT_EQ((std::vector<double>{3, 0, 0}), clocks);  // "2" was the wave-size section
    // The file ran out before the output text, which leaves found false while the call itself
    // still succeeds.
    EXPECT_FALSE(gwOut.found);

    // CR LF line ends read like LF; "NULL" for an array is one line.
    WriteFile(file, "4\r\n5\r\n\r\n2\r\nNULL\r\n(o)\r\n");
    // The clocks start at 9 because a NULL section must leave the array as it was, not zero it.
    std::vector<double> w2(2, 0.0), c2(2, 9.0);
    TRecordText o2;
    ASSERT_TRUE(LoadGetWaveRecord(file, w2.data(), w2.size(), c2.data(), c2.size(), o2));
    EXPECT_EQ((std::vector<double>{4, 5}), w2);
    EXPECT_EQ((std::vector<double>{9, 9}), c2);
    ExpectText("(o)", o2, "out");
}

TEST(CallRecord, ArrayLengthsDifferFromTarget)
{
    TTempDir dir;
    const std::string file = dir.File("gw.txt");
    WriteFile(file,
              "# wave\n1\n2\n3\n4\n# wave_size\n4\n# clock_time\n9\n# AMI_parameters_out\nx\n");
    std::vector<double> wave(2, 0.0), clocks(2, -1.0);
    TRecordText out;
    ASSERT_TRUE(
        LoadGetWaveRecord(file, wave.data(), wave.size(), clocks.data(), clocks.size(), out));
    EXPECT_EQ((std::vector<double>{1, 2}), wave);      // extra values passed over
    EXPECT_EQ((std::vector<double>{9, -1}), clocks);   // short section leaves the rest
    ExpectText("x", out, "out");
}

TEST(CallRecord, ReaderFailures)
{
    TTempDir dir;
    // The targets and texts are shared by both cases and all three readers, so a failed read that
    // changed any of them would also show in the checks that follow.
    std::vector<double> target(2, 7.0);
    TRecordText out, msg;

    struct Case {
        const char* name;
        const char* content;  // null: no file
    };
    for (const Case& c : std::vector<Case>{{"missing file", nullptr}, {"empty file", ""}}) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string("f_") + (c.content ? "empty" : "missing"));
        if (c.content)
            WriteFile(file, c.content);
        double bit = 3.0;
        EXPECT_FALSE(LoadInitRecord(file, target.data(), target.size(), out, msg));
        EXPECT_FALSE(LoadGetWaveRecord(file, target.data(), target.size(), nullptr, 0, out));
        EXPECT_FALSE(LoadResolveRecord(file, &bit, out));
        EXPECT_EQ((std::vector<double>{7, 7}), target);
        EXPECT_EQ(3.0, bit);
        EXPECT_FALSE(out.found);
        EXPECT_FALSE(msg.found);
    }

    // A value that is not a number is thrown as its text.
    const std::string bad = dir.File("bad.txt");
    WriteFile(bad, "# impulse_matrix\n1\nabc\n");
    // The exception is a plain std::string, so a handler for std::exception would not catch it. A
    // normal return is reported as a failure too.
    try {
        LoadInitRecord(bad, target.data(), target.size(), out, msg);
        ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
        EXPECT_EQ("abc", text);
    }
}

TEST(CallRecord, WriterFailsWhenFileDoesNotOpen)
{
    TTempDir dir;
    const double v[] = {1.0};
    char* out = nullptr;
    // The parent directory does not exist, so opening the file for writing fails whatever the
    // record holds.
    const std::string file = dir.File("no-such-dir/rec.txt");
    EXPECT_FALSE(SaveInitRecord(file, v, 1, 0, 1, 1, "(m)", &out, &out));
    EXPECT_FALSE(SaveGetWaveRecord(file, v, 1, nullptr, 0, &out));
    EXPECT_FALSE(SaveResolveRecord(file, 1, "(m)", nullptr));
    // Writing to a full device is a failure too.
    EXPECT_FALSE(SaveGetWaveRecord("/dev/full", v, 1, v, 1, &out));
}

TEST(CallRecord, NumberedNames)
{
    struct Case {
        const char* path;
        int n;
        const char* expected;
    };
    // The number goes before the last dot, but only if that dot lies in the file name: a.b.txt
    // gives a.b_1.txt, while the dot in dir.d/rec is passed over. Both slash and backslash count
    // as separators, and an empty path stays empty.
    const std::vector<Case> cases = {
        {"rec.txt", 0, "rec_0.txt"},
        {"gw.txt", 12, "gw_12.txt"},
        {"a.b.txt", 1, "a.b_1.txt"},
        {"noext", 3, "noext_3"},
        {"dir.d/rec", 2, "dir.d/rec_2"},
        {"dir.d\\rec", 2, "dir.d\\rec_2"},
        {"./out/rec.txt", 5, "./out/rec_5.txt"},
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, gNumberedRecordName(c.path, c.n)) << c.path;
}

TEST(CallRecord, SafeNameComponents)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // Separators and colons become underscores one for one, as do the dots at the start. Later
    // dots stay: in ../../etc/x the first two dots and the slash give ___, and the next two dots
    // are kept because they no longer lead the name.
    const std::vector<Case> cases = {
        {"model", "model"},     {"../../etc/x", "___.._etc_x"}, {"a/b\\c:d", "a_b_c_d"},
        {".hidden", "_hidden"}, {"v1.2", "v1.2"},               {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, gSafeNameComponent(c.name)) << c.name;
}
