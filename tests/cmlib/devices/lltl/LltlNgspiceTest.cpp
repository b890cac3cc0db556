// The lossless coupled-line devices in the real simulator, against its own lossless lines (T for
// one line, CPL for coupled ones) and closed forms: source PWL 0 V at 100 ps rising to 1 V
// through 50 ohm, lines of 10 cm. Stand-alone runs load the library from a ".spiceinit"; the
// SPICE stage runs a line embedded.

#include <gtest/gtest.h>

#include "cmlib/lines/LineDeck.h"
#include "wfm/raw/TRawReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cmhost::kNgspice;

const char* const kLine1 = "MODEL \"LINE1\"\nFREQ = 1e9\nL 1,1 = 2.5\nC 1,1 = 1.0\nEND\n";
const char* const kPair = "* coupled pair\nMODEL \"PAIR\"\nFREQ = 1e6\nL 1,1 = 3.6\nL 2,2 = 3.6\nC 1,1 = 1.2\n"
                          "C 2,2 = 1.2\nFREQ = 1e9\nL 1,1 = 3.5\nL 1,2 = 1.0\nL 2,2 = 3.5\nC 1,1 = 1.2\n"
                          "C 2,1 = -0.3\nC 2,2 = 1.2\nEND\n";

using linefix::lineCard;
using linefix::TWaves;

class TLltlDeck : public linefix::TLineDeck {
protected:
    void SetUp() override
    {
        linefix::TLineDeck::SetUp();
        if (IsSkipped())
            return;
        tmp.Write("line1.lcf", kLine1);
        tmp.Write("pair.lcf", kPair);
    }
};

} // namespace

// lltl1 (50 ohm, 0.5 ns) beside the simulator's T line in one deck: the same waves at every time
// point, the crossings and levels of the closed form, for short and long time steps (a wave that
// arrived one step late would move the far-end crossing with the step).
TEST_F(TLltlDeck, SingleLineMatchesTheLosslessT)
{
    struct Case {
        const char* tmax;
        double load;
    };
    for (const Case& c : std::vector<Case>{{"1p", 50}, {"20p", 50}, {"1p", 100}, {"20p", 100}}) {
        SCOPED_TRACE(std::string(c.tmax) + " into " + std::to_string(int(c.load)));
        std::ostringstream d;
        d << "lltl1 and T\nvs src 0 pwl(0 0 100p 0 150p 1)\nrs src n0 50\n"
          << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
          << ".model mline lltl1(file=\"line1.lcf\" model=\"line1\" length=0.1)\nrl f0 0 " << c.load
          << "\nrs2 src m0 50\nt1 m0 0 g0 0 z0=50 td=0.5n\nrl2 g0 0 " << c.load << "\n.tran 1p 2n 0 "
          << c.tmax << "\n.end\n";
        TWaves w;
        cmhost::TRun r = run(d.str(), &w);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_GT(w.t.size(), 50u) << r.output;
        EXPECT_LT(w.maxDiff("v(n0)", "v(m0)"), 1e-6);
        EXPECT_LT(w.maxDiff("v(f0)", "v(g0)"), 1e-6);
        EXPECT_NEAR(0.125e-9, w.rise("v(n0)", 0.25), 1e-13);
        if (c.load == 50) {
            EXPECT_NEAR(0.625e-9, w.rise("v(f0)", 0.25), 1e-13);
            EXPECT_NEAR(0.5, w.at("v(f0)", 1.5e-9), 1e-6);  // matched: no reflection
        } else {
            EXPECT_NEAR(2.0 / 3.0, w.at("v(f0)", 1e-9), 1e-6);
            EXPECT_NEAR(0.5, w.at("v(n0)", 0.9e-9), 1e-6);
            EXPECT_NEAR(2.0 / 3.0, w.at("v(n0)", 1.5e-9), 1e-6);
        }
    }
}

