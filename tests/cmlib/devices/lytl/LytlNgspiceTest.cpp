// The lossy coupled-line devices in the real simulator (the stand-alone program loading the
// deliverable from a ".spiceinit", and embedded in the SPICE stage), against the simulator's own
// lossy lines LTRA and TXL and closed forms: source PWL 0 V at 100 ps rising to 1 V at 150 ps
// through 50 ohm, 50 ohm loads, the line R 10 ohm/m, L 250 nH/m, C 100 pF/m, 1 m.

#include <gtest/gtest.h>

#include "cmlib/lines/LineDeck.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/writers/FSvrModelWriters.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using linefix::lineCard;
using linefix::TWaves;

const char* const kLine1 = "MODEL \"LINE1\"\nFREQ = 1e9\nR 1,1 = 0.1\nL 1,1 = 2.5\nC 1,1 = 1.0\nEND\n";
// a symmetric pair of equal resistances: its even and odd modes are single lines
const char* const kPair = "MODEL \"PAIR\"\nFREQ = 1e9\nR 1,1 = 0.1\nR 2,2 = 0.1\nL 1,1 = 3.5\nL 1,2 = 1.0\n"
                          "L 2,2 = 3.5\nC 1,1 = 1.2\nC 2,1 = -0.3\nC 2,2 = 1.2\nEND\n";
const char* const kUnequal = "MODEL \"PAIR\"\nR 1,1 = 0.1\nR 2,2 = 0.2\nL 1,1 = 3.5\nL 1,2 = 1.0\nL 2,2 = 3.5\n"
                             "C 1,1 = 1.2\nC 2,1 = -0.3\nC 2,2 = 1.2\nEND\n";
const char* const kSource = "vs src 0 pwl(0 0 100p 0 150p 1)\n";

class TLytlDeck : public linefix::TLineDeck {
protected:
    void SetUp() override
    {
        linefix::TLineDeck::SetUp();
        if (IsSkipped())
            return;
        tmp.Write("line1.lcf", kLine1);
        tmp.Write("pair.lcf", kPair);
        tmp.Write("unequal.lcf", kUnequal);
    }
    // Worst distance of wave b from the range wave a spans over each point and its neighbours
    // (models whose edges sit a time step apart compare by their levels).
    static double worstOutside(const TWaves& w, const std::string& a, const std::string& b)
    {
        double worst = 0.0;
        const std::vector<double>& y = w[a];
        for (size_t k = 1; k + 1 < w.t.size(); ++k) {
            const double lo = std::min({y[k - 1], y[k], y[k + 1]}), hi = std::max({y[k - 1], y[k], y[k + 1]});
            const double v = w[b][k];
            worst = std::max(worst, std::max(lo - v, v - hi));
        }
        return worst;
    }
};

// Two single-line references: LTRA and TXL of the same R, L, C beside lytl1 in one deck.
std::string lineBesideLtraAndTxl(const std::string& source, const std::string& analysis)
{
    std::ostringstream d;
    d << "lytl1, ltra and txl\n" << source << "rs src n0 50\n" << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
      << ".model mline lytl1(file=\"line1.lcf\" model=\"line1\" length=1)\nrl f0 0 50\n"
      << "rs2 src m0 50\no1 m0 0 g0 0 mltra\n.model mltra ltra r=10 l=250n g=0 c=100p len=1\nrl2 g0 0 50\n"
      << "rs3 src k0 50\ny1 k0 0 h0 0 mtxl length=1\n.model mtxl txl r=10 l=250n g=0 c=100p length=1\n"
      << "rl3 h0 0 50\n" << analysis << ".end\n";
    return d.str();
}

} // namespace

