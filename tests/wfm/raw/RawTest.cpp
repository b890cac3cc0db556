// Raw files: the writer's exact bytes, files written by the real ngspice, several plots,
// damaged headers and bodies, and the C-callable column access.
#include <cmath>
#include <cstring>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Number.h"
#include "wfm/WfmTestUtil.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/raw/TRawWriter.h"
#include "wfm/wfm.h"

using namespace ORV;
using wfmtest::TempDir;

namespace {

// Tests the raw format from both ends: the bytes TRawWriter produces, and what TRawReader makes of
// written, ngspice-made and damaged files. Most reader tests assemble a header and a body of
// doubles as text, store it in a temporary directory and read it back. The ngspice files are
// checked against printed values or circuit formulas. A complex variable shows up as two real
// columns, and the axis is kept apart from the columns. The wfmRaw functions work on one file held
// open between calls, so tests using them close it when done.
std::string HeaderOf(const std::string& file)
{
    return file.substr(0, file.find("Binary:\n") + 8);
}

// The file's header with its Date line's stamp replaced by a fixed text.
std::string WithFixedDate(std::string header)
{
    // The label "Date: " is six characters long, so the replaced text starts at at + 6 and runs up
    // to the newline, which stays.
    const std::size_t at = header.find("Date: ");
    const std::size_t eol = header.find('\n', at);
    return header.replace(at + 6, eol - at - 6, "STAMP");
}

// Transfer function of a voltage divider: r1 in series, with r2 and the capacitor c in parallel to
// ground. At low frequency it tends to r2 / (r1 + r2), which is 0.909 for 1e3 and 1e4. The
// frequency must not be 0, since the capacitor's impedance divides by it.
std::complex<double> LowPass(double f, double r1, double r2, double c)
{
    const std::complex<double> zc(0.0, -1.0 / (2 * M_PI * f * c));
    const std::complex<double> zp = (r2 * zc) / (r2 + zc);
    return zp / (r1 + zp);
}

void ExpectNear(std::complex<double> expected, double re, double im, const char* what)
{
    // The tolerance is relative for magnitudes above 1 and a fixed 1e-9 below, so that values near
    // zero do not demand an impossible match.
    const double tol = 1e-9 * std::max(1.0, std::abs(expected));
    EXPECT_NEAR(expected.real(), re, tol) << what;
    EXPECT_NEAR(expected.imag(), im, tol) << what;
}

}  // namespace

