// The lossless line without a simulator: parameter checks, model loading and its codes, the
// modal set-up against closed forms, the DC start of the history and the idempotent commit of
// time points.
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lltl/lltlLine.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// Each test gets a fresh temporary directory and runs with reports quiet, calling the lltl
// functions directly in the order a simulation needs: lltlCreate, lltlLoadModel, lltlModalSetup,
// then lltlEvaluate for a time before lltlCommit of that time. The context comes from
// cmEnsureContext and holds the shortest delay of the lines. Tests that provoke a fatal report
// leave it pending, so it is cleared on both sides of a test.
class TLltl : public ::testing::Test {
protected:
    cmContext* ctx = nullptr;
    orvtest::TempDir dir;
    void SetUp() override
    {
        ctx = cmEnsureContext();
        ASSERT_NE(nullptr, ctx);
        cmSetReportQuiet(true);
        cmClearFatal();
    }
    void TearDown() override
    {
        cmClearFatal();
        cmSetReportQuiet(false);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.Path() + "/" + name;
        orvtest::WriteFile(path, text);
        return path;
    }
    // A line over an .lcf of one model: L and C given as full matrices (row by row).
    LosslessLine* Line(int n, const std::vector<double>& L, const std::vector<double>& C, double lengthCm)
    {
        // The block is named M while the line is created with "m"; the lookup succeeds because
        // lltlCreate stores the model name in upper case.
        std::string text = "MODEL \"M\"\nFREQ = 1e9\n";
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // std::to_string writes six decimals, so a matrix value finer than 1e-6 would
                // reach the file rounded.
                text += "L " + std::to_string(i + 1) + "," + std::to_string(j + 1) + " = " +
                        std::to_string(L[size_t(i * n + j)]) + "\n";
                text += "C " + std::to_string(i + 1) + "," + std::to_string(j + 1) + " = " +
                        std::to_string(C[size_t(i * n + j)]) + "\n";
            }
        // The name depends on n alone, so two lines of the same size in one test share a path. The
        // load follows at once, so each line reads its own matrices.
        const std::string file = Write("m" + std::to_string(n) + ".lcf", text + "END\n");
        LosslessLine* line = lltlCreate(n, file.c_str(), "m", lengthCm);
        // A failed load gives null just like a failed create, so the ASSERT_NE in the tests covers
        // both.
        if (line && lltlLoadModel(ctx, line) != 0)
            return nullptr;
        return line;
    }
    // Nodal characteristic admittance of the set-up (Y is held in branch form).
    static double Nodal(const LosslessLine* line, int i, int j)
    {
        // In branch form Y[i][j] is the admittance between lines i and j and Y[i][i] the one to
        // the reference. The nodal diagonal is therefore the row sum and an off-diagonal element
        // the negated branch. For the coupled pair below, 0.01414 + 0.00518 gives 0.01932 on the
        // diagonal and -0.00518 beside it.
        return i == j ? line->Y[i][i] + [&] {
            double s = 0.0;
            for (int k = 0; k < line->n; ++k)
                if (k != i)
                    s += line->Y[i][k];
            return s;
        }()
                      : -line->Y[i][j];
    }
    // One zero per port, sized by the layout that also supplies the nearRef, farRef and series
    // indices, so these can index the vector directly.
    std::vector<double> Volts(const LosslessLine* line) { return std::vector<double>(size_t(line->ports->count), 0.0); }
};

} // namespace