// The coupled pair driven in its even and odd modes, 10 ps edges, 50 ohm everywhere, beside the
// simulator's CPL: levels and crossings of the closed form (Ze 70.71, Zo 40.82 ohm, te 0.6364,
// to 0.6124 ns), and the ramp itself to 10 uV. The CPL cuts the corners of a ramp (by up to
// 10 mV at these edges, where the closed form shows the line exact), so the CPL is compared to
// the line allowing one time step of shift: each CPL value must lie within 1 mV of the range the
// line's wave spans over the neighbouring steps.
TEST_F(TLltlDeck, CoupledPairMatchesClosedFormAndCpl)
{
    const double ze = std::sqrt(4.5 / 0.9 * 1e3), zo = std::sqrt(2.5 / 1.5 * 1e3);
    const double te = std::sqrt(4.5 * 0.9 * 1e-21) * 10, to = std::sqrt(2.5 * 1.5 * 1e-21) * 10;
    struct Case {
        const char* mode;
        int sign;
        double z, delay;
    };
    for (const Case& c : std::vector<Case>{{"even", 1, ze, te}, {"odd", -1, zo, to}}) {
        SCOPED_TRACE(c.mode);
        std::ostringstream d;
        d << "pair\nva a 0 pwl(0 0 100p 0 110p 1)\nvb b 0 pwl(0 0 100p 0 110p " << c.sign << ")\n"
          << "r1 a n0 50\nr2 b n1 50\nr3 f0 0 50\nr4 f1 0 50\n"
          << lineCard("a1", {"n0", "n1"}, "0", {"f0", "f1"}, "0", "mpair")
          << ".model mpair lltl2(file=\"pair.lcf\" model=\"pair\" length=0.1)\n"
          << "r5 a m0 50\nr6 b m1 50\nr7 g0 0 50\nr8 g1 0 50\np1 m0 m1 0 g0 g1 0 pline len=0.1\n"
          << ".model pline cpl R=0 0 0 L=3.5e-7 1e-7 3.5e-7 G=0 0 0 C=1.2e-10 -3e-11 1.2e-10 length=0.1\n"
          << ".tran 1p 3n 0 1p\n.end\n";
        TWaves w;
        cmhost::TRun r = run(d.str(), &w);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_GT(w.t.size(), 100u) << r.output;
        const double nearLevel = c.z / (50 + c.z);
        const double farLevel = nearLevel * (1 + (50 - c.z) / (50 + c.z));
        EXPECT_NEAR(nearLevel, w.at("v(n0)", 0.5e-9), 1e-6);
        EXPECT_NEAR(c.sign * nearLevel, w.at("v(n1)", 0.5e-9), 1e-6);
        EXPECT_NEAR(farLevel, w.at("v(f0)", 1e-9), 1e-6);
        EXPECT_NEAR(0.105e-9 + c.delay, w.rise("v(f0)", farLevel / 2), 0.1e-12);
        // before anything is reflected back: the delayed ramp of the closed form
        for (size_t k = 0; k < w.t.size() && w.t[k] < 100e-12 + 2 * c.delay; ++k) {
            const double x = std::min(std::max((w.t[k] - c.delay - 100e-12) / 10e-12, 0.0), 1.0);
            ASSERT_NEAR(farLevel * x, w["v(f0)"][k], 1e-5) << w.t[k];
        }
        for (const char* pair : {"0", "1"}) {
            const std::string mine[2] = {std::string("v(n") + pair + ")", std::string("v(f") + pair + ")"};
            const std::string cpl[2] = {std::string("v(m") + pair + ")", std::string("v(g") + pair + ")"};
            for (int e = 0; e < 2; ++e) {
                double worst = 0.0;
                for (size_t k = 1; k + 1 < w.t.size(); ++k) {
                    const auto& y = w[mine[e]];
                    const double lo = std::min({y[k - 1], y[k], y[k + 1]});
                    const double hi = std::max({y[k - 1], y[k], y[k + 1]});
                    const double v = w[cpl[e]][k];
                    worst = std::max(worst, std::max(lo - v, v - hi));
                }
                EXPECT_LT(worst, 1e-3) << mine[e];
            }
        }
    }
}