TEST(RawWriter, HeaderBytesByAxisAndNames)
{
    struct Case {
        std::vector<double> x;
        std::vector<std::string> names;
        std::string expected;
    };
    // The axis type follows from its values: up to 1e9 it is "freq", up to 100 it is "time". A
    // column is a voltage when its name starts with v or V, otherwise a current. The variable
    // count includes the axis, so three names give 4.
    const std::vector<Case> cases = {
        {{0.0, 5e8, 1e9},
         {"Mag_dB", "v(out)", "V2"},
         "Title: Raw waveform by Ombrix\nDate: STAMP\nPlotname: Ombrix analysis\nFlags: real\n"
         "No. Variables: 4\nNo. Points: 3\nVariables:\n\t0\tfreq\tfreq\n"
         "\t1\tMag_dB\tcurrent\n\t2\tv(out)\tvoltage\n\t3\tV2\tvoltage\nBinary:\n"},
        {{0.0, 50.0, 100.0},
         {"x"},
         "Title: Raw waveform by Ombrix\nDate: STAMP\nPlotname: Ombrix analysis\nFlags: real\n"
         "No. Variables: 2\nNo. Points: 3\nVariables:\n\t0\ttime\ttime\n\t1\tx\tcurrent\n"
         "Binary:\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<double> x = c.x;
        // The columns get their final size up front, because the waveform keeps pointers into them
        // and a reallocation would leave those dangling.
        std::vector<std::vector<double>> cols(c.names.size(), std::vector<double>(x.size()));
        TWfmMemory mem(nullptr);
        mem.SetAxis(x.data(), int(x.size()));
        for (std::size_t k = 0; k < cols.size(); ++k) {
            // Values differ by column and by point (10, 11, 12, then 20, 21, 22), so a body
            // written column by column instead of point by point would not match.
            for (std::size_t i = 0; i < x.size(); ++i)
                cols[k][i] = double(k + 1) * 10 + double(i);
            mem.AddColumn(cols[k].data(), c.names[k]);
        }
        const std::string path = dir.File("w.raw");
        ASSERT_TRUE(TRawWriter().Write(&mem, path));
        const std::string file = wfmtest::ReadFile(path);
        const std::string header = HeaderOf(file);
        EXPECT_EQ(c.expected, WithFixedDate(header));
        // Date: 20 followed by twelve digits
        const std::size_t at = header.find("Date: ") + 6;
        EXPECT_EQ("20", header.substr(at, 2));
        EXPECT_EQ('\n', header[at + 14]);
        // body: records of x then each column, little-endian doubles
        std::string body;
        for (std::size_t i = 0; i < x.size(); ++i) {
            body += wfmtest::Doubles({x[i]});
            for (auto& col : cols)
                body += wfmtest::Doubles({col[i]});
        }
        EXPECT_EQ(body, file.substr(header.size()));
    }
}

TEST(RawWriter, ReportsFilesThatCannotBeWritten)
{
    double x[2] = {0, 1}, y[2] = {2, 3};
    TWfmMemory mem(nullptr);
    mem.SetAxis(x, 2);
    mem.AddColumn(y, "v");
    TRawWriter w;
    EXPECT_FALSE(w.Write(nullptr, "/tmp/never.raw"));
    EXPECT_FALSE(w.Write(&mem, "/nonexistent-dir/x.raw"));
    // On Linux this device opens normally and fails when data reaches it with "no space left". It
    // shows that write errors are reported as well as failures to open. The check is left out
    // where the device is not available.
    if (access("/dev/full", W_OK) == 0)
        EXPECT_FALSE(w.Write(&mem, "/dev/full"));
    // A null column with two points to write has to be refused too, though the path itself is
    // writable.
    TWfmMemory broken(nullptr);
    broken.SetAxis(x, 2);
    broken.AddColumn(nullptr, "v");
    TempDir dir;
    EXPECT_FALSE(w.Write(&broken, dir.File("b.raw")));
}

TEST(RawReader, RoundTripOfWrittenFile)
{
    std::vector<double> x = {0, 1e-9, 2e-9, 3e-9};
    // The extreme exponents show that values travel as binary doubles, with no detour through text
    // that could round them.
    std::vector<double> a = {1, -2, 3.5, 1e-300}, b = {0.25, 0.5, -0.75, 1e300};
    TWfmMemory mem(nullptr);
    mem.SetAxis(x.data(), 4);
    EXPECT_EQ(1, mem.AddColumn(a.data(), "v(a)"));
    EXPECT_EQ(2, mem.AddColumn(b.data(), "i(b)"));
    TempDir dir;
    const std::string path = dir.File("rt.raw");
    ASSERT_TRUE(TRawWriter().Write(&mem, path));
    TRawReader r(nullptr);
    ASSERT_TRUE(r.Read(path));
    EXPECT_TRUE(r.IsLastPlot());
    ASSERT_EQ(4, r.PointCount());
    // The axis name comes from the file, where the writer chose "time" for these small values, not
    // from the in-memory waveform.
    EXPECT_EQ("time", r.XName());
    EXPECT_EQ("Val", r.YName());
    ASSERT_EQ((std::vector<std::string>{"v(a)", "i(b)"}), r.ColumnNames());
    // Compared for exact equality, since the same eight bytes are written and read for each value.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x[i], r.XData()[i]);
        EXPECT_EQ(a[i], r.Data(0)[i]);
        EXPECT_EQ(b[i], r.Data(1)[i]);
    }
}

TEST(RawReader, NgspiceTransientFile)
{
    TRawReader r(nullptr);
    ASSERT_TRUE(r.Read(wfmtest::DataDir() + "tran.raw"));
    EXPECT_FALSE(r.IsComplex());
    ASSERT_EQ(68, r.PointCount());
    EXPECT_EQ("time", r.XName());
    // The axis is not among the column names, so Data(0) is v(in), Data(1) is v(out) and Data(2)
    // is the source current.
    ASSERT_EQ((std::vector<std::string>{"v(in)", "v(out)", "i(v1)"}), r.ColumnNames());
    // values printed by ngspice from its own vectors
    EXPECT_DOUBLE_EQ(9.12000000000000159e-10, r.XData()[10]);
    EXPECT_DOUBLE_EQ(3.10888522163190295e-01, r.Data(1)[10]);
    EXPECT_DOUBLE_EQ(-6.0111147783680993e-04, r.Data(2)[10]);
    EXPECT_DOUBLE_EQ(4.56772430665594864e-02, r.Data(1)[40]);
    EXPECT_DOUBLE_EQ(2.00000000000000004e-08, r.XData()[67]);
    EXPECT_DOUBLE_EQ(3.13469725327742421e-02, r.Data(1)[67]);
    // the source current closes the loop: i(v1) = -(v(in) - v(out)) / 1k at every point
    for (int i = 0; i < 68; ++i)
        EXPECT_NEAR(-(r.Data(0)[i] - r.Data(1)[i]) / 1000.0, r.Data(2)[i], 1e-12);
}

