// W-element table models: the field solver's layout, value lines, frequency merging, damaged
// tables and the C-callable functions.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/wfm.h"

using namespace ORV;

namespace {

// Feeds table model texts to the reader and checks the frequencies, matrices and refusal texts
// that come back. SolverTable turns a list of points into a full set of cards, with Block writing
// each matrix; the other tests put short sub-model cards behind a small head card. The parsing
// tests take a fresh TTabReader for each text, while the C function test reads its results through
// output pointers between open and close. Refusals are checked by the return value or exception,
// by the text and by the outputs being left empty.
struct Point {
    double f;
    double r[3], l[3], g[3], c[3];  // lower triangles of n = 2
};

// Writes the lower triangle row by row, one value and then two: {1, 0.1, 1.5} gives a line with 1
// and a line with 0.1 and 1.5. Nine significant digits are enough for the short decimals in
// kPoints to read back as the same doubles, so the tests can compare them exactly.
std::string Block(const double* v)
{
    char buf[128];
    std::string s;
    std::snprintf(buf, sizeof buf, "+  %16.8le \n", v[0]);
    s += buf;
    std::snprintf(buf, sizeof buf, "+  %16.8le  %16.8le \n", v[1], v[2]);
    s += buf;
    return s;
}

// A table model in the field solver's layout (two or more points).
std::string SolverTable(const std::string& name, const std::vector<Point>& p)
{
    // Point 0 goes into the DC block, so this index is also the number of DATA points: two points
    // give DATA=1.
    const std::size_t last = p.size() - 1;
    char buf[128];
    std::string s = std::string(54, '*') + "\n*\n* T-LINE MODEL BY Orvane's Quandor VER.2016.01\n"
                    "*\n* GENERATED on 15-12-2026 03:04:05\n*\n" + std::string(54, '*') + "\n\n\n";
    s += ".MODEL " + name + " W MODELTYPE=TABLE N=2\n";
    s += "+ LMODEL=ORVL_" + name + " CMODEL=ORVC_" + name + " \n";
    s += "+ RMODEL=ORVR_" + name + " GMODEL=ORVG_" + name + "\n";
    // Writes one sub-model card with its DC, optional INFINITY and DATA parts. The number picks
    // the matrix in the order L, C, R, G, which is not the order of the sets read back (R, L, G,
    // C).
    auto table = [&](const char* prefix, double const Point::*unused, int which, bool infinity) {
        (void)unused;
        auto values = [&](const Point& q) -> const double* {
            return which == 0 ? q.l : which == 1 ? q.c : which == 2 ? q.r : q.g;
        };
        s += std::string("\n.MODEL ") + prefix + name + " SP N=2 VALTYPE=REAL\n";
        s += "+ SPACING=POI MATRIX=SYMMETRIC INTERPOLATION=LINEAR EXTRAPOLATION=STEP\n";
        s += "+ DC= \n" + Block(values(p[0]));
        if (infinity)
            s += "+ INFINITY= \n" + Block(values(p[last]));
        std::snprintf(buf, sizeof buf, "+ DATA=%d\n", int(last));
        s += buf;
        // Starts behind the DC point. The frequency of point 0 is therefore never written, and the
        // reader has to report 0 for it whatever f holds.
        for (std::size_t k = 1; k <= last; ++k) {
            std::snprintf(buf, sizeof buf, "+ %le \n", p[k].f);
            s += buf;
            s += Block(values(p[k]));
        }
    };
    table("ORVL_", nullptr, 0, true);
    table("ORVC_", nullptr, 1, true);
    table("ORVR_", nullptr, 2, false);
    table("ORVG_", nullptr, 3, false);
    return s + "\n";
}

// The first point serves as DC, so its f of 1.0 does not reach the text; the second is the single
// DATA point and also supplies the infinity blocks of L and C. The entries differ within each
// matrix except for G at DC, so a swapped row, column or matrix shows.
const std::vector<Point> kPoints = {
    {1.0, {1, 0.1, 1.5}, {4e-7, 1e-7, 4.5e-7}, {0, 0, 0}, {1e-10, -2e-11, 1.1e-10}},
    {1e9, {30, 3, 31}, {3e-7, 0.8e-7, 3.2e-7}, {0.1, -0.01, 0.11}, {1.2e-10, -2.5e-11, 1.3e-10}},
};

}  // namespace