// The transient of lytl1 against LTRA and TXL: far end crossing 0.2 V at 5.122 ns, 0.45279 V at
// 6 ns, 0.45455 V at 39 ns, near end 0.5140 V at 3 ns; within 3 mV of LTRA at every point and of
// TXL allowing one time step (TXL's edges come a picosecond later, 9 mV apart from LTRA's there).
TEST_F(TLytlDeck, SingleLineMatchesLtraAndTxl)
{
    TWaves w;
    cmhost::TRun r = run(lineBesideLtraAndTxl(kSource, ".tran 10p 40n 0 10p\n"), &w);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(w.t.size(), 1000u) << r.output;
    EXPECT_NEAR(5.122e-9, w.rise("v(f0)", 0.2), 1e-12);
    EXPECT_NEAR(w.rise("v(g0)", 0.2), w.rise("v(f0)", 0.2), 1e-12);
    EXPECT_NEAR(0.45279, w.at("v(f0)", 6e-9), 2e-5);
    EXPECT_NEAR(0.45455, w.at("v(f0)", 39e-9), 3e-4);
    EXPECT_NEAR(0.5140, w.at("v(n0)", 3e-9), 2e-4);
    EXPECT_LT(w.maxDiff("v(n0)", "v(m0)"), 3e-3);
    EXPECT_LT(w.maxDiff("v(f0)", "v(g0)"), 3e-3);
    EXPECT_LT(worstOutside(w, "v(n0)", "v(k0)"), 3e-3);
    EXPECT_LT(worstOutside(w, "v(f0)", "v(h0)"), 3e-3);
    EXPECT_EQ(0.0, w.at("v(f0)", 5e-9));  // nothing before the delay
}

// DC operating point 0.54545 / 0.45455 V (the line's 10 ohm in series), and the AC response of
// LTRA from 1 kHz to 10 GHz.
TEST_F(TLytlDeck, DcAndAcMatchLtra)
{
    const std::string control = ".control\nop\nprint v(n0) v(f0)\nac dec 10 1e3 1e10\n"
                                "let dm = maximum(abs(vm(f0) - vm(g0)))\nlet dp = maximum(abs(vp(f0) - vp(g0)))\n"
                                "let dn = maximum(abs(vm(n0) - vm(m0)))\nprint dm dp dn\nquit\n.endc\n";
    cmhost::TRun r = run(lineBesideLtraAndTxl("vs src 0 dc 1 ac 1\n", control));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(60.0 / 110.0, printed(r.output, "v(n0)"), 1e-5) << r.output;
    EXPECT_NEAR(50.0 / 110.0, printed(r.output, "v(f0)"), 1e-5);
    EXPECT_LT(printed(r.output, "dm"), 1e-6);
    EXPECT_LT(printed(r.output, "dp"), 1e-6);
    EXPECT_LT(printed(r.output, "dn"), 1e-6);
}

// A coupled pair of equal resistances driven in its even and its odd mode is the single LTRA
// line of that mode (L 450 / 250 nH/m, C 90 / 150 pF/m): within 3 mV at every point.
TEST_F(TLytlDeck, CoupledPairModesMatchLtra)
{
    struct Case {
        const char* mode;
        int sign;
        const char* ltra;
    };
    for (const Case& c : {Case{"even", 1, "r=10 l=450n g=0 c=90p"}, Case{"odd", -1, "r=10 l=250n g=0 c=150p"}}) {
        SCOPED_TRACE(c.mode);
        std::ostringstream d;
        d << "pair\nva a 0 pwl(0 0 100p 0 150p 1)\nvb b 0 pwl(0 0 100p 0 150p " << c.sign << ")\n"
          << "r1 a n0 50\nr2 b n1 50\nr3 f0 0 50\nr4 f1 0 50\n"
          << lineCard("a1", {"n0", "n1"}, "0", {"f0", "f1"}, "0", "mpair")
          << ".model mpair lytl2(file=\"pair.lcf\" model=\"pair\" length=1)\n"
          << "r5 a m0 50\no1 m0 0 g0 0 mltra\n.model mltra ltra " << c.ltra << " len=1\nr7 g0 0 50\n"
          << ".tran 5p 40n 0 5p\n.end\n";
        TWaves w;
        cmhost::TRun r = run(d.str(), &w);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_GT(w.t.size(), 1000u) << r.output;
        EXPECT_LT(w.maxDiff("v(n0)", "v(m0)"), 3e-3);
        EXPECT_LT(w.maxDiff("v(f0)", "v(g0)"), 3e-3);
        for (size_t k = 0; k < w.t.size(); ++k)
            ASSERT_NEAR(c.sign * w["v(f0)"][k], w["v(f1)"][k], 1e-9) << w.t[k];
    }
}

