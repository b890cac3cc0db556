// Touchstone files: option lines, port orders, multi-line points, comments, noise blocks,
// version-2 keywords, damaged files, the writer's exact text, the C-callable functions, and real
// files read in place and compared with scikit-rf's reading of them.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/net/TSpMemory.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TTSWriter.h"
#include "wfm/wfm.h"

using namespace ORV;
using wfmtest::TempDir;

namespace {

// Used by MA to turn degrees into radians. It is about 3e-15 below the true value, which shifts a
// result far less than the 1e-12 that ExpectC allows.
const double PI_ = 3.14159265358979;

// Builds the expected value of a magnitude and angle pair, the angle in degrees. MA(2, 180) gives
// -2 with an imaginary part of rounding size instead of exact zero, so results are compared
// through ExpectC and not with ==.
TCplx MA(double m, double deg)
{
    return TCplx(m * std::cos(deg * PI_ / 180), m * std::sin(deg * PI_ / 180));
}

// Decibels here are amplitude decibels, hence the division by 20 and not 10. DB(-6, 90) has
// magnitude 10^-0.3, about 0.501, and so is about 0 + 0.501i.
TCplx DB(double db, double deg)
{
    return MA(std::pow(10.0, db / 20), deg);
}

// Compares real and imaginary parts separately. The checks are non-fatal, so one wrong entry does
// not hide the others of the same file; what must therefore name the entry.
void ExpectC(TCplx expected, TCplx got, const std::string& what)
{
    // The tolerance grows with the magnitude of the expected value but does not go below 1e-12: an
    // expected 41 allows 4.1e-11, while an expected 0 still allows 1e-12.
    const double tol = 1e-12 * std::max(1.0, std::abs(expected));
    EXPECT_NEAR(expected.real(), got.real(), tol) << what;
    EXPECT_NEAR(expected.imag(), got.imag(), tol) << what;
}

// One matrix element to check, with zero-based indices in the order of Items(): point, row i,
// column j. N21 of the first point is {0, 1, 0, ...}.
struct Entry {
    int point, i, j;
    TCplx value;
};

}  // namespace

