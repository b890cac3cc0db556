// The lossy line through its code-model function with call records of its own: the DC and AC
// networks with the currents of each end returning through that end's reference, the short
// line, the reports, the transient that starts from its DC state, the breakpoint, retried time
// points, step limits that end with their circuit, records reused after their instance is gone
// and fits shared by the instances of one table and length.
#include "cmlib/lines/LineCallRecord.h"

#include "cmlib/convolution/integrator.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lltl/lltlLine.h"
#include "cmlib/devices/lytl/lytlFitCache.h"
#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/util/cmPool.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> Cx;
const double kTwoPi = 6.28318530717959;

// Terminals of an n-line device: Ni = i, NR = n, Fi = n + 1 + i, FR = 2n + 1.
struct TTerminals {
    int n;
    std::vector<std::pair<int, int>> pairs;  // per connection: (first, second) terminal
    explicit TTerminals(int lines) : n(lines), pairs(size_t(cmLineLayoutOf(lines)->count))
    {
        const cmLineLayout* p = cmLineLayoutOf(n);
        const int NR = n, FR = 2 * n + 1;
        auto F = [&](int i) { return n + 1 + i; };
        for (int i = 0; i < n; ++i) {
            pairs[size_t(p->nearRef[i])] = {i, NR};
            pairs[size_t(p->farRef[i])] = {F(i), FR};
            pairs[size_t(p->series[i])] = {i, F(i)};
            pairs[size_t(p->nearToFarRef[i])] = {i, FR};
            pairs[size_t(p->farToNearRef[i])] = {F(i), NR};
            for (int j = 0; j < n; ++j) {
                if (j > i) {
                    pairs[size_t(p->nearPair[i][j])] = {i, j};
                    pairs[size_t(p->farPair[i][j])] = {F(i), F(j)};
                }
                if (j != i)
                    pairs[size_t(p->cross[i][j])] = {i, F(j)};
            }
        }
        pairs[size_t(p->refPair)] = {NR, FR};
    }
    int count() const { return 2 * n + 2; }
    // Port voltages of terminal potentials.
    void apply(linefix::TLineCall& call, const std::vector<double>& v) const
    {
        for (size_t k = 0; k < pairs.size(); ++k)
            call.SetInput(int(k), v[size_t(pairs[k].first)] - v[size_t(pairs[k].second)]);
    }
    // Currents into each terminal: a port's output flows in at its first terminal, out at its second.
    std::vector<double> currents(const linefix::TLineCall& call) const
    {
        std::vector<double> i(size_t(count()), 0.0);
        for (size_t k = 0; k < pairs.size(); ++k) {
            i[size_t(pairs[k].first)] += call.Output(int(k));
            i[size_t(pairs[k].second)] -= call.Output(int(k));
        }
        return i;
    }
    // AC currents from the gains and complex terminal potentials.
    std::vector<Cx> acCurrents(const linefix::TLineCall& call, const std::vector<Cx>& v) const
    {
        std::vector<Cx> i(size_t(count()), 0.0);
        for (size_t k = 0; k < pairs.size(); ++k) {
            const Mif_Complex_t g = call.Gain(int(k));
            const Cx c = Cx(g.real, g.imag) * (v[size_t(pairs[k].first)] - v[size_t(pairs[k].second)]);
            i[size_t(pairs[k].first)] += c;
            i[size_t(pairs[k].second)] -= c;
        }
        return i;
    }
};