TEST(RawReader, NgspiceAppendedPlotsWithDifferentHeaders)
{
    TRawReader r(nullptr);
    const std::string path = wfmtest::DataDir() + "ac2.raw";
    ASSERT_TRUE(r.Read(path));
    EXPECT_TRUE(r.IsComplex());
    EXPECT_FALSE(r.IsLastPlot());
    ASSERT_EQ(21, r.PointCount());
    EXPECT_EQ("frequency", r.XName());
    ASSERT_EQ((std::vector<std::string>{"v(in)_REAL", "v(in)_IMAG", "v(out)_REAL", "v(out)_IMAG"}),
              r.ColumnNames());
    for (int k = 0; k < 21; ++k) {
        // A logarithmic sweep with five points per decade: k = 0 gives 1e6 and k = 20 gives 1e10,
        // 21 points over four decades.
        const double f = 1e6 * std::pow(10.0, k / 5.0);
        EXPECT_NEAR(f, r.XData()[k], f * 1e-12);
        // The input is a source of 1 with no phase, stored as the pair 1 and 0 in columns 0 and 1.
        ExpectNear(1.0, r.Data(0)[k], r.Data(1)[k], "v(in)");
        ExpectNear(LowPass(r.XData()[k], 1e3, 1e4, 1e-12), r.Data(2)[k], r.Data(3)[k], "plot 1");
    }
    // the second plot's header is shorter than the first one's
    ASSERT_TRUE(r.ReadNext());
    EXPECT_TRUE(r.IsLastPlot());
    ASSERT_EQ(7, r.PointCount());
    for (int k = 0; k < 7; ++k) {
        // The second plot is a linear sweep: seven points from 1e6 to 1e9, hence six equal steps.
        // Its series resistor is 2e3 instead of 1e3, so data left over from the first plot would
        // not match.
        const double f = 1e6 + k * (1e9 - 1e6) / 6;
        EXPECT_NEAR(f, r.XData()[k], f * 1e-12);
        ExpectNear(LowPass(f, 2e3, 1e4, 1e-12), r.Data(2)[k], r.Data(3)[k], "plot 2");
    }
    // A call after the last plot fails but leaves that plot loaded, so its seven points can still
    // be read.
    EXPECT_FALSE(r.ReadNext());
    EXPECT_EQ(7, r.PointCount());
}

TEST(RawReader, NgspiceComplexUnpaddedFile)
{
    TRawReader r(nullptr);
    ASSERT_TRUE(r.Read(wfmtest::DataDir() + "acunpad.raw"));
    EXPECT_TRUE(r.IsComplex());
    ASSERT_EQ(13, r.PointCount());
    // Three complex variables make six columns, while ComplexFlags holds one entry per variable.
    // The column of variable v's real part is therefore 2 * v.
    ASSERT_EQ(6, r.ItemCount());
    EXPECT_EQ((std::vector<bool>{true, true, true}), r.ComplexFlags());
    for (int k = 0; k < 13; ++k) {
        const double w = 2 * M_PI * r.XData()[k];
        const std::complex<double> j(0, 1);
        // The load is 1e4 ohms in parallel with 1e-12 farads. The total adds a series capacitor of
        // 10e-12 and a resistor of 1e3, so v(mid) is taken behind the capacitor and v(out) behind
        // the resistor.
        const std::complex<double> zl = 1e4 / (1.0 + j * w * 1e-12 * 1e4);
        const std::complex<double> zt = 1.0 / (j * w * 10e-12) + 1e3 + zl;
        ExpectNear((1e3 + zl) / zt, r.Data(2)[k], r.Data(3)[k], "v(mid)");
        ExpectNear(zl / zt, r.Data(4)[k], r.Data(5)[k], "v(out)");
    }
}

