// CSV writer: layout, name mangling, delimiter, number format and failures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/csv/TCsvWriter.h"

using namespace ORV;

// Writes small in-memory waveforms with TCsvWriter and compares the resulting text byte for byte.
// Each test sets an axis, adds columns, writes into a temporary directory and reads the file back.
// The delimiter is static state of the class, so a change to it reaches writers created later in
// the same process.
TEST(CsvWriter, Layouts)
{
    struct Case {
        char delimiter;
        std::vector<std::string> names;
        std::string expected;
    };
    // Numbers carry six significant digits: 0.000123456789 becomes 0.000123457 and 999999.9 rounds
    // up to 1e+06, while 100000 still prints in full. A comma in a name turns into an underscore
    // even when the delimiter is a semicolon.
    const std::vector<Case> cases = {
        {',', {"MEG", "REAL", "IMAG"},
         "X-Axis,MEG,REAL,IMAG\n1e+09,0.000123457,-2.5,1e-300\n2e+09,1,100000,1e+06\n"},
        {',', {"a,b", "c"}, "X-Axis,a_b,c\n1e+09,0.000123457,-2.5\n2e+09,1,100000\n"},
        {';', {"a,b", "c"}, "X-Axis;a_b;c\n1e+09;0.000123457;-2.5\n2e+09;1;100000\n"},
    };
    wfmtest::TempDir dir;
    double x[2] = {1e9, 2e9};
    double c0[2] = {0.000123456789, 1.0};
    double c1[2] = {-2.5, 100000.0};
    double c2[2] = {1e-300, 999999.9};
    double* cols[3] = {c0, c1, c2};
    for (const Case& c : cases) {
        TCsvWriter::SetDelimiter(c.delimiter);
        TWfmMemory mem(nullptr);
        mem.SetAxis(x, 2);
        for (std::size_t k = 0; k < c.names.size(); ++k)
            mem.AddColumn(cols[k], c.names[k]);
        const std::string path = dir.File("w.csv");
        ASSERT_TRUE(TCsvWriter().Write(&mem, path));
        EXPECT_EQ(c.expected, wfmtest::ReadFile(path));
    }
    // Puts the comma back, since the tests after this one expect it and share the setting.
    TCsvWriter::SetDelimiter(',');
}

TEST(CsvWriter, NumbersIgnoreTheHostLocale)
{
    const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
    const char* set = nullptr;
    // Stops at the first locale the host has. The German and French ones come first because they
    // use a decimal comma, which would split 0.5 into two fields.
    for (const char* n : names)
        if ((set = setlocale(LC_ALL, n)))
            break;
    wfmtest::TempDir dir;
    double x[1] = {0.5};
    double y[1] = {1.25};
    TWfmMemory mem(nullptr);
    mem.SetAxis(x, 1);
    mem.AddColumn(y, "v");
    ASSERT_TRUE(TCsvWriter().Write(&mem, dir.File("l.csv")));
    setlocale(LC_ALL, "C");
    EXPECT_EQ("X-Axis,v\n0.5,1.25\n", wfmtest::ReadFile(dir.File("l.csv")));
}

TEST(CsvWriter, Failures)
{
    double x[1] = {0};
    TWfmMemory mem(nullptr);
    mem.SetAxis(x, 1);
    mem.AddColumn(x, "v");
    TCsvWriter w;
    EXPECT_FALSE(w.Write(nullptr, "/tmp/x.csv"));
    EXPECT_FALSE(w.Write(&mem, "/nonexistent-dir/x.csv"));
}