// Writes each case to disk, reads it and checks the shape before the values. Expected values are
// in the reader's own terms, frequencies in Hz and entries as real and imaginary parts, whatever
// unit and format the file uses.
TEST(TouchstoneReader, ReadsFilesOfEachLayout)
{
    // One input file and what must come out of it. The entries are a sample of the matrix, picked
    // where a wrong port order or a swapped row and column would show.
    struct Case {
        const char* what;
        // Part of the input, not a label: an .sNp extension states the port count, while .ts
        // leaves it to the data or to a version 2 keyword.
        std::string name;
        std::string text;
        int ports;
        std::vector<double> freqs;
        int matrixType;
        // Compared with the first port's impedance; the one case with differing impedances is
        // looked at again after the loop.
        double refZ;
        std::vector<Entry> entries;
    };
    // In a version 1 two-port the second pair is N21, so "0.1 80" is expected at row 1, column 0.
    // With three ports or more the pairs run row by row: 14 is at [0][3] and 41 at [3][0]. A .ts
    // line of 9 tokens is a frequency and 4 pairs, a 2x2 matrix; 7 tokens leave 3 pairs, taken as
    // the first column of a three-port. Order 12_21 puts the second pair at [0][1], and in the
    // lower triangle the 5 read for [2][1] must also appear at [1][2].
    const std::vector<Case> cases = {
        {"two-port order N11 N21 N12 N22", "x.s2p",
         "# GHz S MA R 50\n1 0.9 -10 0.1 80 0.2 70 0.8 -20\n", 2, {1e9}, TSpReader::MTX_S, 50,
         {{0, 0, 0, MA(0.9, -10)}, {0, 1, 0, MA(0.1, 80)}, {0, 0, 1, MA(0.2, 70)},
          {0, 1, 1, MA(0.8, -20)}}},
        {"option letters in any case", "x.s2p",
         "# ghz s ma r 50\n1 0.9 -10 0.1 80 0.2 70 0.8 -20\n", 2, {1e9}, TSpReader::MTX_S, 50,
         {{0, 1, 0, MA(0.1, 80)}, {0, 0, 1, MA(0.2, 70)}}},
        {"decibels, MHz, R 75", "x.s1p", "# MHz S DB R 75\n100 -6 90\n200 0 0\n", 1, {1e8, 2e8},
         TSpReader::MTX_S, 75, {{0, 0, 0, DB(-6, 90)}, {1, 0, 0, TCplx(1, 0)}}},
        {"no R field keeps unit and format", "x.s1p", "# GHZ S MA\n2 0.5 45\n", 1, {2e9},
         TSpReader::MTX_S, 50, {{0, 0, 0, MA(0.5, 45)}}},
        {"fields in any order", "x.s1p", "#  R 75 ri Y khz\n3 0.5 0.25\n", 1, {3e3},
         TSpReader::MTX_Y, 75, {{0, 0, 0, TCplx(0.5, 0.25)}}},
        {"no option line: GHz S MA R 50", "x.s1p", "! nothing\n1.5 2 180\n", 1, {1.5e9},
         TSpReader::MTX_S, 50, {{0, 0, 0, MA(2, 180)}}},
        {"later option lines are ignored", "x.s1p", "# Hz S RI\n# GHz Z DB R 5\n7 1 2\n", 1, {7},
         TSpReader::MTX_S, 50, {{0, 0, 0, TCplx(1, 2)}}},
        {".ts of 9 tokens is a two-port", "model.ts",
         "# Hz S RI R 50\n1 1 2 3 4 5 6 7 8\n2 1 1 1 1 1 1 1 1\n", 2, {1, 2}, TSpReader::MTX_S, 50,
         {{0, 0, 0, TCplx(1, 2)}, {0, 1, 0, TCplx(3, 4)}, {0, 0, 1, TCplx(5, 6)}}},
        {".ts of 7 tokens is three rows of one column", "model.ts",
         "# Hz S RI R 50\n1 1 2 3 4 5 6\n", 3, {1}, TSpReader::MTX_S, 50,
         {{0, 0, 0, TCplx(1, 2)}, {0, 1, 0, TCplx(3, 4)}, {0, 2, 0, TCplx(5, 6)}}},
        {"four-port rows on their own lines", "x.s4p",
         "# Hz S RI R 50\n"
         "1 11 0 12 0 13 0 14 0\n 21 0 22 0 23 0 24 0\n 31 0 32 0 33 0 34 0\n 41 0 42 0 43 0 44 0\n"
         "2 11 1 12 1 13 1 14 1\n 21 1 22 1 23 1 24 1\n 31 1 32 1 33 1 34 1\n 41 1 42 1 43 1 44 1\n",
         4, {1, 2}, TSpReader::MTX_S, 50,
         {{0, 0, 3, TCplx(14, 0)}, {0, 3, 0, TCplx(41, 0)}, {1, 2, 1, TCplx(32, 1)}}},
        {"comment lines between points and trailing comments", "x.s3p",
         "! head\n# Hz S RI R 50\n"
         "1 1 0 2 0 3 0 ! row 1\n 4 0 5 0 6 0\n 7 0 8 0 9 0\n! Gamma ! 0 1 0 1\n"
         "2 1 1 2 1 3 1\n! between rows\n 4 1 5 1 6 1\n 7 1 8 1 9 1\n",
         3, {1, 2}, TSpReader::MTX_S, 50,
         {{0, 0, 2, TCplx(3, 0)}, {0, 2, 1, TCplx(8, 0)}, {1, 1, 2, TCplx(6, 1)}}},
        {"noise block after two-port data", "x.s2p",
         "# GHz S RI R 50\n1 1 0 2 0 3 0 4 0\n2 5 0 6 0 7 0 8 0\n! noise\n1 0.5 0.1 30 0.2\n"
         "2 0.6 0.1 40 0.2\n",
         2, {1e9, 2e9}, TSpReader::MTX_S, 50,
         {{1, 0, 0, TCplx(5, 0)}, {1, 1, 0, TCplx(6, 0)}, {1, 0, 1, TCplx(7, 0)}}},
        {"version 2 keywords", "v2.s2p",
         "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
         "[Number of Frequencies] 2\n[Reference] 50\n 75\n[Network Data]\n"
         "1 1 0 2 0 3 0 4 0\n2 5 0 6 0 7 0 8 0\n[Noise Data]\n1 0.5 0.1 30 0.2\n[End]\n",
         2, {1, 2}, TSpReader::MTX_S, 50,
         {{0, 0, 1, TCplx(2, 0)}, {0, 1, 0, TCplx(3, 0)}, {1, 1, 1, TCplx(8, 0)}}},
        {"version 2 lower triangle", "v2.ts",
         "[Version] 2.0\n# Hz Z RI R 10\n[Number of Ports] 3\n[Matrix Format] Lower\n"
         "[Network Data]\n5 1 0\n 2 0 3 0\n 4 0 5 0 6 0\n[End]\n",
         3, {5}, TSpReader::MTX_Z, 10,
         {{0, 0, 0, TCplx(1, 0)}, {0, 1, 0, TCplx(2, 0)}, {0, 0, 1, TCplx(2, 0)},
          {0, 2, 1, TCplx(5, 0)}, {0, 1, 2, TCplx(5, 0)}, {0, 2, 2, TCplx(6, 0)}}},
    };
    // One directory serves every case. Cases that share a name such as x.s2p overwrite each other,
    // but v2.s2p is written once and so is still there for the check after the loop. Another case
    // with that name would change what that check reads.
    TempDir dir;
    for (const Case& c : cases) {
        // A new reader for each case, so nothing from an earlier file can make a later one pass.
        TTSReader r(nullptr);
        // Fatal, like the two size checks below, because the later lines index XData() and Items()
        // with the expected sizes. A failure ends the whole test, so the cases after it do not
        // run.
        ASSERT_TRUE(r.Read(dir.Write(c.name, c.text))) << c.what;
        ASSERT_EQ(c.ports, r.PortCount()) << c.what;
        ASSERT_EQ(int(c.freqs.size()), r.PointCount()) << c.what;
        EXPECT_EQ(c.matrixType, r.MatrixType()) << c.what;
        // Files in MA and DB are expected to report RI as well, since their values are converted
        // while reading.
        EXPECT_EQ(TSpReader::FMT_RI, r.DataFormat()) << c.what;
        EXPECT_EQ(c.refZ, r.RefImpedances()[0]) << c.what;
        for (std::size_t k = 0; k < c.freqs.size(); ++k)
            EXPECT_DOUBLE_EQ(c.freqs[k], r.XData()[k]) << c.what;
        // The message carries the case and the three indices, for example "decibels, MHz, R 75
        // [0][0][0]", which is enough to find the failing element.
        for (const Entry& e : c.entries)
            ExpectC(e.value, r.Items()[std::size_t(e.point)][e.i][e.j],
                    std::string(c.what) + " [" + std::to_string(e.point) + "][" +
                        std::to_string(e.i) + "][" + std::to_string(e.j) + "]");
        // The reader offers a single column, named after the matrix type of the option line.
        EXPECT_EQ(std::vector<std::string>{TSpReader::MatrixTypeName(c.matrixType)},
                  r.ColumnNames());
    }
    // version 2 reference impedances are per port
    TTSReader v2(nullptr);
    // Reads the file left by the "version 2 keywords" case. Its [Reference] holds 50 on the
    // keyword's line and 75 on the next, so the second port proves that the continuation line is
    // read.
    ASSERT_TRUE(v2.Read(dir.File("v2.s2p")));
    EXPECT_EQ(75.0, v2.RefImpedances()[1]);
}

// The name comes from a comment line: the colon is optional, letter case does not matter and the
// last such line wins. A line with nothing after the colon counts as no name and gives NOT_SET,
// the same as a file without the line.
TEST(TouchstoneReader, ModelNameComment)
{
    struct Case {
        // Placed in front of a minimal one-port file, so these comments stand before the option
        // line.
        std::string comments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"! Model name: alpha\n", "alpha"},
        {"! Model name beta\n", "beta"},
        {"! MODEL NAME:gamma\n", "gamma"},
        {"! Model name: one\n! Model name: two\n", "two"},
        {"! Model name: \n", "NOT_SET"},
        {"", "NOT_SET"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TTSReader r(nullptr);
        ASSERT_TRUE(r.Read(dir.Write("m.s1p", c.comments + "# Hz S RI\n1 0 0\n")));
        EXPECT_EQ(c.expected, r.ModelName()) << c.comments;
    }
}