// The field solver's W-element table of the pair (the writer's layout) gives the waves of the
// .lcf pair: the line takes the table's highest frequency.
TEST_F(TLltlDeck, FieldSolverTableReadsAsTheSamePair)
{
    const std::string tab = std::string(ORV_SOURCE_DIR) + "/tests/cmlib/rlgc/data/pair.tab";
    tmp.Write("solved.tab", orvtest::ReadFile(tab));
    std::ostringstream d;
    d << "pair from a table\nva a 0 pwl(0 0 100p 0 110p 1)\nr1 a n0 50\nr2 0 n1 50\nr3 f0 0 50\nr4 f1 0 50\n"
      << lineCard("a1", {"n0", "n1"}, "0", {"f0", "f1"}, "0", "mlcf")
      << ".model mlcf lltl2(file=\"pair.lcf\" model=\"pair\" length=0.1)\n"
      << "r5 a m0 50\nr6 0 m1 50\nr7 g0 0 50\nr8 g1 0 50\n"
      << lineCard("a2", {"m0", "m1"}, "0", {"g0", "g1"}, "0", "mtab")
      << ".model mtab lltl2(file=\"solved.tab\" model=\"pair\" length=0.1)\n.tran 1p 3n 0 2p\n.end\n";
    TWaves w;
    cmhost::TRun r = run(d.str(), &w);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(w.t.size(), 100u) << r.output;
    EXPECT_LT(w.maxDiff("v(n1)", "v(m1)"), 1e-6);  // crosstalk
    EXPECT_LT(w.maxDiff("v(f0)", "v(g0)"), 1e-6);
    EXPECT_LT(w.maxDiff("v(f1)", "v(g1)"), 1e-6);
    EXPECT_GT(std::fabs(w.at("v(f1)", 0.75e-9)), 1e-3);  // the far end does see crosstalk
}

// DC: each conductor is 101 S between its ends. A DC point after a transient still sees the line,
// and the next transient starts from the new operating point with its current flowing.
TEST_F(TLltlDeck, DcInsideACircuitAndAfterATransient)
{
    std::ostringstream d;
    d << "dc\nvs src 0 dc 1\nrs src n0 50\n" << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
      << ".model mline lltl1(file=\"line1.lcf\" model=\"LINE1\" length=0.1)\nrl f0 0 50\n"
      << ".control\nop\nprint v(n0) v(f0)\ntran 2p 1n\nmeas tran first find v(f0) at=0.9n\n"
      << "op\nlet n2 = v(n0)\nlet f2 = v(f0)\nprint n2 f2\nalter vs dc=2\ntran 2p 1n\n"
      << "meas tran second find v(f0) at=0.9n\nmeas tran low min v(f0)\nmeas tran high max v(f0)\nquit\n"
      << ".endc\n.end\n";
    cmhost::TRun r = run(d.str());
    ASSERT_EQ(r.status, 0) << r.output;
    const double i = 1.0 / (100.0 + 1.0 / 101.0);
    EXPECT_NEAR(1 - 50 * i, printed(r.output, "v(n0)"), 1e-9) << r.output;
    EXPECT_NEAR(50 * i, printed(r.output, "v(f0)"), 1e-9);
    EXPECT_NEAR(1 - 50 * i, printed(r.output, "n2"), 1e-9);
    EXPECT_NEAR(50 * i, printed(r.output, "f2"), 1e-9);
    EXPECT_NEAR(0.5, printed(r.output, "first"), 1e-6);
    EXPECT_NEAR(1.0, printed(r.output, "second"), 1e-6);
    // the second transient started from the 2 V operating point: no switching transient
    EXPECT_NEAR(100 * i, printed(r.output, "low"), 1e-6);
    EXPECT_NEAR(1.0, printed(r.output, "high"), 1e-6);
}

// A line into a diode clamp makes the simulator reject and retry time points; the retried points
// leave the history as it was, so the line keeps following the T line (within the two models'
// own step errors, some mV at 1 ps steps; a history corrupted by retries is off by tenths of a
// volt).
TEST_F(TLltlDeck, RejectedTimePointsLeaveTheWavesIntact)
{
    std::ostringstream d;
    d << "clamp\nvs src 0 pulse(0 3 100p 20p 20p 400p 1n)\nrs src n0 20\n"
      << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
      << ".model mline lltl1(file=\"line1.lcf\" model=\"LINE1\" length=0.1)\n"
      << "d1 f0 c1 dd\nvc c1 0 0.7\ncl f0 0 0.2p\nrs2 src m0 20\nt1 m0 0 g0 0 z0=50 td=0.5n\n"
      << "d2 g0 c2 dd\nvc2 c2 0 0.7\ncl2 g0 0 0.2p\n.model dd d(is=1e-14 n=1 rs=0.5)\n"
      << ".options method=gear\n.tran 1p 6n 0 1p\n.control\nrun\nrusage all\n"
      << "write out.raw v(n0) v(f0) v(m0) v(g0)\nquit\n.endc\n.end\n";
    const std::string file = tmp.Write("deck.cir", d.str());
    cmhost::TRun r = cmhost::runProgram({kNgspice, "-b", file}, "", tmp.Path());
    ASSERT_EQ(r.status, 0) << r.output;
    ORV::TRawReader reader(nullptr);
    ASSERT_TRUE(reader.Read(dir + "out.raw")) << r.output;
    std::map<std::string, const double*> col;
    for (size_t c = 0; c < reader.ColumnNames().size(); ++c)
        col[reader.ColumnNames()[c]] = reader.Data(int(c));
    ASSERT_EQ(4u, col.size());
    double nearDiff = 0.0, farDiff = 0.0, peak = 0.0;
    for (int k = 0; k < reader.PointCount(); ++k) {
        nearDiff = std::max(nearDiff, std::fabs(col["v(n0)"][k] - col["v(m0)"][k]));
        farDiff = std::max(farDiff, std::fabs(col["v(f0)"][k] - col["v(g0)"][k]));
        peak = std::max(peak, col["v(f0)"][k]);
    }
    const size_t at = r.output.find("Rejected timepoints");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_GT(std::atoi(r.output.c_str() + r.output.find('=', at) + 1), 10) << "no retries happened";
    EXPECT_LT(nearDiff, 2e-2);
    EXPECT_LT(farDiff, 5e-3);
    EXPECT_GT(peak, 1.3);
    EXPECT_LT(peak, 1.7);  // clamped
}