TEST(TabReader, FieldSolverLayout)
{
    const std::string text = SolverTable("chan", kPoints);
    wfmtest::TempDir dir;
    const std::string path = dir.Write("chan.tab", text);
    // The same text goes in once as a file and once directly, and both ways must give the same
    // model.
    for (bool isFile : {true, false}) {
        TTabReader r(nullptr);
        ASSERT_TRUE(r.Parse(isFile ? path : text, isFile));
        EXPECT_EQ("chan", r.ModelName());
        ASSERT_EQ(2, r.LineCount());
        // Three points come from two: DC at 0, the DATA point at 1e9 and the INFINITY block, which
        // is placed at 1e11.
        ASSERT_EQ(3, r.PointCount());
        EXPECT_EQ(0.0, r.XData()[0]);
        EXPECT_EQ(1e9, r.XData()[1]);
        EXPECT_EQ(1e11, r.XData()[2]);
        // A set is indexed by matrix (0 R, 1 L, 2 G, 3 C), then row, then column.
        const TRlgcSet dc = r.Items()[0], hi = r.Items()[1], inf = r.Items()[2];
        EXPECT_EQ(1.0, dc[0][0][0]);
        EXPECT_EQ(0.1, dc[0][1][0]);
        // The text holds only the lower triangle, so entry [0][1] has to be mirrored from [1][0].
        EXPECT_EQ(0.1, dc[0][0][1]);
        EXPECT_EQ(-2e-11, dc[3][0][1]);
        EXPECT_EQ(31.0, hi[0][1][1]);
        EXPECT_EQ(-0.01, hi[2][0][1]);
        EXPECT_EQ(0.8e-7, inf[1][0][1]);  // L and C at infinity: the last point's matrices
        EXPECT_EQ(1.3e-10, inf[3][1][1]);
        EXPECT_EQ(0.0, inf[0][0][0]);  // R and G have no infinity block
        EXPECT_EQ(0.0, inf[2][1][1]);
        for (const TRlgcSet s : r.Items())
            for (int m = 0; m < 4; ++m)
                EXPECT_EQ(s[m][0][1], s[m][1][0]);
    }
}