class TLytlDevice : public ::testing::Test {
protected:
    orvtest::TempDir dir;
    void SetUp() override
    {
        ASSERT_NE(nullptr, cmEnsureContext());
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
};

struct TCall : linefix::TLineCall {
    TCall(int n, const std::string& file, const std::string& model, double metres)
        : linefix::TLineCall("lytl", n, file, model, metres)
    {
    }
    LossyLine* Line() const { return static_cast<LossyLine*>(Record()); }
};

const char* const kLine1 = "MODEL \"LINE1\"\nFREQ = 1e9\nR 1,1 = 0.1\nL 1,1 = 2.5\nC 1,1 = 1.0\nEND\n";
const char* const kPairR = "MODEL \"PAIR\"\nR 1,1 = 0.1\nR 2,2 = 0.2\nL 1,1 = 3.5\nL 1,2 = 1\nL 2,2 = 3.5\n"
                           "C 1,1 = 1.2\nC 1,2 = -0.3\nC 2,2 = 1.2\nEND\n";
const char* const kPairLeaky = "MODEL \"PAIR\"\nFREQ = 1e6\nR 1,1 = 0.3\nR 1,2 = 0.05\nR 2,2 = 0.2\nL 1,1 = 3.5\n"
                               "L 1,2 = 1\nL 2,2 = 3.5\nG 1,1 = 2e-4\nG 1,2 = -5e-5\nG 2,2 = 1e-4\nC 1,1 = 1.2\n"
                               "C 1,2 = -0.3\nC 2,2 = 1.2\nFREQ = 1e9\nR 1,1 = 1.3\nR 1,2 = 0.25\nR 2,2 = 1.2\n"
                               "L 1,1 = 3.4\nL 1,2 = 1\nL 2,2 = 3.4\nG 1,1 = 4e-4\nG 1,2 = -1e-4\nG 2,2 = 2e-4\n"
                               "C 1,1 = 1.2\nC 1,2 = -0.3\nC 2,2 = 1.2\nEND\n";

} // namespace

// DC and AC: the currents at the near terminals are Y11 (vN - vNR) + Y12 (vF - vFR) and return
// through NR, those at the far ones likewise through FR, for any terminal potentials. With R =
// diag(0.1, 0.2) ohm/cm over 1 m the reference pair carries 0.15 S (the sum of all of Y12).
TEST_F(TLytlDevice, EachEndReturnsItsCurrentThroughItsReference)
{
    struct Case {
        const char* name;
        const char* table;
        Mif_Analysis_t analysis;
        double frequency;  // Hz (AC)
    };
    const Case cases[] = {{"resistive pair, DC", kPairR, MIF_DC, 0.0},
                          {"leaky coupled pair, DC", kPairLeaky, MIF_DC, 0.0},
                          {"leaky coupled pair, AC", kPairLeaky, MIF_AC, 3e8},
                          {"resistive pair, AC", kPairR, MIF_AC, 1e5}};
    const TTerminals term(2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCall call(2, Write("pair.lcf", c.table), "pair", 1.0);
        call.Init();
        call.Load(MIF_DC, true);
        ASSERT_FALSE(cmFatalPending()) << cmLastReport();
        const LossyLine* line = call.Line();
        if (c.table == kPairR) {
            EXPECT_NEAR(0.15, call.Partial(cmLineLayoutOf(2)->refPair), 1e-7);
            EXPECT_NEAR(0.1, line->Y11[0][0], 1e-7);
            EXPECT_NEAR(0.05, line->Y11[1][1], 1e-7);
        }
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<double> v(6);
            for (double& x : v)
                x = u(rng);
            const double x[2] = {v[0] - v[2], v[1] - v[2]}, y[2] = {v[3] - v[5], v[4] - v[5]};
            if (c.analysis == MIF_DC) {
                term.apply(call, v);
                call.Load(MIF_DC, false);
                const std::vector<double> i = term.currents(call);
                for (int k = 0; k < 2; ++k) {
                    const double nearI = line->Y11[k][0] * x[0] + line->Y11[k][1] * x[1] +
                                         line->Y12dc[k][0] * y[0] + line->Y12dc[k][1] * y[1];
                    const double farI = line->Y11[k][0] * y[0] + line->Y11[k][1] * y[1] +
                                        line->Y12dc[k][0] * x[0] + line->Y12dc[k][1] * x[1];
                    EXPECT_NEAR(nearI, i[size_t(k)], 1e-12);
                    EXPECT_NEAR(farI, i[size_t(3 + k)], 1e-12);
                }
                EXPECT_NEAR(-(i[0] + i[1]), i[2], 1e-12);
                EXPECT_NEAR(-(i[3] + i[4]), i[5], 1e-12);
            } else {
                call.Load(MIF_AC, true, kTwoPi * c.frequency);
                std::vector<Cx> cv(6);
                for (int k = 0; k < 6; ++k)
                    cv[size_t(k)] = Cx(v[size_t(k)], u(rng));
                const std::vector<Cx> i = term.acCurrents(call, cv);
                EXPECT_LT(std::abs(i[0] + i[1] + i[2]), 1e-12);
                EXPECT_LT(std::abs(i[3] + i[4] + i[5]), 1e-12);
                EXPECT_GT(std::abs(i[0]), 1e-6);
            }
        }
    }
}