TEST(RawReader, FlagsWordsDecideComplex)
{
    struct Case {
        const char* flags;
        bool complex;
    };
    // The flags are compared as whole words, in either case and at either position. "complexity"
    // merely contains the word, so it stays real.
    const std::vector<Case> cases = {
        {"real", false}, {"Complex", true}, {"complex unpadded", true},
        {"real padded", false}, {"unpadded COMPLEX", true}, {"complexity", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string text = std::string("Title: t\nFlags: ") + c.flags +
                           "\nNo. Variables: 2\nNo. Points: 1\nVariables:\n\t0\tf\tf\n\t1\tv\tv\n"
                           "Binary:\n";
        // In a complex plot the axis is stored as a pair as well: 5, 0 is the axis and 1, 2 the
        // value, giving two columns. The real body has one double for each.
        text += c.complex ? wfmtest::Doubles({5, 0, 1, 2}) : wfmtest::Doubles({5, 1});
        TRawReader r(nullptr);
        ASSERT_TRUE(r.Read(dir.Write("f.raw", text))) << c.flags;
        EXPECT_EQ(c.complex, r.IsComplex()) << c.flags;
        ASSERT_EQ(c.complex ? 2 : 1, r.ItemCount()) << c.flags;
        EXPECT_EQ(5.0, r.XData()[0]);
        EXPECT_EQ(1.0, r.Data(0)[0]);
    }
}

TEST(RawReader, FlagsTakeEffectWherePlacedInTheHeader)
{
    // Two complex variables after the axis: every value a pair.
    const std::string flags = "Flags: complex\n";
    const std::string counts = "No. Variables: 3\nNo. Points: 2\n";
    const std::string vars = "Variables:\n\t0\tfrequency\tfrequency\n\t1\tv(1)\tvoltage\n"
                             "\t2\tv(2)\tvoltage\n";
    // Each point takes six doubles: a pair for the axis, then one pair per variable. The second
    // point is 2, 0, 12, 13, 22, 23, of which the axis keeps the 2.
    const std::string body = wfmtest::Doubles({1, 0, 10, 11, 20, 21, 2, 0, 12, 13, 22, 23});
    const std::vector<std::pair<const char*, std::string>> headers = {
        {"before the counts", flags + counts + vars},
        {"between the counts and the list", counts + flags + vars},
        {"after the list", counts + vars + flags},
    };
    TempDir dir;
    for (const auto& h : headers) {
        TRawReader r(nullptr);
        ASSERT_TRUE(r.Read(dir.Write("c.raw", "Title: t\n" + h.second + "Binary:\n" + body))) << h.first;
        EXPECT_TRUE(r.IsComplex()) << h.first;
        ASSERT_EQ((std::vector<std::string>{"v(1)_REAL", "v(1)_IMAG", "v(2)_REAL", "v(2)_IMAG"}),
                  r.ColumnNames()) << h.first;
        EXPECT_EQ((std::vector<bool>{true, true}), r.ComplexFlags()) << h.first;
        ASSERT_EQ(2, r.PointCount()) << h.first;
        EXPECT_EQ(2.0, r.XData()[1]) << h.first;
        const double expected[4] = {12, 13, 22, 23};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[c], r.Data(c)[1]) << h.first << " column " << c;
    }
    // The same late flags with a body of real values only is too short: a failed read.
    TRawReader r(nullptr);
    // Two points of three complex variables need 12 doubles and the body has 6. No columns may
    // remain after the failure, although the header had been read by then.
    EXPECT_FALSE(r.Read(dir.Write("short.raw", "Title: t\n" + counts + vars + flags + "Binary:\n" +
                                                    wfmtest::Doubles({1, 10, 20, 2, 12, 22}))));
    EXPECT_EQ(0, r.ItemCount());
}

TEST(RawReader, HeaderLinesEndingInCarriageReturns)
{
    // The carriage return has to be dropped from names and flags alike, otherwise the column would
    // be called "v(a)\r". The body starts directly after the newline of the Binary line, so one
    // byte of misjudgement there would shift all the doubles.
    const std::string text =
        "Title: t\r\nFlags: real\r\nNo. Variables: 2\r\nNo. Points: 2\r\nVariables:\r\n"
        "\t0\ttime\ttime\r\n\t1\tv(a)\tvoltage\r\nBinary:\r\n" +
        wfmtest::Doubles({0, 1.5, 1e-9, -2.5});
    TempDir dir;
    TRawReader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("crlf.raw", text)));
    ASSERT_EQ(2, r.PointCount());
    EXPECT_EQ("time", r.XName());
    EXPECT_EQ(std::vector<std::string>{"v(a)"}, r.ColumnNames());
    EXPECT_EQ(1e-9, r.XData()[1]);
    EXPECT_EQ(-2.5, r.Data(0)[1]);
}