// Structural damage is reported by a false return and not by an exception. A reader that failed
// must also show no points and no items, even where complete points came before the damage.
TEST(TouchstoneReader, DamagedFilesFail)
{
    struct Case {
        const char* what;
        std::string name;
        std::string text;
    };
    // Most cases turn on counting values. A four-port point needs 1 + 32 values, but the first
    // point of the early-ending file has 9 + 8 + 8 = 25 before the next frequency line. A two-port
    // line needs 9, so 7 and 13 both fail. Five values look like a noise line, yet noise must
    // start below the last network frequency; here 2 follows 1, so the line is a broken point and
    // not the start of a noise block.
    const std::vector<Case> cases = {
        {"port count 0 in the name", "x.s0p", "# Hz S RI\n1 0 0\n"},
        {"absurd port count in the name", "x.s99999p", "# Hz S RI\n1 0 0\n"},
        {"four-port point that ends early", "x.s4p",
         "# Hz S RI\n1 1 0 1 0 1 0 1 0\n 1 0 1 0 1 0 1 0\n 1 0 1 0 1 0 1 0\n"
         "2 1 0 1 0 1 0 1 0\n 1 0 1 0 1 0 1 0\n 1 0 1 0 1 0 1 0\n 1 0 1 0 1 0 1 0\n"},
        {"last point ends early", "x.s3p",
         "# Hz S RI\n1 1 0 1 0 1 0\n 1 0 1 0 1 0\n 1 0 1 0 1 0\n2 1 0 1 0 1 0\n 1 0 1 0 1 0\n"},
        {"two-port line too short", "x.s2p", "# Hz S RI\n1 1 0 1 0 1 0\n"},
        {"short two-port line that is no noise block", "x.s2p",
         "# Hz S RI\n1 1 0 1 0 1 0 1 0\n2 1 0 1 0 1\n3 1 0 1 0 1 0 1 0\n"},
        {"five values above the last frequency", "x.s2p",
         "# Hz S RI\n1 1 0 1 0 1 0 1 0\n2 1 0 1 0\n"},
        {"values left over", "x.s1p", "# Hz S RI\n1 1 0 5\n2 1 0 7\n"},
        {"lines of different lengths without a port count", "x.ts",
         "# Hz S RI\n1 1 0 1 0 1 0 1 0\n2 1 0\n"},
        {"no data", "x.s2p", "! only comments\n# Hz S RI\n"},
        {"empty file", "x.s2p", ""},
        {"frequency count disagrees", "x.s1p",
         "[Version] 2.0\n# Hz S RI\n[Number of Ports] 1\n[Number of Frequencies] 3\n"
         "[Network Data]\n1 0 0\n2 0 0\n[End]\n"},
        {"three-port data in a two-port name", "x.s2p", "# Hz S RI\n1 1 0 1 0 1 0 1 0 1 0 1 0\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TTSReader r(nullptr);
        const std::string path = dir.Write(c.name, c.text);
        EXPECT_FALSE(r.Read(path)) << c.what;
        // Guards against partly read data: in the "last point ends early" case the first point is
        // complete, yet it must not remain visible.
        EXPECT_EQ(0, r.PointCount()) << c.what;
        EXPECT_EQ(0, r.ItemCount()) << c.what;
    }
    // A file that cannot be opened also gives false, so callers need no separate handling for it.
    EXPECT_FALSE(TTSReader(nullptr).Read(dir.File("missing.s2p")));
}

// Text that is no number is thrown as a std::string, in the data as well as after R on the option
// line, where a complex impedance counts as such text. Callers of Read therefore have to handle
// both a false return and this exception type.
TEST(TouchstoneReader, NumberThatDoesNotReadIsThrown)
{
    TempDir dir;
    TTSReader r(nullptr);
    EXPECT_THROW(r.Read(dir.Write("x.s1p", "# Hz S RI\n1 0.5 abc\n")), std::string);
    EXPECT_THROW(r.Read(dir.Write("y.s1p", "# Hz S RI R (50+5j)\n1 0.5 0\n")), std::string);
}

// Values that are not wholly finite numbers (NaN and infinity in every spelling, "1.#QNAN" that
// once read as 1.0, a number with text after it) and headers that contradict themselves are
// refused by name, with the file and line: values by a thrown text, headers by false.
TEST(TouchstoneReader, RefusalsNameTheFileLineAndCause)
{
    // A file and the one refusal it must cause. Line numbers in the expected texts count from 1
    // and include comment lines.
    struct Case {
        const char* what;
        std::string name;
        std::string text;
        // True for values that do not read as finite numbers, which leave Read as an exception;
        // false for contradictions and broken structure, which make it return false.
        bool thrown;
        std::string refusal;  // after the path
    };
    const std::string v2 = "[Version] 2.0\n# Hz S RI R 50\n";
    // The 18 zeros of one three-port point, without the frequency, then [End]. It starts with a
    // space so that a case can put the frequency directly in front: "1" + three gives "1 0 0 ...".
    const std::string three = " 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n[End]\n";
    // Some limits with their numbers: 1e300 GHz would be 1e309 Hz and 10000 dB would be a factor
    // of 1e500, both beyond a double's maximum of about 1.8e308, although the text itself reads as
    // a number. The 10000 dB pair is the third of a version 1 two-port and is named S12 for that
    // reason. In the file without [End] the expected line is 5, the last line with content, not
    // the blank one after it. A point that ends early is reported at the last line it does have.
    const std::vector<Case> cases = {
        {"NaN frequency", "x.s1p", "# Hz S RI\n1 0.5 0\nnan 0.5 0\n", true,
         ", line 3: value \"nan\" is not a finite number"},
        {"NaN in a value", "x.s1p", "# Hz S RI\n1 NaN 0\n", true, ", line 2: value \"NaN\" is not a finite number"},
        {"1.#QNAN", "x.s1p", "! from an old tool\n# Hz S RI\n1 1.#QNAN 0\n", true,
         ", line 3: value \"1.#QNAN\" is not a number (text \"#QNAN\" after \"1.\")"},
        {"-nan(ind)", "x.s1p", "# Hz S RI\n1 0 -nan(ind)\n", true, ", line 2: value \"-nan(ind)\" is not a number"},
        {"infinity", "x.s1p", "# Hz S RI\n1 inf 0\n", true, ", line 2: value \"inf\" is not a finite number"},
        {"overflow", "x.s1p", "# Hz S RI\n1 1e999 0\n", true, ", line 2: value \"1e999\" is too large for a double"},
        {"text after a number", "x.s1p", "# Hz S RI\n1 0.5abc 0\n", true,
         ", line 2: value \"0.5abc\" is not a number (text \"abc\" after \"0.5\")"},
        {"NaN reference on the option line", "x.s1p", "# Hz S RI R nan\n1 0 0\n", true,
         ", line 1: reference impedance \"nan\" is not a finite number"},
        {"NaN in [Reference]", "x.s2p", v2 + "[Number of Ports] 2\n[Reference] 50 NaN\n[Network Data]\n1 0 0 0 0 0 0 0 0\n[End]\n",
         true, ", line 4: [Reference] impedance \"NaN\" is not a finite number"},
        {"contradictory port counts", "x.s3p", v2 + "[Number of Ports] 3\n[Number of Ports] 2\n[Network Data]\n1" + three,
         false, ", line 4: [Number of Ports] 2 contradicts the port count 3 of line 3"},
        {"two references for three ports", "x.s3p",
         v2 + "[Number of Ports] 3\n[Reference] 50 75\n[Network Data]\n1" + three, false,
         ", line 4: [Reference] gives 2 impedances for 3 ports"},
        {"four references for three ports", "x.s3p",
         v2 + "[Number of Ports] 3\n[Reference] 50 75\n 50 75\n[Network Data]\n1" + three, false,
         ", line 4: [Reference] gives 4 impedances for 3 ports"},
        {"a second [Reference]", "x.s3p",
         v2 + "[Number of Ports] 3\n[Reference] 50 75 50\n[Reference] 50 75 50\n[Network Data]\n1" + three, false,
         ", line 5: [Reference] given again (first on line 4)"},
        {"a point that ends early", "x.s3p", "# Hz S RI\n1 1 0 1 0 1 0\n 1 0 1 0 1 0\n", false,
         ", line 3: the point of frequency 1 Hz ends before its 9 entries"},
        // the option line: every word known, each kind once, R with its value
        {"unit THz", "x.s1p", "# THz S RI\n1 0 0\n", false,
         ", line 1: option line word \"THz\" is no frequency unit (Hz, kHz, MHz, GHz), parameter (S, Y, Z, "
         "H, G, T, A), format (DB, MA, RI) or R"},
        {"R without a value", "x.s1p", "# GHz S RI R\n1 0 0\n", false,
         ", line 1: option line R without a reference impedance"},
        // values that read but leave the doubles once the unit or the format applies
        {"a frequency beyond the doubles in Hz", "x.s1p", "# GHz S RI\n1 0 0\n1e300 0 0\n", false,
         ", line 3: frequency 1e+300 GHz is too large for a double in Hz"},
        {"10000 dB (the third pair of a two-port, N12)", "x.s2p", "# Hz S DB\n1 0 0 0 0\n 10000 90 0 0\n", false,
         ", line 3: S12 at 1 Hz (10000 90 in DB) is too large for a double"},
        {"R followed by a word", "x.s1p", "# GHz R MA\n1 0 0\n", true,
         ", line 1: reference impedance \"MA\" is not a number"},
        {"two units", "x.s1p", "# GHz MHz S RI\n1 0 0\n", false,
         ", line 1: option line gives the frequency unit twice (GHz, MHz)"},
        {"count with text", "x.s2p", "[Version] 2.0\n# Hz S RI\n[Number of Ports] 2x\n[Network Data]\n1 0 0 0 0 0 0 0 0\n[End]\n",
         false, ", line 3: [Number of Ports] \"2x\" is not an integer from 1 to 1024 (text \"x\" after \"2\")"},
        // keywords of version 2: known values, in order, once each, and the [End]
        {"[Matrix Format] Diagonal", "x.s3p", v2 + "[Number of Ports] 3\n[Matrix Format] Diagonal\n[Network Data]\n1" + three,
         false, ", line 4: [Matrix Format] \"Diagonal\" is not Full, Lower or Upper"},
        {"[Version] 3.0", "x.s1p", "[Version] 3.0\n# Hz S RI\n[Number of Ports] 1\n[Network Data]\n1 0 0\n[End]\n",
         false, ", line 1: [Version] \"3.0\": this reader knows versions 2.0 and 2.1 (a file without [Version] is version 1)"},
        {"no [End]", "x.s1p", v2 + "[Number of Ports] 1\n[Network Data]\n1 0 0\n\n", false,
         ", line 5: the file ends without [End], which ends a version 2 file"},
        {"[Number of Frequencies] and the data disagree", "x.s1p",
         v2 + "[Number of Ports] 1\n[Number of Frequencies] 2\n[Network Data]\n1 0 0\n[End]\n", false,
         ", line 4: [Number of Frequencies] 2 but the data hold 1 point"},
        {"a two-port without [Two-Port Data Order]", "x.s2p",
         v2 + "[Number of Ports] 2\n[Network Data]\n1 1 0 0 0 0 0 1 0\n[End]\n", false,
         ", line 4: [Network Data] of a two-port comes without [Two-Port Data Order] (12_21 or 21_12), which a "
         "version 2 two-port file gives before its data"},
        {"[Two-Port Data Order] twice", "x.s2p",
         v2 + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Two-Port Data Order] 21_12\n[Network Data]\n"
              "1 1 0 0 0 0 0 1 0\n[End]\n",
         false, ", line 5: [Two-Port Data Order] given again (first on line 4)"},
        // a keyword that would change what the data mean is not passed over
        {"[Mixed-Mode Order]", "x.s2p",
         v2 + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Mixed-Mode Order] D1,2 C1,2\n[Network Data]\n"
              "1 1 0 0 0 0 0 1 0\n[End]\n",
         false, ", line 5: [Mixed-Mode Order] gives mixed-mode data, which this reader does not read (it reads "
                "single-ended data)"},
        {"an unknown keyword", "x.s1p", v2 + "[Number of Ports] 1\n[Port Names] a\n[Network Data]\n1 0 0\n[End]\n",
         false, ", line 4: [Port Names] is no keyword of Touchstone versions 1 to 2.1"},
        {"[Network Data] before [Number of Ports]", "x.s1p", v2 + "[Network Data]\n[Number of Ports] 1\n1 0 0\n[End]\n", false,
         ", line 3: [Network Data] comes before [Number of Ports], which a version 2 file gives first"},
        {"two [Network Data] blocks", "x.s1p", v2 + "[Number of Ports] 1\n[Network Data]\n1 0 0\n[Network Data]\n2 0 0\n[End]\n",
         false, ", line 6: [Network Data] given again (first on line 4)"},
        {"a repeated [Number of Frequencies]", "x.s1p",
         v2 + "[Number of Ports] 1\n[Number of Frequencies] 2\n[Number of Frequencies] 1\n[Network Data]\n1 0 0\n[End]\n",
         false, ", line 5: [Number of Frequencies] given again (first on line 4)"},
        {"[Noise Data] of a 1-port", "x.s1p", v2 + "[Number of Ports] 1\n[Network Data]\n1 0 0\n[Noise Data]\n1 2 0.5 10 0.3\n[End]\n",
         false, ", line 6: [Noise Data] in a file of 1 port: noise data are for 2-ports only"},
        // frequencies go up; noise data, only of a two-port, start lower with 5 values a line
        {"a 2-port's frequency going down", "x.s2p",
         "# Hz S RI\n0 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n1 1 0 0 0 0 0 1 0\n3 1 0 0 0 0 0 1 0\n", false,
         ", line 4: frequency 1 Hz after 2 Hz: network data go up in frequency (noise data, which start again "
         "lower, have 5 values a line; this line has 9)"},
        {"version 2 going down", "x.s1p", v2 + "[Number of Ports] 1\n[Network Data]\n2 0 0\n1 0 0\n[End]\n", false,
         ", line 6: frequency 1 Hz after 2 Hz: network data go up in frequency"},
        {"a negative frequency", "x.s1p", "# Hz S RI\n-1 0 0\n", false, ", line 2: frequency -1 Hz is negative"},
        {"a noise line of 4 values", "x.s2p",
         "# Hz S RI\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n1 2 0.5 10 0.3\n2 2 0.5 10\n", false,
         ", line 5: a noise data line has 5 values, this one 4"},
        {"noise frequencies going down", "x.s2p",
         "# Hz S RI\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n1 2 0.5 10 0.3\n0.5 2 0.5 10 0.3\n", false,
         ", line 5: noise frequency 0.5 Hz after 1 Hz: noise data go up in frequency"},
        {"NaN in noise data", "x.s2p", "# Hz S RI\n1 1 0 0 0 0 0 1 0\n2 1 0 0 0 0 0 1 0\n1 nan 0.5 10 0.3\n", true,
         ", line 4: noise value \"nan\" is not a finite number"},
        {"noise lines of a 1-port", "x.s1p", "# Hz S RI\n1 0 0\n2 0 0\n1 2 0.5 10 0.3\n", false,
         ", line 2: a line of 3 values starts no frequency point (a point's first line has 5)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Adds the case name to every failure inside this iteration, so the checks below need no
        // message of their own.
        SCOPED_TRACE(c.what);
        TTSReader r(nullptr);
        const std::string path = dir.Write(c.name, c.text);
        // Starts as true so that an unexpected exception, which leaves it untouched, also fails
        // the EXPECT_FALSE further down instead of passing as a refusal.
        bool read = true;
        std::string thrown;
        // Catches the one type that Read is expected to throw. An exception of another type is not
        // caught here and fails the test.
        try {
            read = r.Read(path);
        } catch (const std::string& text) {
            thrown = text;
        }
        // The way of refusing is part of what is tested: a false return where an exception is due,
        // or the reverse, fails even if the text is right.
        EXPECT_EQ(!thrown.empty(), c.thrown) << thrown;
        if (c.thrown)
            EXPECT_EQ(thrown, path + c.refusal);
        else
            EXPECT_FALSE(read);
        // The same text has to be available afterwards for both ways of refusing, since a false
        // return carries no text itself.
        EXPECT_EQ(r.Refusal(), path + c.refusal);
        EXPECT_EQ(0, r.PointCount());
        EXPECT_EQ(0, r.PortCount());
        // The C function refuses the file too, its outputs cleared.
        char* model = nullptr;
        // Seeded with -1 so that the zeros checked below can come only from the function itself.
        int ports = -1, count = -1;
        double *refz = nullptr, *fr = nullptr;
        double**** copy = nullptr;
        // For the cases where Read throws, this also shows that the exception does not cross the C
        // interface but turns into a null result.
        EXPECT_EQ(nullptr, wfmTsOpen(path.c_str(), &model, &ports, &refz, &count, &fr, &copy));
        EXPECT_EQ(0, ports);
        EXPECT_EQ(0, count);
    }
    // What the checks leave alone: a repeated port count that agrees, references over two lines,
    // a tiny value that underflows to zero.
    TTSReader r(nullptr);
    // A value too small for a double becomes 0, unlike 1e999, which is refused. The references 50,
    // then 75 and 25 on the next line, add up to one per port, so the last port must have 25. The
    // same reader goes on to read the files below, so each successful read has to replace the
    // previous result.
    ASSERT_TRUE(r.Read(dir.Write("ok.s3p", v2 + "[Number of Ports] 3\n[Number of Ports] 3\n[Reference] 50\n 75 25\n"
                                               "[Network Data]\n1e-400" + three)))
        << r.Refusal();
    // After a success the text is empty, so a refusal text cannot be mistaken for the state of a
    // good file.
    EXPECT_EQ(r.Refusal(), "");
    EXPECT_EQ(r.RefImpedances()[2], 25.0);
    EXPECT_EQ(r.XData()[0], 0.0);
    // A two-port's noise data (frequency falling, then rising, 5 values a line) end its points.
    ASSERT_TRUE(r.Read(dir.Write("n.s2p", "# MHz S RI R 75\n1 1 0 0 0 0 0 1 0\n2 0.5 0 0 0 0 0 1 0\n"
                                         "1 2 0.5 10 0.3\n2 2.1 0.5 10 0.3\n")))
        << r.Refusal();
    // The lines at 1 and 2 MHz with 5 values are noise: the first of them falls back from 2 MHz to
    // 1 MHz. They must add no points, which leaves the two network points.
    ASSERT_EQ(r.PointCount(), 2);
    EXPECT_EQ(r.XData()[1], 2e6);
    EXPECT_EQ(r.RefImpedances()[0], 75.0);
    // a frequency given twice is kept (real files have them)
    ASSERT_TRUE(r.Read(dir.Write("twice.s1p", "# Hz S RI\n1 0 0\n1 0.5 0\n2 0 0\n"))) << r.Refusal();
    // Frequencies may repeat but not fall: 1, 1, 2 is accepted with both points at 1 Hz kept.
    EXPECT_EQ(r.PointCount(), 3);
    ASSERT_TRUE(r.Read(dir.Write("v.s1p", "[Version] 2.1\n# khz z ma\n[Number of Ports] 1\n[Matrix Format] upper\n"
                                         "[Network Data]\n1 2 0\n[End]\n")))
        << r.Refusal();
    // The option words and the keyword value "upper" are in lower case, and 1 kHz must still come
    // out as 1000 Hz.
    EXPECT_EQ(r.XData()[0], 1e3);
}

