// The table model of conductors thinner than ten skin depths against the static solver's own
// solves at the table's frequencies: every R entry, off the diagonal too, within 1% of
// sqrt(R_ii R_jj) (the finite-element side stands in; the static solver is the real one).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;

namespace {

// `count` copper strips w x t um, `gap` um apart, 100 um over a plane (or over a return strip
// 50 um below them in air), and a 19-point LOG table from 1 Hz to 1 GHz.
std::string Strips(int count, double w, double t, double gap, bool returnStrip)
{
    std::ostringstream s;
    s << "LINEARUNITS UM\nNAME THIN\nSTACK\n"
      << (returnStrip ? "ILD1 H=200 E=1 TAND=0\n" : "ILD1 H=100 E=4 TAND=0.02\nBACKPLANE H=17 SIGMA=5.8E7\n")
      << "CONDUCTORS\n";
    for (int k = 0; k < count; ++k) {
        const double x = k * (w + gap);
        s << "SIGNAL s" << k << " X1=" << x << " Z1=100 X2=" << x + w << " Z2=" << 100 + t
          << " SIGMA=5.8E7\n";
    }
    if (returnStrip)
        s << "RETURN g X1=0 Z1=50 X2=" << count * w + (count - 1) * gap << " Z2=" << 50 + t
          << " SIGMA=5.8E7\n";
    s << "ANALYSIS\nFREQUENCY BEGIN=1 END=1E9 POINTS=19\nEND\n";
    return s.str();
}

}  // namespace

TEST(FsvrThinTable, EveryEntryMeetsTheStaticSolveAtItsFrequency)
{
    const struct {
        const char* name;
        int count;
        double w, t, gap;
        bool returnStrip;
    } cases[] = {
        {"one strip, 1 um", 1, 200, 1, 0, false},
        {"one strip, 5 um", 1, 200, 5, 0, false},
        {"one strip, 10 um", 1, 200, 10, 0, false},
        {"two strips, 1 um", 2, 100, 1, 100, false},
        {"two strips, 5 um", 2, 100, 5, 100, false},
        {"two strips, 10 um", 2, 100, 10, 100, false},
        {"three strips, 1 um", 3, 100, 1, 50, false},
        {"three strips, 10 um", 3, 100, 10, 50, false},
        // The shared return's mutual resistance falls below its DC value on the way up.
        {"two strips over a return strip, 10 um", 2, 100, 10, 100, true},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub(true);
        TORVFSvr driver;
        int32_t code = -1;
        const std::string text = Strips(c.count, c.w, c.t, c.gap, c.returnStrip);
        orvtest::CapturedStdout([&] { code = driver.ParseAndSolve(orvtest::SplitLines(text), FSVR_FORM_TABLE); });
        ASSERT_EQ(code, 0) << c.name;
        const FSvrResult* res = driver.Root()->fsvrRes;
        ASSERT_EQ(res->count, 19) << c.name;
        const int32_t n = c.count;
        FSvrSettings* s = driver.Root()->settings;
        double worst = 0.0;
        std::string where;
        for (int32_t k = 1; k + 1 < res->count; ++k) {
            const double f = res->freqs[k];
            FSvrRlgc* direct = nullptr;
            ASSERT_EQ(fsvrNewRlgc(n, &direct), 0);
            s->fStart = s->fStop = f;
            ASSERT_EQ(SolverTable[FSVR_STATIC_SOLVER]->Solve(direct, 0), 0) << c.name << " at " << f;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j <= i; ++j) {
                    const double scale = std::sqrt(direct->R[i][i] * direct->R[j][j]);
                    const double e = std::fabs(res->points[k]->R[i][j] - direct->R[i][j]) / scale;
                    if (e > worst) {
                        worst = e;
                        where = "R" + std::to_string(i + 1) + std::to_string(j + 1) + " at " + std::to_string(f);
                    }
                }
            fsvrFreeRlgc(direct);
        }
        EXPECT_LT(worst, 0.01) << c.name << ": " << where;
    }
}