TEST(RawReader, DamagedFilesFailWithoutData)
{
    const std::string vars2 = "Variables:\n\t0\ttime\ttime\n\t1\tv(a)\tvoltage\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text breaks one rule of the format. The first promises 3 points of 2 variables, 6
    // doubles, but carries 5. The huge counts must fail in an orderly way rather than by trying to
    // store that much, and the complex one needs 8 doubles and has 4.
    const std::vector<Case> cases = {
        {"body shorter than its points",
         "Flags: real\nNo. Variables: 2\nNo. Points: 3\n" + vars2 + "Binary:\n" +
             wfmtest::Doubles({0, 1, 1, 2, 2})},
        {"huge point count",
         "Flags: real\nNo. Variables: 2\nNo. Points: 999999999999\n" + vars2 + "Binary:\n" +
             wfmtest::Doubles({0, 1})},
        {"huge variable count",
         "Flags: real\nNo. Variables: 2000000000\nNo. Points: 1\n" + vars2 + "Binary:\n" +
             wfmtest::Doubles({0, 1})},
        {"variable line without a name",
         "Flags: real\nNo. Variables: 2\nNo. Points: 1\nVariables:\n\t0\ttime\ttime\n1\n"
         "Binary:\n" + wfmtest::Doubles({0, 1})},
        {"variable list cut short",
         "Flags: real\nNo. Variables: 3\nNo. Points: 1\n" + vars2},
        {"no Binary line (text values)",
         "Flags: real\nNo. Variables: 2\nNo. Points: 1\n" + vars2 + "Values:\n 0\t0.0\n\t1.0\n"},
        {"variable list before its count",
         "Flags: real\n" + vars2 + "No. Variables: 2\nNo. Points: 1\nBinary:\n" +
             wfmtest::Doubles({0, 1})},
        {"complex body of real size",
         "Flags: complex\nNo. Variables: 2\nNo. Points: 2\n" + vars2 + "Binary:\n" +
             wfmtest::Doubles({0, 1, 2, 3})},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("d.raw", c.text);
        TRawReader r(nullptr);
        EXPECT_FALSE(r.Read(path)) << c.what;
        // A failed read leaves the reader empty: no points, no columns and a null axis, so a
        // caller cannot mistake part of a plot for data. The C function reports the same failure
        // as a null result.
        EXPECT_EQ(0, r.PointCount()) << c.what;
        EXPECT_EQ(0, r.ItemCount()) << c.what;
        EXPECT_EQ(nullptr, r.XData()) << c.what;
        EXPECT_EQ(nullptr, wfmRawOpen(path.c_str())) << c.what;
    }
    // an ASCII file (ngspice's own) is refused at its Values: line, saying why
    TRawReader ascii(nullptr);
    // The refusal names the path, the line and the reason, so the user can tell an unsupported
    // format from a damaged file.
    EXPECT_FALSE(ascii.Read(wfmtest::DataDir() + "ascii.raw"));
    EXPECT_EQ(ascii.Refusal(), wfmtest::DataDir() + "ascii.raw, line 11: Values: begins ASCII data, which this "
                                                    "reader does not read (it reads binary raw files)");
    EXPECT_FALSE(TRawReader(nullptr).Read(dir.File("missing.raw")));
    // an empty file holds nothing but is no error
    TRawReader empty(nullptr);
    EXPECT_TRUE(empty.Read(dir.Write("e.raw", "")));
    EXPECT_EQ(0, empty.PointCount());
}