// lytl2 of unequal resistances with 0 V sources in every terminal, NR grounded, FR to ground
// through 1 ohm: i_NR = -sum i_Ni and i_FR = -sum i_Fi at every time point, the DC point
// included (a reference pair stamped from the first row alone lets current pass from one
// reference to the other).
TEST_F(TLytlDeck, CurrentsOfEachEndReturnThroughItsReference)
{
    std::ostringstream d;
    d << "kcl\nvs src 0 pulse(0.5 1.5 100p 50p 50p 2n 4n)\nrs0 src a0 50\nvn0 a0 n0 0\nrs1 src a1 20\nvn1 a1 n1 0\n"
      << "vnr nr 0 0\nvf0 f0 b0 0\nrl0 b0 0 50\nvf1 f1 b1 0\nrl1 b1 0 75\nvfr fr x 0\nrx x 0 1\n"
      << lineCard("a1", {"n0", "n1"}, "nr", {"f0", "f1"}, "fr", "mpair")
      << ".model mpair lytl2(file=\"unequal.lcf\" model=\"pair\" length=1)\n.tran 10p 20n 0 10p\n"
      << ".control\nrun\nwrite out.raw i(vn0) i(vn1) i(vnr) i(vf0) i(vf1) i(vfr)\nquit\n.endc\n.end\n";
    const std::string file = tmp.Write("deck.cir", d.str());
    cmhost::TRun r = cmhost::runProgram({cmhost::kNgspice, "-b", file}, "", tmp.Path());
    ASSERT_EQ(r.status, 0) << r.output;
    ORV::TRawReader reader(nullptr);
    ASSERT_TRUE(reader.Read(dir + "out.raw")) << r.output;
    ASSERT_EQ(6u, reader.ColumnNames().size());
    const double* i[6];
    for (int c = 0; c < 6; ++c)
        i[c] = reader.Data(c);
    ASSERT_GT(reader.PointCount(), 500);
    EXPECT_GT(std::fabs(i[0][0]), 1e-3);  // the DC point carries current
    for (int k = 0; k < reader.PointCount(); ++k) {
        ASSERT_NEAR(i[0][k] + i[1][k], i[2][k], 1e-10) << reader.XData()[k];
        ASSERT_NEAR(-(i[3][k] + i[4][k]), i[5][k], 1e-10) << reader.XData()[k];
    }
}

// A line into a diode clamp, with a tight tolerance, makes the simulator reject and retry hundreds
// of time points; the retried points leave the line's state as it was, so it keeps following
// LTRA (to 2.4 mV here; a state advanced by retries is off by tenths of a volt).
TEST_F(TLytlDeck, RejectedTimePointsLeaveTheLineIntact)
{
    std::ostringstream d;
    d << "clamp\nvs src 0 pulse(0 3 100p 50p 50p 4n 10n)\nrs src n0 30\n"
      << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
      << ".model mline lytl1(file=\"line1.lcf\" model=\"line1\" length=0.3)\n"
      << "d1 f0 c1 dd\nvc c1 0 0.7\ncl f0 0 0.2p\nrs2 src m0 30\no1 m0 0 g0 0 mltra\n"
      << ".model mltra ltra r=10 l=250n g=0 c=100p len=0.3\nd2 g0 c2 dd\nvc2 c2 0 0.7\ncl2 g0 0 0.2p\n"
      << ".model dd d(is=1e-14 n=1 rs=2)\n.options reltol=1e-5\n.tran 2p 20n 0 2p\n.control\nrun\nrusage all\n"
      << "write out.raw v(n0) v(f0) v(m0) v(g0)\nquit\n.endc\n.end\n";
    const std::string file = tmp.Write("deck.cir", d.str());
    cmhost::TRun r = cmhost::runProgram({cmhost::kNgspice, "-b", file}, "", tmp.Path());
    ASSERT_EQ(r.status, 0) << r.output;
    ORV::TRawReader reader(nullptr);
    ASSERT_TRUE(reader.Read(dir + "out.raw")) << r.output;
    const double* v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = reader.Data(c);
    double nearDiff = 0.0, farDiff = 0.0, peak = 0.0;
    for (int k = 0; k < reader.PointCount(); ++k) {
        nearDiff = std::max(nearDiff, std::fabs(v[0][k] - v[2][k]));
        farDiff = std::max(farDiff, std::fabs(v[1][k] - v[3][k]));
        peak = std::max(peak, v[1][k]);
    }
    const size_t at = r.output.find("Rejected timepoints");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_GT(std::atoi(r.output.c_str() + r.output.find('=', at) + 1), 100) << "few retries happened";
    EXPECT_LT(nearDiff, 5e-3);
    EXPECT_LT(farDiff, 5e-3);
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.7);  // clamped
}