TEST(TabReader, ValueLinesAndFrequencyOrder)
{
    // The head names four sub-models, but a case need not supply them all. A matrix without a
    // table stays zero at the points the other tables bring in.
    const std::string head = ".MODEL m W MODELTYPE=TABLE N=2\n+ RMODEL=r LMODEL=l\n+ GMODEL=g CMODEL=c\n";
    struct Case {
        const char* what;
        std::string tables;
        std::vector<double> freqs;
        int point, matrix, i, j;
        double value;
    };
    // Each case lists the expected frequencies and one entry to probe. With the lower triangle 1 2
    // 3, [1][0] is 2 and [1][1] is 3. In the case with a smaller frequency, R first makes a set at
    // 5e8, then L adds 1e8 before it, so the L values 7 8 9 must land in point 1 and [1][1] there
    // is 9.
    const std::vector<Case> cases = {
        {"DC values on the keyword line", ".MODEL r SP N=2\n+ DC= 1.0 2.0 3.0\n", {0}, 0, 0, 1, 0, 2.0},
        {"DC value right behind the '='", ".MODEL r SP N=2\n+ DC=1.0 2.0 3.0\n", {0}, 0, 0, 1, 1, 3.0},
        {"same frequency in two tables is one set",
         ".MODEL r SP N=2\n+ DATA=1\n+ 5e8 1 2 3\n.MODEL l SP N=2\n+ DATA=1\n+ 5e8 4 5 6\n",
         {5e8}, 0, 1, 0, 1, 5.0},
        {"smaller frequency goes in front",
         ".MODEL r SP N=2\n+ DATA=1\n+ 5e8 1 2 3\n.MODEL l SP N=2\n+ DATA=2\n+ 1e8 4 5 6\n"
         "+ 5e8 7 8 9\n",
         {1e8, 5e8}, 1, 1, 1, 1, 9.0},
        {"values over several lines",
         ".MODEL c SP N=2\n+ INFINITY=\n+ 1\n+ 2 3\n", {1e11}, 0, 3, 1, 0, 2.0},
        {"sub-model name in another case is not read",
         ".MODEL R SP N=2\n+ DATA=1\n+ 5e8 1 2 3\n.MODEL l SP N=2\n+ DATA=1\n+ 7e8 4 5 6\n",
         {7e8}, 0, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        TTabReader r(nullptr);
        ASSERT_TRUE(r.Parse(head + c.tables, false)) << c.what;
        // Has to stop the test on a mismatch, since the loop below indexes XData by the expected
        // count.
        ASSERT_EQ(c.freqs.size(), std::size_t(r.PointCount())) << c.what;
        for (std::size_t k = 0; k < c.freqs.size(); ++k)
            EXPECT_EQ(c.freqs[k], r.XData()[k]) << c.what;
        EXPECT_EQ(c.value, r.Items()[std::size_t(c.point)][c.matrix][c.i][c.j]) << c.what;
    }
}

// A table that does not hold what it declares is refused naming its line and cause; a value that
// does not read is thrown as it stands, the refusal naming it.
TEST(TabReader, DamagedTablesAreRefusedByLine)
{
    const std::string head = ".MODEL m W MODELTYPE=TABLE N=2\n+ RMODEL=r LMODEL=l\n+ GMODEL=g CMODEL=c\n";
    struct Case {
        const char* what;
        std::string text;
        bool thrown;
        std::string refusal;  // after "the table model's text"
    };
    const std::vector<Case> cases = {
        {"N 0", ".MODEL m W N=0\n", false, ", line 1: N \"0\" is not an integer from 1 to 4096"},
        {"N 1e0", ".MODEL m W N=1e0\n", false, ", line 1: N \"1e0\" is not an integer from 1 to 4096"},
        {"DATA of 2e9 points", head + ".MODEL r SP N=2\n+ DATA=2000000000\n+ 5e8 1 2 3\n", false,
         ", line 5: DATA \"2000000000\" is not an integer from 0 to 10000000"},
        // values run short at the next keyword or card, not read from it (N=1000 once read
        // "INFINITY=" as a value)
        {"DC values short of N", head + ".MODEL l SP N=2\n+ DC=\n+ 1 2\n+ INFINITY=\n+ 1 2 3\n", false,
         ", line 5: the L table ends after 3 of its 4 values (1 point of 3 matrix values for N=2)"},
        {"DATA short before the next card", head + ".MODEL r SP N=2\n+ DATA=2\n+ 5e8 1 2 3\n+ 6e8 1\n.MODEL l SP N=2\n",
         false, ", line 6: the R table ends after 6 of its 8 values (2 points of 3 matrix values for N=2)"},
        {"a negative frequency", head + ".MODEL r SP N=2\n+ DATA=1\n+ -5e8 1 2 3\n", false,
         ", line 6: frequency -5e+08 Hz is negative"},
        {"frequencies going down", head + ".MODEL r SP N=2\n+ DATA=2\n+ 5e8 1 2 3\n\n+ 1e8 4 5 6\n", false,
         ", line 8: frequency 1e+08 Hz after 5e+08 Hz: a table's frequencies go up"},
        {"no model card", "* nothing\n", false, ": no .MODEL card"},
        {"no line count", ".MODEL m W MODELTYPE=TABLE\n+ RMODEL=r\n", false, ": the model m gives no line count N"},
        {"no values", head, false, ": the model m holds no table values"},
        {"NaN", head + ".MODEL r SP N=2\n+ DATA=1\n+ 5e8 1 nan 3\n", true, ", line 6: value \"nan\" is not a finite number"},
        {"text after a value", head + ".MODEL r SP N=2\n+ DATA=1\n+ 5e8 1 2pF 3\n", true,
         ", line 6: value \"2pF\" is not a number (text \"pF\" after \"2\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTabReader r(nullptr);
        // Tells the two kinds of failure apart: Parse either returns false or throws a string, and
        // each case states which one it expects.
        bool thrown = false;
        try {
            EXPECT_FALSE(r.Parse(c.text, false));
        } catch (const std::string&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.thrown);
        // Checked after a throw as well, so the reader must have stored its refusal before the
        // exception leaves Parse.
        EXPECT_EQ(r.Refusal(), "the table model's text" + c.refusal);
        // Points read before the damage must not remain: the case with DATA short has one complete
        // row ahead of the fault.
        EXPECT_EQ(r.PointCount(), 0);
    }
    // a file is named by its path
    wfmtest::TempDir dir;
    const std::string path = dir.Write("t.tab", ".MODEL m W N=0\n");
    TTabReader r(nullptr);
    EXPECT_FALSE(r.Read(path));
    EXPECT_EQ(r.Refusal(), path + ", line 1: N \"0\" is not an integer from 1 to 4096");
}

TEST(TabApi, OpenCloseAndFailures)
{
    char* name = nullptr;
    // Neither start value can be a valid result, so the checks below pass only if the call writes
    // both.
    int n = -1, count = -1;
    double* freqs = nullptr;
    double**** sets = nullptr;
    const std::string text = SolverTable("bus", kPoints);
    ASSERT_NE(nullptr, wfmTabOpen(text.c_str(), &name, &n, &count, &freqs, &sets, 0));
    EXPECT_STREQ("bus", name);
    EXPECT_EQ(2, n);
    ASSERT_EQ(3, count);
    EXPECT_EQ(1e9, freqs[1]);
    // Indexed by point, matrix, row and column: the L matrix at 1e9, entry [1][1].
    EXPECT_EQ(3.2e-7, sets[1][1][1][1]);
    // The results are read before this call and not after it.
    wfmTabClose();

    const std::string head = ".MODEL m W MODELTYPE=TABLE N=2\n+ RMODEL=r\n";
    struct Case {
        const char* what;
        std::string text;
        int isFile;
    };
    wfmtest::TempDir dir;
    // Some of these texts, such as the value "3dB", make Parse throw. Through the C function they
    // must come back as a null return, as an exception leaving the call would fail the test.
    const std::vector<Case> cases = {
        {"no model", "* just a comment\n+ DC= 1 2 3\n", 0},
        {"missing file", dir.File("missing.tab"), 1},
        {"DATA count larger than its values", head + ".MODEL r SP N=2\n+ DATA=3\n+ 1 1 2 3\n+ 2 1 2 3\n", 0},
        {"no order", ".MODEL m W MODELTYPE=TABLE\n+ RMODEL=r\n.MODEL r SP\n+ DC= 1 2 3\n", 0},
        {"comment inside the values", head + ".MODEL r SP N=2\n+ DATA=2\n+ 1 1 2 3\n* note\n+ 2 1 2 3\n", 0},
        {"a model without points", head, 0},
        {"absurd order", ".MODEL m W N=100000000\n", 0},
        // counts are whole integers, not the digits they begin with
        {"DATA count 2e0", head + ".MODEL r SP N=2\n+ DATA=2e0\n+ 1 1 2 3\n+ 2 1 2 3\n", 0},
        {"DATA count 2x", head + ".MODEL r SP N=2\n+ DATA=2x\n+ 1 1 2 3\n+ 2 1 2 3\n", 0},
        {"negative DATA count", head + ".MODEL r SP N=2\n+ DATA=-1\n+ 1 1 2 3\n", 0},
        {"order 2x", ".MODEL m W MODELTYPE=TABLE N=2x\n+ RMODEL=r\n.MODEL r SP N=2\n+ DATA=1\n+ 1 1 2 3\n", 0},
        {"a value with text", head + ".MODEL r SP N=2\n+ DATA=1\n+ 1 1 2 3dB\n", 0},
    };
    for (const Case& c : cases) {
        // Every output starts with a value that is not empty, so the checks prove that a failed
        // open resets them all. The pointers with address 1 are only compared and must not be
        // followed.
        name = reinterpret_cast<char*>(1);
        n = count = 7;
        freqs = reinterpret_cast<double*>(1);
        sets = reinterpret_cast<double****>(1);
        EXPECT_EQ(nullptr, wfmTabOpen(c.text.c_str(), &name, &n, &count, &freqs, &sets, c.isFile))
            << c.what;
        EXPECT_EQ(nullptr, name) << c.what;
        EXPECT_EQ(0, n) << c.what;
        EXPECT_EQ(0, count) << c.what;
        EXPECT_EQ(nullptr, freqs) << c.what;
        EXPECT_EQ(nullptr, sets) << c.what;
    }
    // The last open failed, so this close also checks that closing is accepted when no open has
    // succeeded since the previous close.
    wfmTabClose();
}

TEST(TabReader, Dump)
{
    TTabReader r(nullptr);
    // Only R has a table, so the dump must still print L, G and C, each as 0, at the one frequency
    // 0 that the DC value brings.
    ASSERT_TRUE(r.Parse(".MODEL m W N=1\n+ RMODEL=r\n.MODEL r SP N=1\n+ DC= 2.5\n", false));
    wfmtest::TempDir dir;
    r.Dump(dir.File("d.txt"));
    // The whole file is compared as text, so a change to a label, tab or line end in the dump
    // shows here.
    EXPECT_EQ("======================================\nMdlName = m\nNumLine = 1\nFreq. = 0\n"
              "[R]:\n\t2.5\n[L]:\n\t0\n[G]:\n\t0\n[C]:\n\t0\n",
              wfmtest::ReadFile(dir.File("d.txt")));
}