// A Flags line after the variable list (a damaged header running into the next plot's) does not
// turn the laid-out real columns complex.
// A value that is not a finite number (a simulator's NaN) is refused naming the variable and the
// point, in a real and a complex plot, the axis too; it was read as data.
TEST(RawReader, ValuesThatAreNotFiniteAreRefusedByVariableAndPoint)
{
    const std::string vars3 = "Variables:\n\t0\ttime\ttime\n\t1\tv(a)\tvoltage\n\t2\tv(b)\tvoltage\n";
    const std::string real = "Flags: real\nNo. Variables: 3\nNo. Points: 2\n" + vars3 + "Binary:\n";
    const std::string complex = "Flags: complex\nNo. Variables: 3\nNo. Points: 2\n" + vars3 + "Binary:\n";
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* what;
        std::string text;
        const char* refusal;  // behind the path
    };
    // Points are counted from 1 in the message. In the first case the NaN is the fifth double;
    // with three per point it is the second value of the second point, so v(a) at point 2. In the
    // complex case the last double is the imaginary half, and the name gets the _IMAG ending.
    const std::vector<Case> cases = {
        {"NaN in a column", real + wfmtest::Doubles({0, 1, 2, 1, nan, 3}), ": the value of v(a) at point 2 is not a finite number (nan)"},
        {"an infinite axis", real + wfmtest::Doubles({0, 1, 2, -inf, 2, 3}), ": the value of time at point 2 is not a finite number (-inf)"},
        {"the last column", real + wfmtest::Doubles({0, 1, inf, 1, 2, 3}), ": the value of v(b) at point 1 is not a finite number (inf)"},
        {"an imaginary part", complex + wfmtest::Doubles({0, 0, 1, 2, 3, 4, 1, 0, 1, 2, 3, nan}),
         ": the value of v(b)_IMAG at point 2 is not a finite number (nan)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("n.raw", c.text);
        TRawReader r(nullptr);
        EXPECT_FALSE(r.Read(path));
        EXPECT_EQ(r.Refusal(), path + c.refusal);
        EXPECT_EQ(0, r.PointCount());
        EXPECT_EQ(nullptr, wfmRawOpen(path.c_str()));
    }
    // the largest and the smallest doubles are values
    TRawReader r(nullptr);
    // The limits of the double range must pass, down to 4.9e-324, the smallest positive value. A
    // test for zero or normal numbers in place of finite ones would fail here.
    ASSERT_TRUE(r.Read(dir.Write("e.raw", real + wfmtest::Doubles({0, 1.7e308, -1.7e308, 1, 4.9e-324, 0}))))
        << r.Refusal();
    EXPECT_EQ(r.Data(1)[0], -1.7e308);
}

TEST(RawReader, FlagsAfterTheVariableListLayOutComplexColumns)
{
    const std::string vars2 = "Variables:\n\t0\ttime\ttime\n\t1\tv(a)\tvoltage\n";
    TempDir dir;
    // One point of two complex variables is four doubles: 0.5 and 1.5 for the axis, whose second
    // half is dropped, then 2.5 and 3.5 as the two columns of v(a). The flags still apply to
    // variables that were listed before them.
    const std::string path = dir.Write(
        "f.raw", "No. Variables: 2\nNo. Points: 1\n" + vars2 + "Flags: complex\nBinary:\n" +
                     wfmtest::Doubles({0.5, 1.5, 2.5, 3.5}));
    TRawReader r(nullptr);
    ASSERT_TRUE(r.Read(path));
    EXPECT_TRUE(r.IsComplex());
    ASSERT_EQ(1, r.PointCount());
    ASSERT_EQ(2, r.ItemCount());
    EXPECT_EQ(0.5, r.XData()[0]);
    EXPECT_EQ(2.5, r.Data(0)[0]);
    EXPECT_EQ(3.5, r.Data(1)[0]);
}

TEST(RawReader, CountThatDoesNotReadIsThrownAndCaughtByTheSlot)
{
    TempDir dir;
    const std::string path =
        dir.Write("n.raw", "Flags: real\nNo. Variables: 99999999999999999999999\nBinary:\n");
    TRawReader r(nullptr);
    // The reader reports a count it cannot convert by throwing a std::string, not by returning
    // false, so direct callers need a handler. The C function turns it into a null result, because
    // an exception must not pass through to a C caller.
    EXPECT_THROW(r.Read(path), std::string);
    EXPECT_EQ(nullptr, wfmRawOpen(path.c_str()));
}