// Compares the written text character by character, then writes a real file and reads it back,
// which ties the port order of TTSWriter to that of TTSReader.
TEST(TouchstoneWriter, ExactText)
{
    const double f[2] = {1e9, 2.5e9};
    struct Case {
        int n;
        // One impedance per port; empty means none is set, in which case the option line must have
        // no R field.
        std::vector<double> z;
        std::string expected;
    };
    // The digits of a value name its place: 2.1e+01 is row 2, column 1. The two-port text
    // therefore shows 11, 21, 12, 22, and the three-port text goes row by row with a whole point
    // on one line. Unequal impedances do not fit the single R field, so they are listed in a
    // comment line and R carries the first.
    const std::vector<Case> cases = {
        {2, {50, 50},
         "! Date: STAMP\n! Model name: M\n! Number of frequency samples: 2\n! port a\n"
         "# Hz S RI R 50\n"
         "1.000000e+09\t1.100000e+01\t1.100000e+00\t2.100000e+01\t2.100000e+00\t1.200000e+01\t"
         "1.200000e+00\t2.200000e+01\t2.200000e+00\n"
         "2.500000e+09\t1.100000e+01\t-1.100000e+00\t2.100000e+01\t-2.100000e+00\t1.200000e+01\t"
         "-1.200000e+00\t2.200000e+01\t-2.200000e+00\n\n"},
        {1, {},
         "! Date: STAMP\n! Model name: M\n! Number of frequency samples: 2\n! port a\n"
         "# Hz S RI\n1.000000e+09\t1.000000e+00\t1.000000e-01\n"
         "2.500000e+09\t1.000000e+00\t-1.000000e-01\n\n"},
        {3, {50, 75, 50},
         "! Date: STAMP\n! Model name: M\n! Number of frequency samples: 2\n! port a\n"
         "! Reference impedances: 50 75 50\n# Hz S RI R 50\n"
         "1.000000e+09\t1.100000e+01\t1.100000e+00\t1.200000e+01\t1.200000e+00\t1.300000e+01\t"
         "1.300000e+00\t2.100000e+01\t2.100000e+00\t2.200000e+01\t2.200000e+00\t2.300000e+01\t"
         "2.300000e+00\t3.100000e+01\t3.100000e+00\t3.200000e+01\t3.200000e+00\t3.300000e+01\t"
         "3.300000e+00\n"},
    };
    for (const Case& c : cases) {
        std::vector<TCplxMatrix> ms;
        for (int k = 0; k < 2; ++k) {
            // Each matrix is allocated here and has to be freed by this test once Fill has taken
            // the values.
            TCplxMatrix m = wfmNewCMatrix(nullptr, c.n, c.n);
            for (int i = 0; i < c.n; ++i)
                for (int j = 0; j < c.n; ++j) {
                    // Row and column numbers count from 1 and form the value: i = 1, j = 0 gives
                    // 21. A one-port has a single entry and uses 1.
                    const double v = c.n == 1 ? 1 : 10 * (i + 1) + (j + 1);
                    // The imaginary part is a tenth of the real part and changes sign at the
                    // second point, so 21 becomes 21 + 2.1i and then 21 - 2.1i. Mixed-up points
                    // would show in the sign.
                    m[i][j] = TCplx(v, (k ? -0.1 : 0.1) * v);
                }
            ms.push_back(m);
        }
        TSpMemory sp(nullptr);
        sp.SetPortCount(c.n);
        sp.SetModelName("M");
        sp.SetComments({"port a"});
        sp.SetDataFormat(TSpReader::FMT_MA);  // always written as real/imaginary pairs
        if (!c.z.empty())
            sp.SetRefImpedances(c.z.data(), c.n);
        // The matrices are freed directly afterwards, while Text, Write and Items() below still
        // use the values. This works only as long as sp keeps its own copy.
        sp.Fill(f, ms, 0);
        for (TCplxMatrix m : ms)
            wfmFreeCMatrix(nullptr, m);
        // The fixed stamp replaces the current date, which keeps the first line the same from run
        // to run.
        const std::string text = TTSWriter::Text(sp, "STAMP");
        // The three-port case lists the text up to the end of its first point, so only that much
        // is compared.
        if (c.n == 3)
            EXPECT_EQ(c.expected, text.substr(0, c.expected.size()));
        else
            EXPECT_EQ(c.expected, text);
        // written files carry a real stamp and read back the same
        TempDir dir;
        // The extension has to match the port count, because the reader takes the count from it: n
        // = 3 gives w.s3p.
        const std::string path = dir.File("w.s" + std::to_string(c.n) + "p");
        ASSERT_TRUE(TTSWriter().Write(&sp, path));
        const std::string file = wfmtest::ReadFile(path);
        // Cuts both texts at the first line break. That leaves out the date line, the one place
        // where the two may differ.
        EXPECT_EQ(text.substr(text.find('\n')), file.substr(file.find('\n')));
        TTSReader back(nullptr);
        ASSERT_TRUE(back.Read(path));
        EXPECT_EQ("M", back.ModelName());
        // Uses the second point, whose negative imaginary parts differ from the first. ExpectC
        // allows for the rounding of values such as 0.1 * 21 to the digits written.
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                ExpectC(sp.Items()[1][i][j], back.Items()[1][i][j], "round trip");
        // Without an R field the reader falls back to 50. With unequal impedances the first one is
        // checked, as that is the value the R field holds.
        EXPECT_EQ(c.z.empty() ? 50.0 : c.z[0], back.RefImpedances()[0]);
    }
}

