// Coupled tables of many lines in the real simulator. A table of equal self and equal mutual
// terms has two modes: the common one (all lines alike) and n - 1 equal differential ones. With
// equal terminations everywhere, driving line 0 alone splits into 1/n of the common mode and the
// rest differential, so the far ends are sums of two single lines of the simulator's own (T for
// the lossless, LTRA for the lossy lines): v(f0) = c/n + (1 - 1/n) d and v(fk) = (c - d)/n.
//
// The simulator's instance-card parser keeps every token of one code-model card in a fixed
// table of 512 entries: a card of C two-node connections takes about 5 C + 4 of them, so the
// line devices of seven lines or more (120 connections and up) overrun it into the globals that
// follow. The cases below show it with the simulator's own code model: a long card of its summer
// beside a six-line device that runs alone.

#include <gtest/gtest.h>

#include "cmlib/lines/LineDeck.h"

#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using linefix::lineCard;
using linefix::TWaves;

const char* const kAnalogLibrary = "/usr/lib/x86_64-linux-gnu/ngspice/analog.cm";

// L 3.5 / 0.3 nH/cm, C 1.2 / -0.05 pF/cm (and R 0.1 ohm/cm on each line when lossy).
struct TUniformTable {
    int n;
    bool lossy;
    double commonL() const { return 3.5 + 0.3 * (n - 1); }
    double commonC() const { return 1.2 - 0.05 * (n - 1); }
    static double diffL() { return 3.5 - 0.3; }
    static double diffC() { return 1.2 + 0.05; }
    std::string text() const
    {
        std::ostringstream t;
        t << "MODEL \"BUS\"\nFREQ = 1e9\n";
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) {
                t << "L " << i << "," << j << " = " << (i == j ? 3.5 : 0.3) << "\n";
                t << "C " << i << "," << j << " = " << (i == j ? 1.2 : -0.05) << "\n";
                if (lossy && i == j)
                    t << "R " << i << "," << i << " = 0.1\n";
            }
        t << "END\n";
        return t.str();
    }
};

class TCoupledLines : public linefix::TLineDeck {
protected:
    // Line 0 driven through 50 ohm, the other near ends and every far end into 50 ohm; the two
    // modal reference lines (c, d) driven by the same source; cards added before ".tran".
    std::string deck(const TUniformTable& table, const std::string& extra = "")
    {
        tmp.Write("bus.lcf", table.text());
        const int n = table.n;
        const double len = table.lossy ? 1.0 : 0.1;  // m
        std::vector<std::string> nearEnds, farEnds;
        std::ostringstream d;
        d.precision(12);
        d << "coupled " << n << "\nvs src 0 pwl(0 0 100p 0 150p 1)\nr0 src n0 50\n";
        for (int i = 0; i < n; ++i) {
            nearEnds.push_back("n" + std::to_string(i));
            farEnds.push_back("f" + std::to_string(i));
            if (i > 0)
                d << "r" << i << " n" << i << " 0 50\n";
            d << "rl" << i << " f" << i << " 0 50\n";
        }
        d << lineCard("a1", nearEnds, "0", farEnds, "0", "mbus") << ".model mbus " << (table.lossy ? "lytl" : "lltl")
          << n << "(file=\"bus.lcf\" model=\"bus\" length=" << len << ")\n";
        struct Mode {
            const char* name;
            double L, C;  // nH/cm, pF/cm
        };
        for (const Mode& m : {Mode{"c", table.commonL(), table.commonC()}, Mode{"d", TUniformTable::diffL(), TUniformTable::diffC()}}) {
            d << "rs" << m.name << " src " << m.name << "0 50\nrl" << m.name << " " << m.name << "1 0 50\n";
            if (table.lossy)
                d << "o" << m.name << " " << m.name << "0 0 " << m.name << "1 0 m" << m.name << "\n.model m" << m.name
                  << " ltra r=10 l=" << m.L * 1e-7 << " g=0 c=" << m.C * 1e-10 << " len=" << len << "\n";
            else
                d << "t" << m.name << " " << m.name << "0 0 " << m.name << "1 0 z0=" << std::sqrt(m.L / m.C * 1e3)
                  << " td=" << std::sqrt(m.L * m.C * 1e-21) * len * 100 << "\n";
        }
        d << extra << ".tran 1p " << (table.lossy ? "12n" : "3n") << " 0 1p\n.end\n";
        return d.str();
    }
};

} // namespace

// Six lossless and three, four and six lossy coupled lines (two, three and five equal
// differential modes) against the sums of their modal lines at every point.
TEST_F(TCoupledLines, UniformTablesAreTheSumsOfTheirModes)
{
    for (const TUniformTable& table : {TUniformTable{6, false}, TUniformTable{3, true}, TUniformTable{4, true},
                                       TUniformTable{6, true}}) {
        SCOPED_TRACE(std::string(table.lossy ? "lytl" : "lltl") + std::to_string(table.n));
        const bool lossy = table.lossy;
        TWaves w;
        cmhost::TRun r = run(deck(table), &w);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_GT(w.t.size(), 100u) << r.output;
        const double n = table.n;
        double victim = 0.0, aggressor = 0.0, crosstalk = 0.0;
        for (size_t k = 0; k < w.t.size(); ++k) {
            const double c = w["v(c1)"][k], d = w["v(d1)"][k];
            aggressor = std::max(aggressor, std::fabs(w["v(f0)"][k] - (c / n + (1 - 1 / n) * d)));
            for (int i = 1; i < table.n; ++i)
                victim = std::max(victim, std::fabs(w["v(f" + std::to_string(i) + ")"][k] - (c - d) / n));
            crosstalk = std::max(crosstalk, std::fabs(w["v(f1)"][k]));
        }
        // the lossy line's fits against LTRA's convolution, as for one line; the lossless modes
        // differ only where the ramp's corners fall between time points
        const double tolerance = lossy ? 3e-3 : 1e-4;
        EXPECT_LT(aggressor, tolerance);
        EXPECT_LT(victim, tolerance);
        EXPECT_GT(crosstalk, 0.01);  // the modes do arrive apart
    }
}

// The runs the card length decides: six lossless and three lossy lines run alone; the same decks
// with one summer card of 260 inputs (about 530 tokens) stop at the edge, as seven coupled lines
// do.
TEST_F(TCoupledLines, CardsLongerThanTheParsersTableStopTheTransient)
{
    struct stat st;
    if (stat(kAnalogLibrary, &st) != 0)
        GTEST_SKIP() << "the simulator's analog code models are not installed";
    tmp.Write(".spiceinit", std::string("codemodel ") + kAnalogLibrary + "\n" +
                                orvtest::CodeModelLine(tmp.Path(), ORV_LIBRARY_PATH));
    std::string summer = "vx x 0 0\nasum [";
    for (int i = 0; i < 260; ++i)
        summer += " x";
    summer += " ] y msum\nry y 0 1k\n.model msum summer\n";
    struct Case {
        const char* what;
        int n;
        bool lossy;
        std::string extra;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"lltl6", 6, false, "", true},
        {"lltl6 and a long summer card", 6, false, summer, false},
        {"lytl3", 3, true, "", true},
        {"lytl3 and a long summer card", 3, true, summer, false},
        {"lltl7", 7, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWaves w;
        cmhost::TRun r = run(deck(TUniformTable{c.n, c.lossy}, c.extra), &w);
        EXPECT_EQ(c.runs, r.status == 0) << r.output;
        EXPECT_EQ(c.runs, r.output.find("Timestep too small") == std::string::npos) << r.output;
    }
}