// A W-element table of a lossy pair written by the field solver's table writer (R rising with
// frequency, G per hertz) gives the waves of the same points read from a tabular RLGC file.
TEST_F(TLytlDeck, FieldSolverTableEndToEnd)
{
    const std::vector<double> freqs = {1.0, 1e7, 1e8, 1e9, 5e9};
    std::vector<ORV::FSvrRlgc*> points;
    for (double f : freqs) {
        ORV::FSvrRlgc* p = nullptr;
        ASSERT_EQ(0, ORV::fsvrNewRlgc(2, &p));
        const double skin = 0.05 + 0.8 * std::sqrt(f / 1e9);
        const double R[2][2] = {{skin, 0.15 * skin}, {0.15 * skin, skin}};
        const double L[2][2] = {{3.6 - 0.1 * f / 5e9, 1.0}, {1.0, 3.6 - 0.1 * f / 5e9}};
        const double C[2][2] = {{1.2, -0.3}, {-0.3, 1.2}};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                p->R[i][j] = R[i][j];
                p->L[i][j] = L[i][j];
                p->C[i][j] = C[i][j];
                p->G[i][j] = (i == j ? 2e-14 : -4e-15) * 6.28318530717959;  // tan delta ~ 0.02, per Hz
            }
        points.push_back(p);
    }
    std::string tab;
    ASSERT_TRUE(ORV::fsvrWriteTableModel(tab, int32_t(points.size()), points.data(), freqs.data(), "lossy"));
    for (ORV::FSvrRlgc* p : points)
        ORV::fsvrFreeRlgc(p);
    tmp.Write("lossy.tab", tab);
    // the same points as the reader gives them, as a tabular RLGC file
    ORV::cmPool* pool = nullptr;
    ORV::cmPoolCreate(4096, &pool);
    ORV::lcfModel* head = nullptr;
    ASSERT_EQ(ORV::LCF_OK, ORV::lcfReadTable(tab.c_str(), &pool, &head, 0));
    ASSERT_NE(nullptr, head);
    ASSERT_GE(head->pointCount, int(freqs.size()));
    std::ostringstream lcf;
    lcf.precision(9);
    lcf << "MODEL \"LOSSY\"\n";
    for (const ORV::lcfPoint* p = head->first; p; p = p->next) {
        lcf << "FREQ = " << p->frequency << "\n";
        const char letters[] = {'R', 'L', 'G', 'C'};
        double** const m[] = {p->R, p->L, p->G, p->C};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j <= i; ++j)
                    lcf << letters[k] << " " << i + 1 << "," << j + 1 << " = " << m[k][i][j] << "\n";
    }
    lcf << "END\n";
    ORV::cmPoolFree(pool);
    tmp.Write("lossy.lcf", lcf.str());

    std::ostringstream d;
    d << "table\nva a 0 pwl(0 0 100p 0 130p 1)\nr1 a n0 50\nr2 0 n1 50\nr3 f0 0 50\nr4 f1 0 50\n"
      << lineCard("a1", {"n0", "n1"}, "0", {"f0", "f1"}, "0", "mtab")
      << ".model mtab lytl2(file=\"lossy.tab\" model=\"lossy\" length=0.3)\n"
      << "r5 a m0 50\nr6 0 m1 50\nr7 g0 0 50\nr8 g1 0 50\n"
      << lineCard("a2", {"m0", "m1"}, "0", {"g0", "g1"}, "0", "mlcf")
      << ".model mlcf lytl2(file=\"lossy.lcf\" model=\"lossy\" length=0.3)\n.tran 2p 10n 0 2p\n.end\n";
    TWaves w;
    cmhost::TRun r = run(d.str(), &w);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(w.t.size(), 1000u) << r.output;
    for (const char* pair : {"0", "1"}) {
        EXPECT_LT(w.maxDiff(std::string("v(n") + pair + ")", std::string("v(m") + pair + ")"), 1e-4);
        EXPECT_LT(w.maxDiff(std::string("v(f") + pair + ")", std::string("v(g") + pair + ")"), 1e-4);
    }
    // the loss shows: a lossless matched pair would reach 0.5 V, the DC level is below it
    EXPECT_GT(w.at("v(f0)", 9e-9), 0.4);
    EXPECT_LT(w.at("v(f0)", 9e-9), 0.5);
    EXPECT_GT(std::fabs(w.at("v(f1)", 2e-9)), 1e-3);  // far-end crosstalk
}