// Each failure has to come back as false: no source, a file that cannot be created, and a file
// that opens but cannot take the data.
TEST(TouchstoneWriter, Failures)
{
    TTSWriter w;
    EXPECT_FALSE(w.Write(nullptr, "/tmp/x.s1p"));
    TSpMemory sp(nullptr);
    sp.SetPortCount(1);
    const double f[1] = {1};
    TCplxMatrix m = wfmNewCMatrix(nullptr, 1, 1);
    // Gives sp one valid point, so that the failures below come from the target path and not from
    // the source.
    sp.Fill(f, {m}, 0);
    wfmFreeCMatrix(nullptr, m);
    EXPECT_FALSE(w.Write(&sp, "/nonexistent-dir/x.s1p"));
    // On Linux, opening /dev/full succeeds and writing to it fails for lack of space. Output is
    // usually buffered, so the error may show up only at a flush or close, and the writer has to
    // check that late. The access test leaves the check out where the device does not exist.
    if (access("/dev/full", W_OK) == 0)
        EXPECT_FALSE(w.Write(&sp, "/dev/full"));
}

// Takes one set of data through wfmTsWrite, the text on disk, wfmTsOpen and wfmTsClose, then
// checks how repeated opens and failed opens treat the earlier file and the outputs.
TEST(TouchstoneApi, WriteOpenClose)
{
    const int n = 2, F = 3;
    // Builds the nested pointers the C functions take, so that mats[k][i][j][0] is a real and [1]
    // an imaginary part. The numbers are in pairs; cells, rows and mats hold addresses into the
    // level below. The vectors get their full size here, because growing one later would leave the
    // level above pointing at freed memory.
    std::vector<double> pairs(F * n * n * 2);
    std::vector<double*> cells(F * n * n);
    std::vector<double**> rows(F * n);
    std::vector<double***> mats(F);
    for (int k = 0; k < F; ++k) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Point, row and column flattened, times 2 for the pair. For k = 1, i = 0, j = 1
                // the offset is ((1 * 2 + 0) * 2 + 1) * 2 = 10, holding 0.25 and -1.25, which the
                // text below shows as the third pair of the second point.
                double* v = &pairs[((k * n + i) * n + j) * 2];
                // Multiples of 1/8 and 1/4 of this size are exact in binary and fit the six
                // decimals written, so the values read back can be compared with EXPECT_EQ.
                v[0] = 0.125 * (k + 1) + i;        // exactly representable in the text
                v[1] = -0.5 * (j + 1) - 0.25 * k;
                cells[(k * n + i) * n + j] = v;
            }
            rows[k * n + i] = &cells[(k * n + i) * n];
        }
        mats[k] = &rows[k * n];
    }
    double freqs[F] = {1e6, 2e6, 3e6};
    double z[n] = {75, 75};
    // The function takes char** and string literals are const, hence the casts.
    char* names[n] = {const_cast<char*>("P1"), const_cast<char*>("P2")};
    TempDir dir;
    const std::string path = dir.File("SPMDL.s2p");
    ASSERT_EQ(1, wfmTsWrite(path.c_str(), F, n, names, "SPMDL", z, freqs, mats.data()));
    const std::string text = wfmtest::ReadFile(path);
    // The date line varies, so only its start is checked, up to the century of the year; the rest
    // of the file is compared from the second line on.
    ASSERT_EQ(0u, text.find("! Date: 20"));
    EXPECT_EQ("! Model name: SPMDL\n! Number of frequency samples: 3\n! P1\n! P2\n# Hz S RI R 75\n"
              "1.000000e+06\t1.250000e-01\t-5.000000e-01\t1.125000e+00\t-5.000000e-01\t"
              "1.250000e-01\t-1.000000e+00\t1.125000e+00\t-1.000000e+00\n"
              "2.000000e+06\t2.500000e-01\t-7.500000e-01\t1.250000e+00\t-7.500000e-01\t"
              "2.500000e-01\t-1.250000e+00\t1.250000e+00\t-1.250000e+00\n"
              "3.000000e+06\t3.750000e-01\t-1.000000e+00\t1.375000e+00\t-1.000000e+00\t"
              "3.750000e-01\t-1.500000e+00\t1.375000e+00\t-1.500000e+00\n\n",
              text.substr(text.find('\n') + 1));
    EXPECT_EQ(0, wfmTsWrite("/nonexistent-dir/x.s2p", F, n, names, "SPMDL", z, freqs, mats.data()));
    // Zero ports are refused. The path is that of the good file, which is opened next, so the
    // refused call must leave that file as it was.
    EXPECT_EQ(0, wfmTsWrite(path.c_str(), F, 0, names, "SPMDL", z, freqs, mats.data()));

    char* model = nullptr;
    int ports = -1, count = -1;
    double* refz = nullptr;
    double* fr = nullptr;
    double**** copy = nullptr;
    // Fatal, because the outputs are dereferenced below. The test frees none of model, refz and fr
    // itself; it reads them before the close and ends the use of the file through wfmTsClose.
    ASSERT_NE(nullptr, wfmTsOpen(path.c_str(), &model, &ports, &refz, &count, &fr, &copy));
    EXPECT_STREQ("SPMDL", model);
    ASSERT_EQ(2, ports);
    ASSERT_EQ(3, count);
    EXPECT_EQ(75.0, refz[1]);
    for (int k = 0; k < F; ++k) {
        EXPECT_EQ(freqs[k], fr[k]);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                EXPECT_EQ(mats[k][i][j][0], copy[k][i][j][0]) << k << i << j;
                EXPECT_EQ(mats[k][i][j][1], copy[k][i][j][1]) << k << i << j;
            }
    }
    // Takes the address of the pointer so that it can be set to null, which makes a second close
    // of the same variable harmless.
    wfmTsClose(&copy);
    EXPECT_EQ(nullptr, copy);
    wfmTsClose(&copy);  // nothing open: nothing happens
    wfmTsClose(nullptr);

    // Opening again without a close closes the last file, its copy too (leak-checked under the
    // sanitizers), also when the second open fails.
    for (const std::string& second : {path, dir.File("missing.s2p")}) {
        ASSERT_NE(nullptr, wfmTsOpen(path.c_str(), &model, &ports, &refz, &count, &fr, &copy));
        double**** again = nullptr;
        // A non-null result is expected exactly when the second path is the existing file.
        EXPECT_EQ(second == path,
                  wfmTsOpen(second.c_str(), &model, &ports, &refz, &count, &fr, &again) != nullptr);
        if (second == path)
            EXPECT_EQ(mats[2][1][0][1], again[2][1][0][1]);
        // The first file's copy went with it: closing it clears the pointer, the open file stays.
        wfmTsClose(&copy);
        EXPECT_EQ(nullptr, copy);
        if (second == path)
            EXPECT_EQ(mats[0][0][1][0], again[0][0][1][0]);
        // In the failing round again is null, and closing it must simply leave it null.
        wfmTsClose(&again);
        EXPECT_EQ(nullptr, again);
    }

    // failures clear every output
    const std::string bad = dir.Write("bad.s2p", "# Hz S RI\n1 0 0 x 0 0 0 0 0\n");
    for (const std::string& p : {dir.File("missing.s2p"), bad, dir.Write("e.s2p", "")}) {
        // Address 1 is a marker that is not dereferenced. Starting from null would let a function
        // that forgets an output pass; the 9 does the same for the counts.
        model = reinterpret_cast<char*>(1);
        ports = count = 9;
        refz = fr = reinterpret_cast<double*>(1);
        copy = reinterpret_cast<double****>(1);
        EXPECT_EQ(nullptr, wfmTsOpen(p.c_str(), &model, &ports, &refz, &count, &fr, &copy)) << p;
        EXPECT_EQ(nullptr, model);
        EXPECT_EQ(0, ports);
        EXPECT_EQ(0, count);
        EXPECT_EQ(nullptr, refz);
        EXPECT_EQ(nullptr, fr);
        EXPECT_EQ(nullptr, copy);
    }
}