TEST_F(TLltl, ParametersAreChecked)
{
    const std::string name256(256, 'm');
    struct Case {
        const char* what;
        // A null here selects the 256-character name built below the table; it is never passed to
        // lltlCreate.
        const char* file;
        std::string model;
        double lengthCm;
        const char* report;  // expected report, empty: accepted
    };
    // Lengths are in centimetres: 50000 (500 m) is still accepted and 60000 is not. No a.lcf is
    // ever written, so the accepted case also shows that creating a line does not need the file; a
    // missing one is reported by lltlLoadModel.
    const std::vector<Case> cases = {
        {"zero length", "a.lcf", "m", 0.0, "[F2016] line length 0 is invalid."},
        {"600 m", "a.lcf", "m", 60000.0, "[F2016] line length 60000 is invalid."},
        {"NaN length", "a.lcf", "m", NAN, "[F2016] line length nan is invalid."},
        {"256-character model", "a.lcf", name256, 10.0, "[F2014] model name length exceeds buffer size."},
        {"empty model", "a.lcf", "", 10.0, "[F2014] model name length exceeds buffer size."},
        {"empty file", "", "m", 10.0, "[F2004] tabular file name is not specified."},
        {"256-character file", nullptr, "m", 10.0, "[F2013] tabulr file name length exceeds buffer size."},
        {"500 m", "a.lcf", "m", 50000.0, ""},
    };
    const std::string file256(256, 'f');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A rejected case leaves its fatal report pending, which would make the accepted case at
        // the end of the table fail.
        cmClearFatal();
        LosslessLine* line = lltlCreate(1, c.file ? c.file : file256.c_str(), c.model.c_str(), c.lengthCm);
        if (*c.report) {
            EXPECT_EQ(nullptr, line);
            EXPECT_NE(std::string::npos, std::string(cmLastReport()).find(c.report)) << cmLastReport();
            EXPECT_TRUE(cmFatalPending());
        } else {
            ASSERT_NE(nullptr, line);
            EXPECT_FALSE(cmFatalPending());
        }
    }
    LosslessLine* line = lltlCreate(2, "x.lcf", "mixed_Case", 10.0);
    ASSERT_NE(nullptr, line);
    EXPECT_STREQ("MIXED_CASE", line->modelName);
}

TEST_F(TLltl, ModelLoadingCodes)
{
    // LINE has two frequency blocks, and the 1e9 values 2.5 and 1.5 must win over the 1e6 values 3
    // and 1. PAIR describes two lines, so asking for it with n = 1 must give the same 2003 as a
    // name that is not there.
    const std::string two = Write("two.lcf", "MODEL \"LINE\"\nFREQ=1e6\nL 1,1=3\nC 1,1=1\nFREQ=1e9\nL 1,1=2.5\n"
                                             "C 1,1=1.5\nEND\nMODEL \"PAIR\"\nL 2,2=1\nC 2,2=1\nL 1,1=1\nC 1,1=1\nEND\n");
    const std::string falling = Write("falling.lcf", "MODEL \"LINE\"\nFREQ=1e9\nL 1,1=1\nFREQ=1e8\nEND\n");
    const std::string bad = Write("bad.lcf", "MODEL \"LINE\"\nR 1,1 = 0\nR 1,2 = 0.5\nEND\n");
    struct Case {
        const char* what;
        std::string file;
        const char* model;
        int n;
        int code;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"highest frequency", two, "line", 1, 0, ""},
        {"model absent", two, "OTHER", 1, 2003, "[F2003] missing model OTHER in the given tabular file."},
        {"other line count", two, "PAIR", 1, 2003, "[F2003] missing model PAIR in the given tabular file."},
        {"missing file", dir.Path() + "/none.lcf", "LINE", 1, 2005, "[F2005] tabular file can't be opened or found."},
        {"missing table", dir.Path() + "/none.tab", "LINE", 1, 2005, "[F2005] tabular file can't be opened or found."},
        {"falling frequency", falling, "LINE", 1, 2009, "[F2009] frequency is not sorted in ascending order."},
        {"failed check", bad, "LINE", 2, 2012, "[F2012] RLGC valud is not valid in the model file."},
        {"table", std::string(ORV_SOURCE_DIR) + "/tests/cmlib/rlgc/data/pair.tab", "pair", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cmClearFatal();
        LosslessLine* line = lltlCreate(c.n, c.file.c_str(), c.model, 10.0);
        // Creation has to succeed even for the failing cases, so the code under test comes from
        // loading alone.
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(c.code, lltlLoadModel(ctx, line));
        // A non-zero return code and a pending fatal report must go together; a caller may look at
        // either.
        EXPECT_EQ(c.code != 0, cmFatalPending());
        if (c.code)
            EXPECT_NE(std::string::npos, std::string(cmLastReport()).find(c.report)) << cmLastReport();
        else
            EXPECT_EQ(1, line->modelLoaded);
        if (c.code == 0 && c.n == 1) {
            EXPECT_EQ(2.5, line->L[0][0]);
            EXPECT_EQ(1.5, line->C[0][0]);
        }
        if (c.code == 0 && c.n == 2) {
            // One element is taken from above the diagonal and one from below, so both halves of
            // the matrices must be filled.
            EXPECT_DOUBLE_EQ(1.0, line->L[0][1]);
            EXPECT_DOUBLE_EQ(-0.3, line->C[1][0]);
        }
    }
}