TEST_F(TLltlDeck, ReportsStopTheRun)
{
    tmp.Write("falling.lcf", "MODEL \"LINE1\"\nFREQ=1e9\nL 1,1=2.5\nC 1,1=1\nFREQ=1e8\nEND\n");
    tmp.Write("bad.lcf", "MODEL \"LINE1\"\nL 1,1=2.5\nC 1,1=-1\nEND\n");
    struct Case {
        const char* what;
        std::string model;
        std::string analysis;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"AC", "file=\"line1.lcf\" model=\"line1\" length=0.1", ".ac dec 2 1e6 1e9\n.print ac vm(f0)",
         "a1: [F2017] lossless t-line does not support AC mode simulation."},
        {"absent model", "file=\"line1.lcf\" model=\"other\" length=0.1", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [F2003] missing model OTHER in the given tabular file."},
        {"missing file", "file=\"none.lcf\" model=\"line1\" length=0.1", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [F2005] tabular file can't be opened or found."},
        {"falling frequencies", "file=\"falling.lcf\" model=\"line1\" length=0.1", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [F2009] frequency is not sorted in ascending order."},
        {"negative capacitance", "file=\"bad.lcf\" model=\"line1\" length=0.1", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [F2012] RLGC valud is not valid in the model file."},
        {"600 m", "file=\"line1.lcf\" model=\"line1\" length=600", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [F2016] line length 60000 is invalid."},
        {"10 micrometres", "file=\"line1.lcf\" model=\"line1\" length=1e-5", ".tran 1p 1n\n.print tran v(f0)",
         "a1: [W2001] delay is very small, treated as a short line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream d;
        d << "reports\nvs src 0 dc 1 ac 1\nrs src n0 50\n" << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
          << ".model mline lltl1(" << c.model << ")\nrl f0 0 50\n" << c.analysis << "\n.end\n";
        cmhost::TRun r = run(d.str());
        EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
        // a fatal report ends the batch run at once, with status 1
        const bool fatal = std::string(c.report).find("[F") != std::string::npos;
        EXPECT_EQ(fatal ? 1 : 0, r.status) << r.output;
        EXPECT_EQ(r.output.find("simulation(s) aborted"), std::string::npos) << r.output;
    }
}

// Embedded: a sub-circuit with the short line card runs in the SPICE stage of the deliverable;
// a matched line doubled by a gain stage hands the block back 0.5 ns (50 samples) late.
TEST_F(TLltlDeck, EmbeddedThroughTheSpiceStage)
{
    auto model = embeddedLine("lltl1", "file=\"" + dir + "line1.lcf\" model=\"LINE1\" length=0.1");
    ASSERT_TRUE(model && model->handle) << "deliverable or model";
    EXPECT_EQ(model->initResult, 1) << model->message;
    for (int block = 0; block < 2; ++block) {
        std::vector<double> in = cmhost::testBlock(256, 0.4 * block), x = in;
        ASSERT_EQ(model->getWave(x), 1) << model->message;
        for (size_t i = 60; i < x.size(); ++i)
            EXPECT_NEAR(in[i - 50], x[i], 1e-3) << "block " << block << " sample " << i;
    }
}