// A line whose modal delay is below 1 ps reports 1001 once and is n conductances of 101 S between
// Ni and Fi in every analysis, the references not connected.
TEST_F(TLytlDevice, ShortLineIsSeriesConductances)
{
    TCall call(2, Write("pair.lcf", kPairR), "pair", 1e-5);
    call.Init();
    call.Load(MIF_DC, true);
    EXPECT_FALSE(cmFatalPending());
    EXPECT_NE(std::string::npos, std::string(cmLastReport()).find("a1: [I1001] delay is very small, treated as a short line."));
    const cmLineLayout* p = cmLineLayoutOf(2);
    for (Mif_Analysis_t a : {MIF_DC, MIF_TRAN, MIF_AC}) {
        for (int k = 0; k < call.Count(); ++k)
            call.SetInput(k, 0.1 * (k + 1));
        call.Load(a, true, a == MIF_AC ? 1e9 : 1e-12);
        for (int k = 0; k < call.Count(); ++k) {
            const bool series = k == p->series[0] || k == p->series[1];
            if (a == MIF_AC) {
                EXPECT_EQ(series ? 101.0 : 0.0, call.Gain(k).real) << k;
                EXPECT_EQ(0.0, call.Gain(k).imag) << k;
            } else {
                EXPECT_EQ(series ? 101.0 : 0.0, call.Partial(k)) << a << " " << k;
                EXPECT_DOUBLE_EQ(series ? 101.0 * 0.1 * (k + 1) : 0.0, call.Output(k)) << a << " " << k;
            }
        }
    }
}