namespace {

// The expected reading of one installed file: its size, its first and last frequency in Hz, the
// first port's reference impedance and a few matrix entries.
struct SkrfRef {
    const char* file;
    int ports;
    int points;
    double f0, fLast, z0;
    // Each tuple is point, row, column, real part, imaginary part, with indices counted from 0 as
    // in Items().
    std::vector<std::tuple<int, int, int, double, double>> entries;
};

// scikit-rf 0.15.4's reading of its own files (tests/wfm/ts/make_skrf_refs.py).
const std::vector<SkrfRef> kSkrfRefs = {
    {"tests/ntwk_noise.s2p", 2, 12, 1000000000, 2000000000, 50, {
        {0, 1, 0, 10, 0},
        {0, 0, 1, 0, 0},
        {11, 1, 0, 10, 0},
    }},
    {"tests/hfss_threeport_DB.s3p", 3, 451, 2900000000, 7500000000, 50, {
        {0, 0, 0, 0.12773835173517101, -0.2109849331527959},
        {3, 2, 1, 0.20093672194141304, -0.57282324117666183},
        {450, 1, 2, 0.28231123800053604, 0.052992486932742451},
    }},
    {"tests/cst_example_6ports_V2.s6p", 6, 1001, 0, 60000000, 15.063000000000001, {
        {1, 0, 0, -0.99997973142306784, 0.0040665571493557432},
        {500, 1, 0, -0.055201210681000312, 0.0033056617131546596},
        {500, 0, 1, 0, 0},
    }},
    {"tests/hfss_threeport_MA.s3p", 3, 451, 2900000000, 7500000000, 50, {
        {0, 0, 1, 0.47588053402043051, 0.5847331255131839},
        {450, 2, 2, -0.9108231641791853, 0.065278148595320884},
    }},
    {"tests/RS_ZNB8.s4p", 4, 1001, 40000000, 60000000, 50, {
        {0, 1, 0, -0.00073470549334549542, 0.0052048321814762814},
        {500, 0, 1, -0.0061031541045190952, -0.017072985291596739},
        {500, 1, 0, -0.0060539381407274618, -0.016903392253782051},
        {1000, 3, 2, 5.2772310070260441e-06, 7.1215734241261239e-07},
    }},
    {"tests/Agilent_E5071B.s4p", 4, 205, 500000000, 4500000000, 75, {
        {0, 0, 1, -0.0016523538965977544, -0.0016723969585188674},
        {204, 2, 3, 0.0031234661242497187, 0.0070167941184870125},
    }},
    {"io/tests/HFSS_2019R2/test_multiport.s8p", 8, 5, 900000000, 1100000000, 50, {
        {0, 0, 7, -3.30746846662184e-10, -4.0504806709292407e-26},
        {4, 6, 1, 5.5673638345524297e-08, 0},
    }},
    {"data/tee.s3p", 3, 201, 330000000000, 500000000000, 50, {
        {0, 0, 1, 0.66666666666700003, 0},
        {200, 2, 0, 0.66666666666700003, 0},
    }},
    {"tests/ntwk_arbitrary_frequency.s2p", 2, 4, 1, 20, 50, {
        {0, 1, 0, 0.92674656200000005, -0.17008942799999999},
        {3, 0, 1, 0.90966664799999997, -0.21788359099999999},
    }},
};

// Where the distribution's Python 3 package puts the library. File names are appended directly, so
// the slash at the end is needed.
const char* const kSkrfRoot = "/usr/lib/python3/dist-packages/skrf/";

}  // namespace