// The header's counts are whole decimal integers: anything else is refused naming the file, the
// line and the value, never read as a prefix ("1e3" as 1) or as no points at all.
TEST(RawReader, HeaderCountsReadWholeOrRefusedByLine)
{
    const std::string vars2 = "Variables:\n\t0\ttime\ttime\n\t1\tv(a)\tvoltage\n";
    const std::string body = wfmtest::Doubles({0, 1, 1, 2, 2, 3});
    struct Case {
        std::string vars, points;
        int read;            // points read; -1 refused (false), -2 thrown
        const char* refusal;  // behind the path
    };
    // Two kinds of failure are told apart. Text that does not convert to a whole integer throws,
    // as does a 20-digit number too large to convert. A number that converts but lies outside the
    // range, such as -1, 99999999999 or 0 variables, makes Read return false. Blanks and tabs
    // around the digits are accepted.
    const std::vector<Case> cases = {
        {"2", "3", 3, ""},
        {" 2 ", "\t3 ", 3, ""},
        {"2", "1e3", -2, ", line 3: No. Points \"1e3\" is not an integer from 0 to 2147483647"},
        {"2", "0x10", -2, ", line 3: No. Points \"0x10\" is not an integer from 0 to 2147483647 (text \"x10\" after \"0\")"},
        {"2", "nan", -2, ", line 3: No. Points \"nan\" is not an integer"},
        {"2", "", -2, ", line 3: No. Points \"\" is empty"},
        {"2", "3 4", -2, ", line 3: No. Points \"3 4\" is not an integer"},
        {"2", std::string("3\0", 2), -2, ", line 3: No. Points \"3\\x00\" is not an integer"},
        {"2", "-1", -1, ", line 3: No. Points \"-1\" is not an integer from 0 to 2147483647"},
        {"2", "99999999999", -1, ", line 3: No. Points \"99999999999\" is not an integer from 0 to 2147483647"},
        {"2", "99999999999999999999", -2, ", line 3: No. Points \"99999999999999999999\" is not an integer from 0"},
        {"2x", "3", -2, ", line 2: No. Variables \"2x\" is not an integer from 1 to 1048576"},
        {"2.0", "3", -2, ", line 2: No. Variables \"2.0\" is not an integer"},
        {"0", "3", -1, ", line 2: No. Variables \"0\" is not an integer from 1 to 1048576"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("h.raw", "Flags: real\nNo. Variables: " + c.vars +
                                                        "\nNo. Points: " + c.points + "\n" + vars2 +
                                                        "Binary:\n" + body);
        TRawReader r(nullptr);
        int read = 0;
        try {
            read = r.Read(path) ? r.PointCount() : -1;
        } catch (const std::string& text) {
            read = -2;
            // The thrown text is also kept in Refusal(), so both ways of failing can be looked up
            // in the same place.
            EXPECT_EQ(text, r.Refusal());
        }
        EXPECT_EQ(read, c.read) << gQuoteText(c.points);
        // The C function gives one answer for both kinds of failure: null for -1 and -2 alike.
        EXPECT_EQ(wfmRawOpen(path.c_str()) != nullptr, c.read >= 0) << gQuoteText(c.points);
        // Closes the shared file before the next case, which writes to the same path.
        wfmRawClose();
        if (c.read < 0) {
            EXPECT_EQ(r.Refusal().substr(0, path.size()), path);
            // Only the beginning of the message is compared, as long as the expected text is, so a
            // case may leave out the rest.
            EXPECT_EQ(r.Refusal().substr(path.size(), std::strlen(c.refusal)), c.refusal) << r.Refusal();
        } else {
            EXPECT_EQ(r.Refusal(), "");
        }
    }
    // A header that never declares its points (here behind a byte-order mark) is refused, not
    // read as a plot of none.
    const std::string path = dir.Write("b.raw", "No. Variables: 2\n\xEF\xBB\xBFNo. Points: 3\n" + vars2 +
                                                    "Binary:\n" + body);
    TRawReader r(nullptr);
    EXPECT_FALSE(r.Read(path));
    EXPECT_EQ(r.Refusal(), path + ", line 6: the plot header ends without No. Points:");
}

TEST(RawReader, ReusedOnAnotherPathStartsAfresh)
{
    TempDir dir;
    double x[2] = {0, 1}, y[2] = {4, 5};
    TWfmMemory mem(nullptr);
    mem.SetAxis(x, 2);
    mem.AddColumn(y, "v(z)");
    const std::string other = dir.File("o.raw");
    ASSERT_TRUE(TRawWriter().Write(&mem, other));
    TRawReader r(nullptr);
    // Leaves a second plot unread on purpose. Reading another path must forget that position, or
    // the next Read would continue at an offset belonging to the first file.
    ASSERT_TRUE(r.Read(wfmtest::DataDir() + "ac2.raw"));
    ASSERT_FALSE(r.IsLastPlot());
    ASSERT_TRUE(r.Read(other));
    ASSERT_EQ(2, r.PointCount());
    EXPECT_EQ(5.0, r.Data(0)[1]);
    EXPECT_TRUE(r.IsLastPlot());
}

TEST(RawApi, ColumnsByNamePrefix)
{
    double* arrays[16] = {};
    int n = -7;
    char* none[] = {const_cast<char*>("v(in)")};
    // Drops a file that may still be open from earlier, so the next call shows the answer without
    // one: -1.
    wfmRawClose();
    EXPECT_EQ(-1, wfmRawGetColumns(arrays, &n, 1, 1, none, 0));

    ASSERT_NE(nullptr, wfmRawOpen((wfmtest::DataDir() + "ac2.raw").c_str()));
    struct Case {
        std::vector<const char*> names;
        int withImag;
        int expected;
        std::vector<int> columns;  // reader columns behind arrays[1..]
    };
    // The result counts the filled arrays, the axis included: two names with their imaginary parts
    // give 1 + 2 * 2 = 5, without them 1 + 2 = 3. A name that matches nothing is passed over
    // without leaving a gap. The arrays follow the order of the names asked for, not that of the
    // file.
    const std::vector<Case> cases = {
        {{"v(in)", "v(out)"}, 1, 5, {0, 1, 2, 3}},
        {{"v(9)", "v(out)"}, 1, 3, {2, 3}},
        {{"v(out)", "v(in)"}, 0, 3, {2, 0}},
        {{"v(", "v("}, 0, 3, {0, 1}},  // each name takes the first column not yet used
    };
    // A separate reader on the same file supplies the expected values, so the comparison does not
    // depend on the open file behind the C functions.
    TRawReader probe(nullptr);
    ASSERT_TRUE(probe.Read(wfmtest::DataDir() + "ac2.raw"));
    for (const Case& c : cases) {
        std::vector<char*> names;
        for (const char* s : c.names)
            names.push_back(const_cast<char*>(s));
        ASSERT_EQ(c.expected, wfmRawGetColumns(arrays, &n, c.withImag, int(names.size()),
                                               names.data(), 0));
        EXPECT_EQ(21, n);
        EXPECT_DOUBLE_EQ(probe.XData()[3], arrays[0][3]);
        // arrays[0] holds the axis, so the column for entry i is found at i + 1.
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_DOUBLE_EQ(probe.Data(c.columns[i])[5], arrays[i + 1][5]);
    }
    char* both[] = {const_cast<char*>("v(in)"), const_cast<char*>("v(out)")};
    // A last argument of 1 moves on to the next plot before fetching, which has 7 points instead
    // of 21. The file has two plots, so asking once more gives -1.
    EXPECT_EQ(5, wfmRawGetColumns(arrays, &n, 1, 2, both, 1));
    EXPECT_EQ(7, n);
    EXPECT_EQ(-1, wfmRawGetColumns(arrays, &n, 1, 2, both, 1));
    wfmRawClose();
    // After closing there is no plot to fetch from, even with the last argument at 0.
    EXPECT_EQ(-1, wfmRawGetColumns(arrays, &n, 1, 2, both, 0));
}

TEST(RawApi, RealFileGetsNoImaginaryPartner)
{
    double* arrays[8] = {};
    int n = 0;
    char* names[] = {const_cast<char*>("v(in)"), const_cast<char*>("v(out)")};
    ASSERT_NE(nullptr, wfmRawOpen((wfmtest::DataDir() + "tran.raw").c_str()));
    // Imaginary parts are requested, but a real file has none, so the count is the axis plus two
    // columns. A caller therefore has to use the returned count rather than work it out from the
    // names.
    EXPECT_EQ(3, wfmRawGetColumns(arrays, &n, 1, 2, names, 0));
    EXPECT_EQ(68, n);
    wfmRawClose();
    EXPECT_EQ(nullptr, wfmRawOpen("/nonexistent/x.raw"));
    // The failed open leaves nothing to fetch from, and data of the file closed before it must not
    // reappear.
    EXPECT_EQ(-1, wfmRawGetColumns(arrays, &n, 0, 2, names, 0));
}