// One line: delay sqrt(L C) * length, Y = sqrt(C / L); a coupled pair: the even and odd modes.
TEST_F(TLltl, ModalSetupMatchesClosedForms)
{
    struct Case {
        const char* what;
        int n;
        std::vector<double> L, C;
        std::vector<double> delays;         // sorted
        std::vector<double> Y;              // nodal, row by row
    };
    // For two equal lines the even mode sees L11 + L12 = 4.5 and C11 + C12 = 0.9, the odd mode 2.5
    // and 1.5. With L in nH and C in pF per cm, L / C carries a factor 1e3 and L C a factor 1e-21.
    // This gives ye = 14.1 mS and yo = 24.5 mS.
    const double ye = 1.0 / std::sqrt(4.5 / 0.9 * 1e3), yo = 1.0 / std::sqrt(2.5 / 1.5 * 1e3);
    // The delays over 10 cm are 0.636 ns for the even and 0.612 ns for the odd mode, hence the
    // order {to, te} in the sorted list below.
    const double te = std::sqrt(4.5 * 0.9 * 1e-21) * 10.0, to = std::sqrt(2.5 * 1.5 * 1e-21) * 10.0;
    // The uncoupled pair has two equal eigenvalues, so the set-up must still find two independent
    // modes there.
    const std::vector<Case> cases = {
        {"one line", 1, {2.5}, {1.0}, {5e-10}, {0.02}},
        {"uncoupled pair", 2, {2.5, 0, 0, 2.5}, {1.0, 0, 0, 1.0}, {5e-10, 5e-10}, {0.02, 0, 0, 0.02}},
        {"coupled pair", 2, {3.5, 1.0, 1.0, 3.5}, {1.2, -0.3, -0.3, 1.2}, {to, te},
         {(ye + yo) / 2, (ye - yo) / 2, (ye - yo) / 2, (ye + yo) / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LosslessLine* line = Line(c.n, c.L, c.C, 10.0);
        ASSERT_NE(nullptr, line);
        std::vector<double> v = Volts(line);
        ASSERT_EQ(0, lltlModalSetup(ctx, line, v.data()));
        EXPECT_EQ(0, line->shortLine);
        // The order in which the modes come out is not part of the contract, so a sorted copy is
        // compared.
        std::vector<double> d(line->delay, line->delay + c.n);
        std::sort(d.begin(), d.end());
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(c.delays[size_t(i)], d[size_t(i)], 1e-15);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                EXPECT_NEAR(c.Y[size_t(i * c.n + j)], Nodal(line, i, j), 1e-9) << i << j;  // tables are single precision
        // The context keeps the shortest delay over the lines, and another line may have set a
        // smaller one, so this is an upper bound and not an equality.
        EXPECT_LE(ctx->minDelay, d[0]);
    }
}

TEST_F(TLltl, InvalidTablesAndShortLines)
{
    struct Case {
        const char* what;
        std::vector<double> L, C;
        double lengthCm;
        int code;
        const char* report;
        int shortLine;
    };
    // The product L C decides the first three cases: diag(2.5, -2.5) has a negative eigenvalue, [0
    // 1; -1 0] has the eigenvalues +i and -i, and diag(0, 2.5) has a zero one. None gives a usable
    // delay for each mode. The last line is valid, but its delay is 5e-11 s/cm * 1e-3 cm = 0.05
    // ps, so it gets a warning and code 0.
    const std::vector<Case> cases = {
        {"negative eigenvalue", {2.5, 0, 0, 2.5}, {1.0, 0, 0, -1.0}, 10.0, 2012, "[F2012]", 1},
        {"complex eigenvalues", {1.0, 0, 0, -1.0}, {0, 1.0, 1.0, 0}, 10.0, 2012, "[F2012]", 1},
        {"L with a zero row", {0, 0, 0, 2.5}, {1.0, 0, 0, 1.0}, 10.0, 2012, "[F2012]", 1},
        {"10 micrometres", {2.5, 0, 0, 2.5}, {1.0, 0, 0, 1.0}, 1e-3, 0,
         "[W2001] delay is very small, treated as a short line.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cmClearFatal();
        LosslessLine* line = Line(2, c.L, c.C, c.lengthCm);
        // Loading accepts these tables, since Line() would otherwise return null; the refusal has
        // to come from the modal set-up.
        ASSERT_NE(nullptr, line);
        std::vector<double> v = Volts(line);
        EXPECT_EQ(c.code, lltlModalSetup(ctx, line, v.data()));
        EXPECT_EQ(c.shortLine, line->shortLine);
        EXPECT_NE(std::string::npos, std::string(cmLastReport()).find(c.report)) << cmLastReport();
        EXPECT_EQ(c.code != 0, cmFatalPending());
    }
}

// A line carrying a DC current starts the transient with it: the end currents Y v - I_hist equal
// the DC current (up to Y times the voltage across the 101 S series conductance, as both ends
// start from their mean voltage), and they stay so until a change could have crossed the line.
TEST_F(TLltl, TransientStartsFromTheDcState)
{
    LosslessLine* line = Line(2, {3.5, 1.0, 1.0, 3.5}, {1.2, -0.3, -0.3, 1.2}, 10.0);
    ASSERT_NE(nullptr, line);
    const cmLineLayout* p = line->ports;
    std::vector<double> v = Volts(line);
    const double vn[2] = {0.8, 0.3}, current[2] = {0.004, -0.0015};
    for (int k = 0; k < 2; ++k) {
        // The voltages are made consistent with the currents: 4 mA through 101 S drops about 40
        // uV, so the far end sits that much below the near end. Starting from the mean puts each
        // end off by 20 uV, which times Y is about 0.4 uA and stays within the 1e-6 tolerance
        // below.
        v[size_t(p->series[k])] = current[k] / LLTL_SERIES_G;
        v[size_t(p->nearRef[k])] = vn[k];
        v[size_t(p->farRef[k])] = vn[k] - current[k] / LLTL_SERIES_G;
    }
    lltlDcReset(line);
    ASSERT_EQ(0, lltlModalSetup(ctx, line, v.data()));
    // The last time, 0.6 ns, is still below the shorter modal delay of 0.612 ns. Each time is
    // evaluated before it is committed, so the result rests on earlier points.
    for (double t : {1e-12, 1e-10, 0.6e-9}) {
        lltlEvaluate(line, t);
        for (int i = 0; i < 2; ++i) {
            // Both currents are counted into the line, so what enters at the near end leaves at
            // the far end and the expected signs are opposite.
            double intoNear = -line->nearCurrent[i], intoFar = -line->farCurrent[i];
            for (int j = 0; j < 2; ++j) {
                intoNear += Nodal(line, i, j) * v[size_t(p->nearRef[j])];
                intoFar += Nodal(line, i, j) * v[size_t(p->farRef[j])];
            }
            EXPECT_NEAR(current[i], intoNear, 1e-6) << t;
            EXPECT_NEAR(-current[i], intoFar, 1e-6) << t;
        }
        lltlCommit(line, t, v.data());
    }
}

// A point the simulator retries has the same accepted time: committing it again changes nothing,
// whatever the ports hold then; a later accepted time adds one entry.
TEST_F(TLltl, CommitOfOneTimeIsIdempotent)
{
    LosslessLine* line = Line(1, {2.5}, {1.0}, 10.0);
    ASSERT_NE(nullptr, line);
    const cmLineLayout* p = line->ports;
    std::vector<double> v = Volts(line);
    ASSERT_EQ(0, lltlModalSetup(ctx, line, v.data()));
    v[size_t(p->nearRef[0])] = 0.5;
    lltlCommit(line, 1e-11, v.data());
    // The two entries are the starting state stored by the set-up and the point just committed.
    ASSERT_EQ(2, cmWaveHistoryCount(&line->history));
    const double farEntry = cmWaveHistoryFar(&line->history, 1)[0];
    lltlEvaluate(line, 2e-11);
    const double before[2] = {line->nearCurrent[0], line->farCurrent[0]};
    const long long version = line->history.version;

    std::vector<double> retried = v;
    retried[size_t(p->nearRef[0])] = 0.9;
    // The times are the same one, one 5 fs later that still counts as the same, and one before the
    // newest entry. None may add or overwrite an entry, and the unchanged version shows that the
    // history was not touched.
    for (double t1 : {1e-11, 1e-11 + 5e-15, 0.5e-11}) {
        lltlCommit(line, t1, retried.data());
        EXPECT_EQ(2, cmWaveHistoryCount(&line->history)) << t1;
        EXPECT_EQ(version, line->history.version);
        EXPECT_EQ(farEntry, cmWaveHistoryFar(&line->history, 1)[0]);
        lltlEvaluate(line, 2e-11);
        EXPECT_EQ(before[0], line->nearCurrent[0]);
        EXPECT_EQ(before[1], line->farCurrent[0]);
    }
    // The 0.9 V now enters at 2e-11. The evaluation below looks back 0.5 ns to 1e-11 and must
    // still find the 0.5 V committed first.
    lltlCommit(line, 2e-11, retried.data());
    EXPECT_EQ(3, cmWaveHistoryCount(&line->history));
    // the wave launched at 1e-11 (0.5 V at the near end of a line at rest) reaches the far end
    // one delay later: I_hist = 2 Y V a with a = 0.5 V
    lltlEvaluate(line, 1e-11 + 5e-10);
    EXPECT_NEAR(2.0 * 0.02 * 0.5, line->farCurrent[0], 1e-12);
    // This is 0.1 ps before the arrival, so the look-back falls between the starting state and the
    // 0.5 V entry, and the current must be below its full 0.02 A.
    lltlEvaluate(line, 0.99e-11 + 5e-10);
    EXPECT_LT(line->farCurrent[0], 0.02);
}

// The history holds what the longest delay needs: after 2 ns of 10 ps steps on a 0.5 ns line,
// about 50 entries and one older.
TEST_F(TLltl, HistoryIsPrunedToTheLongestDelay)
{
    LosslessLine* line = Line(1, {2.5}, {1.0}, 10.0);
    ASSERT_NE(nullptr, line);
    std::vector<double> v = Volts(line);
    ASSERT_EQ(0, lltlModalSetup(ctx, line, v.data()));
    for (int k = 1; k <= 200; ++k)
        lltlCommit(line, 1e-11 * k, v.data());
    // The oldest time still needed is 2 ns - 0.5 ns = 1.5 ns. The points from 1.5 to 2.0 ns are 51
    // entries, and the one at 1.49 ns makes 52; rounding may put the 1.5 ns point just below the
    // limit, where it serves as the older entry itself and leaves 51.
    EXPECT_GE(cmWaveHistoryCount(&line->history), 51);
    EXPECT_LE(cmWaveHistoryCount(&line->history), 52);
    // Entry 0 must lie before the limit, so that a look-back by the full delay has a point on each
    // side, while entry 1 must not, or pruning stopped too early. The 1e-15 absorbs rounding in
    // the times.
    EXPECT_LT(cmWaveHistoryTime(&line->history, 0), 2e-9 - 5e-10);
    EXPECT_GE(cmWaveHistoryTime(&line->history, 1), 2e-9 - 5e-10 - 1e-15);
}