// Checks the reader against an independent implementation on files from real tools, with up to
// eight ports and more than a thousand points.
TEST(TouchstoneReader, RealFilesAgreeWithScikitRf)
{
    for (const SkrfRef& ref : kSkrfRefs) {
        const std::string path = std::string(kSkrfRoot) + ref.file;
        // The skip leaves the whole test, not just this file: the first path that cannot be read
        // ends the loop, and the files after it are not compared.
        if (access(path.c_str(), R_OK) != 0)
            GTEST_SKIP() << "python3-scikit-rf is not installed (" << path << " missing)";
        TTSReader r(nullptr);
        ASSERT_TRUE(r.Read(path)) << ref.file;
        ASSERT_EQ(ref.ports, r.PortCount()) << ref.file;
        ASSERT_EQ(ref.points, r.PointCount()) << ref.file;
        // Relative to the frequency but at least 1e-6 Hz, because one file starts at 0 Hz, where a
        // purely relative tolerance would be zero. The last frequencies are positive and need no
        // such floor.
        EXPECT_NEAR(ref.f0, r.XData()[0], 1e-6 * std::max(1.0, ref.f0)) << ref.file;
        EXPECT_NEAR(ref.fLast, r.XData()[ref.points - 1], 1e-6 * ref.fLast) << ref.file;
        EXPECT_NEAR(ref.z0, r.RefImpedances()[0], 1e-12 * ref.z0) << ref.file;
        for (const auto& e : ref.entries) {
            const TCplx got = r.Items()[std::size_t(std::get<0>(e))][std::get<1>(e)][std::get<2>(e)];
            const TCplx want(std::get<3>(e), std::get<4>(e));
            // The floor is 1e-3 here instead of the 1 in ExpectC, which gives a smallest tolerance
            // of 1e-15. Entries go down to about 3e-10, and an allowance of 1e-12 would hide
            // errors in their third digit.
            const double tol = 1e-12 * std::max(1e-3, std::abs(want));
            EXPECT_NEAR(want.real(), got.real(), tol) << ref.file << " " << std::get<0>(e);
            EXPECT_NEAR(want.imag(), got.imag(), tol) << ref.file << " " << std::get<0>(e);
        }
    }
}