// A circuit run after another in one simulator process is not held to the first one's step limit:
// after a 1 cm line (50 ps) the next circuit's 1 m lines take the steps they take on their own.
TEST_F(TLytlDeck, TheNextCircuitIsNotHeldToTheLastOnesSteps)
{
    for (const char* family : {"lytl1", "lltl1"}) {
        SCOPED_TRACE(family);
        auto deck = [&](const std::string& title, double metres) {
            std::ostringstream d;
            d << title << "\nvs src 0 pulse(0 1 1n 100p 100p 20n 40n)\nrs src n0 50\n"
              << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline") << ".model mline " << family
              << "(file=\"line1.lcf\" model=\"line1\" length=" << metres << ")\nrl f0 0 50\n.tran 1n 60n\n";
            return d.str();
        };
        tmp.Write("long.cir", deck("long", 1.0) + ".end\n");
        cmhost::TRun alone = run(deck("long alone", 1.0) + ".control\nrun\nlet n = length(time)\nprint n\nquit\n.endc\n.end\n");
        cmhost::TRun after = run(deck("short first", 0.01) +
                                 ".control\nrun\nlet m = length(time)\nprint m\nsource long.cir\nrun\n"
                                 "let n = length(time)\nprint n\nquit\n.endc\n.end\n");
        ASSERT_EQ(alone.status, 0) << alone.output;
        ASSERT_EQ(after.status, 0) << after.output;
        const double m = printed(after.output, "m"), n = printed(alone.output, "n");
        EXPECT_GT(m, 1000) << after.output;  // 60 ns in steps of at most 50 ps
        EXPECT_LT(n, 400) << alone.output;
        EXPECT_EQ(n, printed(after.output.substr(after.output.find("\nm ")), "n")) << after.output;
    }
}

TEST_F(TLytlDeck, ReportsStopTheRun)
{
    struct Case {
        const char* what;
        std::string model;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"absent model", "file=\"line1.lcf\" model=\"other\" length=1", "a1: [E1002] missing model OTHER in the given tabular file."},
        {"missing file", "file=\"none.lcf\" model=\"line1\" length=1", "a1: [F1004] tabular file can't be opened or found."},
        {"600 m", "file=\"line1.lcf\" model=\"line1\" length=600", "a1: [F1015] line length 60000 is invalid."},
        {"10 micrometres", "file=\"line1.lcf\" model=\"line1\" length=1e-5", "a1: [I1001] delay is very small, treated as a short line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream d;
        d << "reports\nvs src 0 dc 1\nrs src n0 50\n" << lineCard("a1", {"n0"}, "0", {"f0"}, "0", "mline")
          << ".model mline lytl1(" << c.model << ")\nrl f0 0 50\n.tran 1p 1n\n.print tran v(f0)\n.end\n";
        cmhost::TRun r = run(d.str());
        EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
        // a fatal report ends the batch run at once, with status 1
        const bool fatal = std::string(c.what) != "10 micrometres";
        EXPECT_EQ(fatal ? 1 : 0, r.status) << r.output;
        EXPECT_EQ(r.output.find("simulation(s) aborted"), std::string::npos) << r.output;
    }
}

// Embedded: a sub-circuit with the short line card runs in the SPICE stage of the deliverable; a
// 1 m lossy line into 50 ohm doubled by a gain stage hands a step back 5 ns (500 samples) late,
// settling at 100 / 110 (10 ohm of series loss).
TEST_F(TLytlDeck, EmbeddedThroughTheSpiceStage)
{
    auto model = embeddedLine("lytl1", "file=\"" + dir + "line1.lcf\" model=\"LINE1\" length=1");
    ASSERT_TRUE(model && model->handle) << "deliverable or model";
    EXPECT_EQ(model->initResult, 1) << model->message;
    std::vector<double> x(2048, 1.0);
    for (size_t k = 0; k < 100; ++k)
        x[k] = 0.0;
    ASSERT_EQ(model->getWave(x), 1) << model->message;
    EXPECT_NEAR(0.0, x[590], 1e-6);
    EXPECT_GT(x[620], 0.8);
    EXPECT_NEAR(100.0 / 110.0, x[2000], 2e-3);
}
