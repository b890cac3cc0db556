// The FFE tap optimiser against an independent least-squares solve.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>

#include "common/LinTestUtil.h"
#include "stages/ffeopt/TFFEOpt.h"
#include "stages/ffeopt/TapSolver.h"

namespace ORV {
namespace {

using lintest::TModelFixture;
using lintest::TTempDir;

// One sample per bit time (1e-10 s) on a 0.1 baseline: cursors 0.05, 0.25, 0.9, 0.4.
const char* kPulse =
    "time,pulse\n"
    "0,0.1\n1e-10,0.1\n2e-10,0.15\n3e-10,0.35\n4e-10,1.0\n5e-10,0.5\n"
    "6e-10,0.25\n7e-10,0.12\n8e-10,0.1\n9e-10,0.1\n1e-9,0.1\n1.1e-9,0.1\n";

// numpy.linalg.lstsq of the same H and y (frozen; make_ffeopt_reference.py).
struct TReference {
    // A filter has npre taps before the main one and npos after it, so taps holds npre + 1 + npos
    // values: {1, 2} gives four and {2, 4} gives seven.
    int npre, npos;
    // Earliest tap first, so the main tap stands at index npre, for example 1.42293897410874 at
    // index 1 for {1, 2}.
    std::vector<double> taps;
};
const std::vector<TReference> kReference = {
    {1, 2, {-0.345520416797464, 1.42293897410874, -0.672179728390674, 0.243682748602522}},
    {0, 3, {1.16584826632408, -0.576948968705161, 0.276559871954039, -0.101356413871276}},
    {2, 4, {0.0269423986065408, -0.376842696328423, 1.46281314819901, -0.74148889951967,
            0.370957095697683, -0.175195327042592, 0.0634977845624907}},
};

// Builds the parameter items for one FFEOPT stage. The counts go in as plain integers, negative
// ones too, so the range tests can use the same helper. An empty file name leaves AMI_FFEO_FILE
// out altogether instead of setting it to an empty string.
std::string Items(const std::string& chan, int npre, int npos, const std::string& file)
{
    std::string s = "(MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN \"" + chan + "\")(AMI_FFEO_NPRE " +
                    std::to_string(npre) + ")(AMI_FFEO_NPOS " + std::to_string(npos) + ")";
    if (!file.empty())
        s += "(AMI_FFEO_FILE \"" + file + "\")";
    return s;
}

TEST(FfeOpt, LeastSquaresTaps)
{
    TTempDir dir;
    const std::string chan = dir.File("Pulse.csv");
    orvtest::WriteFile(chan, kPulse);
    for (const TReference& ref : kReference) {
        // Labels a failure with both counts in one number: 12, 3 and 24 for the three references.
        SCOPED_TRACE(ref.npre * 10 + ref.npos);
        // A sample interval of 2.5e-11 s in a bit time of 1e-10 s makes four samples per bit,
        // which is where the factor 4 in the response checks comes from.
        TModelFixture f(Items(chan, ref.npre, ref.npos, ""), 2.5e-11, 1e-10);
        TFFEOpt* opt = f.As<TFFEOpt>();
        ASSERT_NE(opt, nullptr);
        ASSERT_TRUE(opt->Setup());
        // Must stop the test on a mismatch, because the loop below indexes Taps() by the
        // reference's size.
        ASSERT_EQ(opt->TapCount(), int(ref.taps.size()));
        for (size_t i = 0; i < ref.taps.size(); ++i)
            EXPECT_NEAR(opt->Taps()[i], ref.taps[i], 1e-12) << i;
        const std::vector<double>& h = opt->ImpulseResponse();
        ASSERT_EQ(h.size(), 4 * ref.taps.size());
        // Each tap sits on the first sample of its bit and the other three samples are zero. The
        // comparison is exact because the response has to carry the very values Taps() returns,
        // with no scaling in this set-up.
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_EQ(h[i], i % 4 == 0 ? opt->Taps()[i / 4] : 0.0);
    }
}

TEST(FfeOpt, ResultFileNormalisesTheTaps)
{
    TTempDir dir;
    const std::string chan = dir.File("Pulse.csv");
    const std::string result = dir.File("Taps.txt");
    orvtest::WriteFile(chan, kPulse);
    // Items() has no argument for the normalising switch, so it is appended as one more item.
    TModelFixture f(Items(chan, 1, 2, result) + "(AMI_FFEO_NORM 1)", 2.5e-11, 1e-10);
    TFFEOpt* opt = f.As<TFFEOpt>();
    ASSERT_NE(opt, nullptr);
    ASSERT_TRUE(opt->Setup());
    const std::vector<double>& ref = kReference[0].taps;
    double sum = 0;
    // The divisor is the sum of magnitudes, not of signed values: 0.345520 + 1.422939 + 0.672180 +
    // 0.243683 = 2.684322, so the main tap becomes 1.422939 / 2.684322 = 0.530093.
    for (double w : ref) sum += std::fabs(w);
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_NEAR(opt->ImpulseResponse()[4 * i], ref[i] / sum, 1e-12);
    // The whole text is compared, so spacing and number format are part of what is held. Values
    // carry up to six significant digits with trailing zeros dropped, as in -0.25041, and the
    // label changes from PreTap to Signal at index npre.
    EXPECT_EQ(orvtest::ReadFile(result),
              "**** Calculated optimized weights:\n"
              "[0] PreTap   = -0.128718\n"
              "[1] Signal   = 0.530093\n"
              "[2] PostTap  = -0.25041\n"
              "[3] PostTap  = 0.09078\n");
}

TEST(FfeOpt, CleanPulseGivesTheUnitCursor)
{
    // The tail must last a unit interval past the peak for the peak to be sampled.
    TPulseTable pulse;
    // One row per unit interval with the peak at 4e-10 s, so sampling at a 1e-10 s bit time falls
    // on the rows.
    pulse.time = {0, 1e-10, 2e-10, 3e-10, 4e-10, 5e-10, 6e-10, 7e-10, 8e-10, 9e-10};
    pulse.value = {0, 0, 0, 0.002, 1.0, 0.002, 0, 0, 0, 0};
    std::vector<double> cursors, taps;
    int peak = -1;
    std::string why;
    // Sampling comes first because it fills the cursors and the peak index that the solve takes.
    // Each call reports through why, which is printed if it fails.
    ASSERT_TRUE(gSamplePulse(pulse, 1e-10, cursors, peak, why)) << why;
    ASSERT_TRUE(gSolveTaps(cursors, peak, 1, 2, taps, why)) << why;
    EXPECT_EQ(cursors, (std::vector<double>{0.002, 1.0}));
    // With a = 0.002 the filtered pulse is a*w0, w0 + a*w1, w1 + a*w2, w2 + a*w3, w3, and the
    // wanted one has its 1 in third place. Least squares leaves w2 = w3 = 0, w1 close to 1 - a^4 =
    // 0.999999999984 and w0 = -a*w1 / (1 + a^2), about -0.001999992. The first tap cancels the
    // small cursor ahead of the peak.
    const std::vector<double> want = {-0.001999992000003, 0.999999999984002, 0, 0};
    ASSERT_EQ(taps.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(taps[i], want[i], 1e-12) << i;
}

TEST(FfeOpt, FailsWithoutAProblemToSolve)
{
    TTempDir dir;
    struct Case {
        const char* name;
        const char* table;  // null: no file
        int npre, npos;
    };
    const std::vector<Case> cases = {
        {"missing file", nullptr, 1, 2},
        {"one column", "time\n0\n1e-10\n", 1, 2},
        {"one row", "time,pulse\n0,1\n", 1, 2},
        {"times not increasing", "time,pulse\n0,0\n2e-10,1\n1e-10,0\n", 1, 2},
        {"flat pulse", "time,pulse\n0,1\n1e-10,1\n2e-10,1\n3e-10,1\n", 1, 2},
        // kPulse with a comment row, and with one cell missing
        {"comment row", "time,pulse\n0,0.1\n# note\n1e-10,0.1\n2e-10,0.15\n3e-10,0.35\n4e-10,1.0\n"
                        "5e-10,0.5\n6e-10,0.25\n7e-10,0.12\n8e-10,0.1\n9e-10,0.1\n1e-9,0.1\n1.1e-9,0.1\n",
         1, 2},
        {"short row", "time,pulse\n0,0.1\n1e-10\n2e-10,0.15\n3e-10,0.35\n4e-10,1.0\n"
                      "5e-10,0.5\n6e-10,0.25\n7e-10,0.12\n8e-10,0.1\n9e-10,0.1\n1e-9,0.1\n1.1e-9,0.1\n",
         1, 2},
    };
    for (const Case& c : cases) {
        const std::string chan = dir.File("chan.csv");
        // Each case writes the same path again, so a table has to replace the one before it
        // completely.
        orvtest::WriteFile(chan, c.table ? c.table : "");
        // Removing the file just written guarantees that the path names nothing, whatever an
        // earlier case left there.
        if (!c.table)
            unlink(chan.c_str());
        TModelFixture f(Items(chan, c.npre, c.npos, ""), 2.5e-11, 1e-10);
        TFFEOpt* opt = f.As<TFFEOpt>();
        ASSERT_NE(opt, nullptr);
        // Refused, naming the setting and the file (and the table's fault where it has one).
        const std::string refusal = lintest::SetupRefusal(*opt);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(refusal.rfind("FFEOPT: AMI_FFEO_CHAN ", 0), 0u) << c.name << ": " << refusal;
        EXPECT_NE(refusal.find(chan), std::string::npos) << c.name << ": " << refusal;
        // A refused Setup must not leave a response behind that a caller could take for a result.
        EXPECT_TRUE(opt->ImpulseResponse().empty()) << c.name;
    }
}

// A pulse table's cells are whole finite numbers: each other cell is refused naming the setting,
// the file, the line and the column, its text quoted as written.
TEST(FfeOpt, PulseCellsAreRefusedByFileLineAndColumn)
{
    TTempDir dir;
    struct Case {
        const char* name;
        // A std::string and not a C string, because the "nul" case holds a zero byte in the
        // middle, where a C string would end.
        std::string text;
        const char* refusal;  // after "<file>, line "
    };
    const std::string tail = "2e-10,1\n3e-10,0.3\n4e-10,0.1\n5e-10,0\n";
    const std::vector<Case> cases = {
        {"nan", "time,p\n0,0\n1e-10,nan\n" + tail, "3, column 2: \"nan\" is not a finite number"},
        {"inf", "time,p\n0,0\ninf,0.1\n" + tail, "3, column 1: \"inf\" is not a finite number"},
        {"unit", "time,p\n0,0\n1e-10,0.1V\n" + tail, "3, column 2: \"0.1V\" is not a number"},
        {"overflow", "time,p\n0,0\n1e-10,1e999\n" + tail, "3, column 2: \"1e999\" is too large"},
        {"mark", "time,p\n0,0\n\xEF\xBB\xBF" "1e-10,0.1\n" + tail,
         "3, column 1: \"\\xEF\\xBB\\xBF1e-10\" is not a number"},
        {"nul", "time,p\n0,0\n1e-10,0.1" + std::string(1, '\0') + "5\n" + tail,
         "3, column 2: \"0.1\\x005\" is not a number"},
        {"falling", "time,p\n0,0\n3e-10,0.1\n" + tail,
         "4, column 1: time \"2e-10\" does not lie above the one before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chan = dir.Write(std::string(c.name) + ".csv", c.text);
        TModelFixture f(Items(chan, 1, 2, ""), 2.5e-11, 1e-10);
        TFFEOpt* opt = f.As<TFFEOpt>();
        ASSERT_NE(opt, nullptr);
        const std::string refusal = lintest::SetupRefusal(*opt);
        // Only the beginning is compared, so a refusal may go on after the quoted part.
        EXPECT_EQ(refusal.rfind("FFEOPT: AMI_FFEO_CHAN " + chan + ", line " + c.refusal, 0), 0u)
            << refusal;
    }
}

// Tap counts out of their range, and pulse tables beyond the table bounds, are refused naming
// the setting and the bound before anything is read or made.
TEST(FfeOpt, CountsAndTablesBeyondTheirBoundsAreRefused)
{
    TTempDir dir;
    const std::string pulse = dir.Write("pulse.csv", kPulse);
    // Beyond the line bound: 2^20 + 1 lines (a blank last one included); beyond the byte bound:
    // a sparse file of 64 MiB and one byte (nothing of it is read).
    const std::string lines = dir.Write("lines.csv", "time,pulse\n" + std::string(1 << 20, '\n'));
    const std::string bytes = dir.File("bytes.csv");
    orvtest::WriteFile(bytes, kPulse);
    // Grows the small valid table to 67108865 bytes, one over the bound. If this failed the file
    // would stay small and its case would test nothing, so the test stops.
    ASSERT_EQ(truncate(bytes.c_str(), (off_t(1) << 26) + 1), 0);
    struct Case {
        std::string chan;
        int npre, npos;
        std::string refusal;
    };
    // In the fourth case both counts lie within 0 to 255, and only their total fails: 200 + 1 +
    // 100 = 301 taps against 256.
    const std::vector<Case> cases = {
        {pulse, -1, 2, "FFEOPT: AMI_FFEO_NPRE \"-1\" is not an integer from 0 to 255"},
        {pulse, 1, -3, "FFEOPT: AMI_FFEO_NPOS \"-3\" is not an integer from 0 to 255"},
        {pulse, 50000, 1, "FFEOPT: AMI_FFEO_NPRE \"50000\" is not an integer from 0 to 255"},
        {pulse, 200, 100, "FFEOPT: AMI_FFEO_NPRE 200 and AMI_FFEO_NPOS 100 give 301 taps; at most 256"},
        {lines, 1, 2,
         "FFEOPT: AMI_FFEO_CHAN " + lines + " holds 1048578 lines; a table holds at most 1048576"},
        {bytes, 1, 2,
         "FFEOPT: AMI_FFEO_CHAN " + bytes + " is 67108865 bytes; a table holds at most 67108864"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        TModelFixture f(Items(c.chan, c.npre, c.npos, ""), 2.5e-11, 1e-10);
        TFFEOpt* opt = f.As<TFFEOpt>();
        ASSERT_NE(opt, nullptr);
        // Compared whole, unlike the prefix checks above, so nothing may follow the bound.
        EXPECT_EQ(lintest::SetupRefusal(*opt), c.refusal);
        EXPECT_TRUE(opt->ImpulseResponse().empty());
    }
}

TEST(FfeOpt, BaselineIsRemoved)
{
    // A pulse on a baseline equalises like the same pulse without it.
    TTempDir dir;
    const std::string a = dir.File("a.csv"), b = dir.File("b.csv");
    orvtest::WriteFile(a, "time,pulse\n0,0\n1e-10,0\n2e-10,0.2\n3e-10,1\n4e-10,0.3\n"
                          "5e-10,0.1\n6e-10,0\n7e-10,0\n");
    // The first table lowered by 1, so 0.2 becomes -0.8 and the peak lands on 0. The peak is then
    // the smallest value in magnitude, and it can be found only relative to the baseline.
    orvtest::WriteFile(b, "time,pulse\n0,-1\n1e-10,-1\n2e-10,-0.8\n3e-10,0\n4e-10,-0.7\n"
                          "5e-10,-0.9\n6e-10,-1\n7e-10,-1\n");
    TModelFixture fa(Items(a, 1, 1, ""), 5e-11, 1e-10), fb(Items(b, 1, 1, ""), 5e-11, 1e-10);
    ASSERT_TRUE(fa.As<TFFEOpt>()->Setup());
    ASSERT_TRUE(fb.As<TFFEOpt>()->Setup());
    // Three taps, 1 + 1 + 1. A tolerance is needed because sums such as -0.8 + 1 don't round to
    // exactly 0.2.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(fa.As<TFFEOpt>()->Taps()[i], fb.As<TFFEOpt>()->Taps()[i], 1e-12);
}

TEST(FfeOpt, DiagnosticDumps)
{
    std::ostringstream out;
    // 12346 has one digit more than the format keeps, so it checks rounding: 1.2346E+04 is printed
    // as 1.235E+04.
    gDumpMatrix(&out, "H", {{1.5, -2e-3}, {0, 12346}});
    gDumpVector(&out, "w", {0.25});
    // A null stream is a valid argument that turns the dump off; the text compared below has no
    // trace of this matrix.
    gDumpMatrix(nullptr, "H", {{1}});
    // Cells are parted by tabs, and a blank line closes a matrix but not a vector.
    EXPECT_EQ(out.str(),
              "**** Matrix H:\n[1.500E+00\t-2.000E-03]\n[0.000E+00\t1.235E+04]\n\n"
              "**** Vector w:\n[2.500E-01]\n");
}

TEST(FfeOpt, TapCountsMustBeNumbers)
{
    TModelFixture f("(MDL_SUB_MODS FFEOPT)(AMI_FFEO_NPRE x)(AMI_FFEO_NPOS 1)", 2.5e-11, 1e-10);
    ASSERT_NE(f.As<TFFEOpt>(), nullptr);
    // Refusals are thrown as std::string, so a handler for std::exception would not catch them.
    EXPECT_THROW(f.As<TFFEOpt>()->Setup(), std::string);
}

}  // namespace
}  // namespace ORV