TEST_F(TLytlDevice, ReportsStopTheRun)
{
    Write("line1.lcf", kLine1);
    Write("caps.LCF", kLine1);
    Write("three.lcf", "MODEL \"LINE1\"\nL 1,1=2.5\nL 2,2=2.5\nL 3,3=2.5\nC 1,1=1\nC 2,2=1\nC 3,3=1\nEND\n");
    Write("bad.lcf", "MODEL \"LINE1\"\nFREQ = 1e9\nL 1,1 = 2.5\nC 1,1 = 1\nFREQ = 1e8\nEND\n");
    const std::string longName(256, 'm');
    struct Case {
        const char* what;
        int n;
        std::string file, model;
        double metres;
        const char* report;  // the first report, or empty for none
        bool fatal;
    };
    const std::vector<Case> cases = {
        {"length 0", 1, "line1.lcf", "line1", 0.0, "a1: [F1015] line length 0 is invalid.", true},
        {"600 m", 1, "line1.lcf", "line1", 600.0, "a1: [F1015] line length 60000 is invalid.", true},
        {"256-character model name", 1, "line1.lcf", longName, 1.0, "a1: [F1013] model name length exceeds buffer size.", true},
        {"empty file name", 1, "", "line1", 1.0, "a1: [F1003] tabular file name is not specified.", true},
        {"256-character file name", 1, longName + ".lcf", "line1", 1.0, "a1: [F1012] tabulr file name length exceeds buffer size.", true},
        {"absent model", 1, "line1.lcf", "other", 1.0, "a1: [E1002] missing model OTHER in the given tabular file.", true},
        {"three lines for lytl2", 2, "three.lcf", "line1", 1.0, "a1: [F1014] number of lines 3 is invalid.", true},
        {"missing file", 1, "none.lcf", "line1", 1.0, "a1: [F1004] tabular file can't be opened or found.", true},
        {"falling frequencies", 1, "bad.lcf", "line1", 1.0, "a1: [F1008] frequency is not sorted in ascending order.", true},
        {"capital extension", 1, "caps.LCF", "line1", 1.0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cmClearFatal();
        const std::string file = c.file.empty() || c.file.size() > 255 ? c.file : dir.Path() + "/" + c.file;
        TCall call(c.n, file, c.model, c.metres);
        cmSetReportQuiet(false);
        testing::internal::CaptureStdout();
        call.Init();
        call.Load(MIF_DC, true);
        const std::string printed = testing::internal::GetCapturedStdout();
        cmSetReportQuiet(true);
        EXPECT_EQ(c.fatal, cmFatalPending());
        if (*c.report)
            EXPECT_EQ(0u, printed.find(std::string(c.report) + "\n")) << printed;
        else
            EXPECT_EQ("", printed);
        if (std::string(c.what) == "absent model")
            EXPECT_NE(std::string::npos, printed.find("\na1: [F0001] Device status error.\n")) << printed;
        if (!c.fatal)
            EXPECT_EQ(0, call.Line()->shortLine);
    }
}

// Driven from its settled DC state the line stays there in the transient: at every point up to
// several delays the currents equal the DC currents (also with shunt loss, and for coupled
// lines); the breakpoint lies one shortest delay ahead, also past 1 s.
TEST_F(TLytlDevice, TransientStartsFromTheDcState)
{
    struct Case {
        const char* name;
        int n;
        const char* table;
        const char* model;
        double start;  // time of the first transient point
    };
    const Case cases[] = {{"one line", 1, kLine1, "line1", 0.0},
                          {"leaky pair", 2, kPairLeaky, "pair", 0.0},
                          {"resistive pair, after 1 s", 2, kPairR, "pair", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCall call(c.n, Write("t.lcf", c.table), c.model, 1.0);
        const TTerminals term(c.n);
        std::vector<double> v(size_t(term.count()));
        for (int k = 0; k < term.count(); ++k)
            v[size_t(k)] = 0.3 + 0.17 * k - 0.05 * k * k;
        call.Init();
        term.apply(call, v);
        call.Load(MIF_DC, true);
        call.Load(MIF_DC, false);
        ASSERT_FALSE(cmFatalPending()) << cmLastReport();
        const std::vector<double> dc = term.currents(call);
        const LossyLine* line = call.Line();
        double t1 = c.start, t2 = 0.0;
        for (int k = 1; k <= 300; ++k) {
            const double t0 = c.start + 0.1e-9 * k;
            call.Load(MIF_TRAN, true, t0, t1, t2);
            call.Load(MIF_TRAN, false, t0, t1, t2);
            const std::vector<double> i = term.currents(call);
            for (int e = 0; e < term.count(); ++e)
                ASSERT_NEAR(dc[size_t(e)], i[size_t(e)], 1e-10 * (1.0 + std::fabs(dc[size_t(e)]))) << t0 << " " << e;
            EXPECT_DOUBLE_EQ(t0 + cmGetContext()->minDelay, cmGetContext()->nextBreak);
            t2 = t1;
            t1 = t0;
        }
        EXPECT_LE(cmGetContext()->minDelay, line->minDelay);
        EXPECT_GT(line->minDelay, 4e-9);
    }
}

// A second first call of a time point with the same T(1) (the simulator retrying a rejected
// step) leaves integrators and history as they were, and a run with rejected points gives the
// outputs of a run without them.
TEST_F(TLytlDevice, RetriedPointsLeaveTheStateUnchanged)
{
    const std::string file = Write("pair.lcf", kPairLeaky);
    const cmLineLayout* p = cmLineLayoutOf(2);
    auto drive = [&](TCall& call, double t) {
        const double nearV = 0.5 * std::min(std::max((t - 100e-12) / 500e-12, 0.0), 1.0);
        for (int k = 0; k < call.Count(); ++k)
            call.SetInput(k, 0.0);
        call.SetInput(p->nearRef[0], nearV);
        call.SetInput(p->nearRef[1], -0.3 * nearV);
        call.SetInput(p->farRef[0], 0.2 * std::sin(t * 3e9));
    };
    std::unique_ptr<TCall> plain(new TCall(2, file, "pair", 0.2)), retried(new TCall(2, file, "pair", 0.2));
    std::vector<double> outPlain, outRetried;
    for (TCall* c : {plain.get(), retried.get()}) {
        c->Init();
        drive(*c, 0.0);
        c->Load(MIF_DC, true);
        double t1 = 0.0, t2 = 0.0;
        for (int k = 1; k <= 800; ++k) {
            const double t0 = 2e-12 * k;
            if (c == retried.get() && k % 37 == 0) {
                drive(*c, t1);
                c->Load(MIF_TRAN, true, t0 + 1e-12, t1, t2);
                drive(*c, t0 + 5e-12);  // an iterate that will not be accepted
                c->Load(MIF_TRAN, false, t0 + 1e-12, t1, t2);
                // the retry: a first call with the same T(1)
                const LossyLine* line = c->Line();
                const integrator* y = line->nYInteg;
                const std::vector<double> zmOld(y->zmOld[0], y->zmOld[0] + y->order), xOld(y->xOld, y->xOld + 2);
                const int entries = cmWaveHistoryCount(&line->history);
                const double newest = cmWaveHistoryNewestTime(&line->history);
                drive(*c, t1 + 3e-12);  // the ports no longer hold the solution of t1
                c->Load(MIF_TRAN, true, t0 + 0.5e-12, t1, t2);
                EXPECT_EQ(zmOld, std::vector<double>(y->zmOld[0], y->zmOld[0] + y->order));
                EXPECT_EQ(xOld, std::vector<double>(y->xOld, y->xOld + 2));
                EXPECT_EQ(entries, cmWaveHistoryCount(&line->history));
                EXPECT_EQ(newest, cmWaveHistoryNewestTime(&line->history));
            }
            drive(*c, t1);  // the first call sees the accepted solution of t1
            c->Load(MIF_TRAN, true, t0, t1, t2);
            drive(*c, t0);
            c->Load(MIF_TRAN, false, t0, t1, t2);
            for (int k2 = 0; k2 < c->Count(); ++k2)
                (c == plain.get() ? outPlain : outRetried).push_back(c->Output(k2));
            t2 = t1;
            t1 = t0;
        }
    }
    ASSERT_FALSE(cmFatalPending()) << cmLastReport();
    ASSERT_EQ(outPlain.size(), outRetried.size());
    for (size_t k = 0; k < outPlain.size(); ++k)
        ASSERT_EQ(outPlain[k], outRetried[k]) << k;
}

// What a line asked of the step control ends with its circuit: after a circuit with a 1 cm line
// (50 ps), the next one's first initial call puts the smallest delay back, and its 1 m line (5 ns)
// sets the breakpoint; the same for the lossless lines.
TEST_F(TLytlDevice, StepLimitsEndWithTheirCircuit)
{
    const std::string lossy = Write("line1.lcf", kLine1);
    const std::string lossless = Write("lossless.lcf", "MODEL \"LINE1\"\nL 1,1 = 2.5\nC 1,1 = 1.0\nEND\n");
    struct Case {
        const char* family;
        std::string file;
    };
    for (const Case& c : {Case{"lytl", lossy}, Case{"lltl", lossless}}) {
        SCOPED_TRACE(c.family);
        {
            linefix::TLineCall first(c.family, 1, c.file, "line1", 0.01);
            first.Init();
            first.Load(MIF_DC, true);
            first.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
            ASSERT_FALSE(cmFatalPending()) << cmLastReport();
            EXPECT_NEAR(50e-12, cmGetContext()->minDelay, 1e-15);
            first.Destroy();
        }
        linefix::TLineCall next(c.family, 1, c.file, "line1", 1.0);
        next.Init();
        next.Load(MIF_DC, true);
        next.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
        EXPECT_NEAR(5e-9, cmGetContext()->minDelay, 1e-15);
        EXPECT_NEAR(1e-12 + 5e-9, cmGetContext()->nextBreak, 1e-15);
    }
}

// A destroyed instance gives its record back: circuit after circuit of the same line (set up,
// run, destroyed) takes no more memory after the first, and the instance forgets the record.
TEST_F(TLytlDevice, RecordsOfDestroyedInstancesAreReused)
{
    const std::string file = Write("pair.lcf", kPairLeaky);
    cmContext* ctx = cmGetContext();
    size_t after = 0;
    for (int run = 0; run < 20; ++run) {
        TCall call(2, file, "pair", 0.3);
        call.Init();
        call.Load(MIF_DC, true);
        double t1 = 0.0;
        for (int k = 1; k <= 200; ++k) {
            call.SetInput(0, std::sin(1e10 * k * 1e-12));
            call.Load(MIF_TRAN, true, 1e-12 * k, t1, 0.0);
            t1 = 1e-12 * k;
        }
        ASSERT_FALSE(cmFatalPending()) << cmLastReport();
        call.Destroy();
        EXPECT_EQ(nullptr, call.Record());
        if (run == 1)
            after = cmPoolTotalSize(ctx->pool);
        if (run > 1)
            EXPECT_EQ(after, cmPoolTotalSize(ctx->pool)) << run;
    }
}

// The instances of one table and length share one fit (also over runs); another length is
// fitted on its own.
TEST_F(TLytlDevice, FitsAreSharedByTableAndLength)
{
    const std::string file = Write("share.lcf", "MODEL \"SHARE\"\nR 1,1 = 0.2\nL 1,1 = 2.7\nC 1,1 = 1.1\nEND\n");
    const std::string copy = Write("copy.lcf", "MODEL \"SHARE\"\nR 1,1 = 0.2\nL 1,1 = 2.7\nC 1,1 = 1.1\nEND\n");
    const int before = lytlFitCount();
    struct Case {
        std::string file;
        double metres;
        int added;  // fits kept after this instance's set-up, beyond those before
    };
    const Case cases[] = {{file, 0.5, 1}, {file, 0.5, 1}, {copy, 0.5, 1}, {file, 0.7, 2}, {copy, 0.7, 2}};
    for (const Case& c : cases) {
        TCall call(1, c.file, "share", c.metres);
        call.Init();
        call.Load(MIF_DC, true);
        call.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
        ASSERT_FALSE(cmFatalPending()) << cmLastReport();
        EXPECT_EQ(before + c.added, lytlFitCount()) << c.metres;
        call.Destroy();
    }
}

// A DC point and an AC sweep after a transient of the same instance see the two-ports of the line,
// and the next transient starts again from the new DC state.
TEST_F(TLytlDevice, DcAndAcAfterATransient)
{
    TCall call(1, Write("line1.lcf", kLine1), "line1", 1.0);
    const TTerminals term(1);
    call.Init();
    const std::vector<double> v{0.8, 0.0, 0.5, 0.1};
    term.apply(call, v);
    call.Load(MIF_DC, true);
    const std::vector<double> dc = term.currents(call);
    call.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
    call.Load(MIF_TRAN, true, 2e-12, 1e-12, 0.0);
    call.Load(MIF_DC, true);
    EXPECT_EQ(dc, term.currents(call));
    call.Load(MIF_AC, true, kTwoPi * 1e6);
    const std::vector<Cx> ac = term.acCurrents(call, {Cx(1, 0), Cx(0, 0), Cx(0, 0), Cx(0, 0)});
    EXPECT_GT(std::abs(ac[0]), 1e-3);
    EXPECT_LT(std::abs(ac[0] + ac[1]), 1e-12);
    call.Load(MIF_DC, true);
    EXPECT_EQ(dc, term.currents(call));
    term.apply(call, v);
    call.Load(MIF_TRAN, true, 1e-12, 0.0, 0.0);
    const std::vector<double> i = term.currents(call);
    for (int e = 0; e < 4; ++e)
        EXPECT_NEAR(dc[size_t(e)], i[size_t(e)], 1e-12);
    EXPECT_FALSE(cmFatalPending()) << cmLastReport();
}
