// The table model's L over frequency against an independent filament solve of the whole
// cross-section with its return planes (line_inductance_ref.py): a stripline, a microstrip and a
// pair of striplines, from 1 MHz to 20 GHz, in the plain and the roughness sweep, and the DC row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;

namespace {

// A reference point: the frequency and the lower triangle of L (nH/m).
struct RefPoint {
    double f;
    std::vector<double> L;
};

struct Line {
    const char* name;
    const char* stack;
    const char* conductors;
    // The DC inductance over planes 10 and 50 mm wide (diagonal, nH/m): the DC row of a physical
    // line lies in between (a DC return current spreads over the whole plane).
    double dcNarrow, dcWide;
    std::vector<RefPoint> ref;
};

// line_inductance_ref.py's output: the points of a 10-point table to 1 GHz (1 Hz and each decade)
// and of a 32-point one to 20 GHz, from 1 MHz up (the pair's of the first).
const std::vector<Line>& Lines()
{
    static const std::vector<Line> lines = {
        {"stripline",
         "TOPPLANE H=17 SIGMA=5.8E7\nILD2 H=200 E=4 TAND=0.015\nILD1 H=217 E=4 TAND=0.015\n"
         "BACKPLANE H=17 SIGMA=5.8E7\n",
         "SIGNAL a X1=-50 Z1=200 X2=50 Z2=217 SIGMA=5.8E7\n",
         825.8,
         1136.5,
         {
             {1000000, {508.66}},
             {2058422.47, {484.34}},
             {4424108.85, {473.62}},
             {9508611.29, {469.04}},
             {10000000, {468.77}},
             {20436587.7, {463.60}},
             {43923776.6, {455.91}},
             {94404123.5, {448.69}},
             {100000000, {448.20}},
             {202900097, {441.97}},
             {436087406, {436.26}},
             {937270256, {432.05}},
             {1e+09, {431.77}},
             {2.0144483e+09, {429.06}},
             {4.32959641e+09, {427.13}},
             {9.3054784e+09, {425.82}},
             {2e+10, {424.84}},
         }},
        {"microstrip", "ILD2 H=35 E=1 TAND=0\nILD1 H=100 E=4.3 TAND=0.02\nBACKPLANE H=35 SIGMA=5.8E7\n",
         "SIGNAL a X1=-95 Z1=100 X2=95 Z2=135 SIGMA=5.8E7\n",
         697.2,
         1006.2,
         {
             {1000000, {360.69}},
             {2058422.47, {341.80}},
             {4424108.85, {331.93}},
             {9508611.29, {322.91}},
             {10000000, {322.27}},
             {20436587.7, {312.32}},
             {43923776.6, {302.59}},
             {94404123.5, {294.64}},
             {100000000, {294.12}},
             {202900097, {288.40}},
             {436087406, {284.41}},
             {937270256, {281.69}},
             {1e+09, {281.51}},
             {2.0144483e+09, {279.71}},
             {4.32959641e+09, {278.44}},
             {9.3054784e+09, {277.57}},
             {2e+10, {276.95}},
         }},
        {"stripline pair",
         "TOPPLANE H=17 SIGMA=5.8E7\nILD2 H=200 E=4 TAND=0.015\nILD1 H=217 E=4 TAND=0.015\n"
         "BACKPLANE H=17 SIGMA=5.8E7\n",
         "SIGNAL a X1=-150 Z1=200 X2=-50 Z2=217 SIGMA=5.8E7\nSIGNAL b X1=50 Z1=200 X2=150 Z2=217 SIGMA=5.8E7\n",
         825.9,
         1136.5,
         {
             {1000000, {508.53, 123.58, 508.53}},
             {10000000, {467.27, 99.42, 467.27}},
             {100000000, {443.86, 100.25, 443.86}},
             {1e+09, {426.68, 99.61, 426.68}},
         }},
    };
    return lines;
}

// The solver input of a line with a table of `points` points to `stop` Hz, with the stack-up's
// roughness model (nodules, GCTLMODELA 1) or without.
std::string Input(const Line& line, const char* stop, int points, bool rough)
{
    std::string s = std::string("LINEARUNITS UM\nNAME L\nSTACK\n") + line.stack + "CONDUCTORS\n" + line.conductors;
    if (rough) s += "GCMODEL\nSIGMA=5.8E7\nPH=4.5\nPW=9.4\nSRMS=0.8\nREFFREQ=1E9\nVER=2\n";
    s += std::string("ANALYSIS\nFREQUENCY BEGIN=1E6 END=") + stop + " POINTS=" + std::to_string(points) + "\n";
    if (rough) s += "GCTLMODELA 1\n";
    return s + "END\n";
}

}  // namespace

// Every entry within 3% of sqrt(L_ii L_jj) of the reference at every table point from 1 MHz up;
// each line's DC row between its DC inductances over planes 10 and 50 mm wide. The roughness
// sweep adds the rough surfaces' internal inductance (1% at most here) to the smooth reference's.
TEST(FsvrTableInductance, LFollowsAFilamentSolveOfTheCrossSectionFromOneMegahertz)
{
    const struct {
        std::size_t line;
        const char* stop;
        int points;
        bool rough;
    } cases[] = {
        {0, "1E9", 10, false}, {0, "1E9", 10, true},  {0, "2E10", 32, false}, {0, "2E10", 32, true},
        {1, "2E10", 32, false}, {1, "2E10", 32, true}, {2, "1E9", 10, false},
    };
    for (const auto& c : cases) {
        const Line& line = Lines()[c.line];
        const std::string where = std::string(line.name) + (c.rough ? ", rough" : "") + ", to " + c.stop;
        TORVFSvr driver;
        int32_t code = -1;
        const std::string out = orvtest::CapturedStdout([&] {
            code = driver.ParseAndSolve(orvtest::SplitLines(Input(line, c.stop, c.points, c.rough)), FSVR_FORM_TABLE);
        });
        ASSERT_EQ(code, 0) << where << "\n" << out;
        const FSvrResult* res = driver.Root()->fsvrRes;
        ASSERT_EQ(res->count, c.points) << where;
        const int32_t n = res->points[0]->n;
        int compared = 0;
        double worst = 0.0;
        std::string at;
        for (int32_t k = 0; k < res->count; ++k)
            for (const RefPoint& ref : line.ref) {
                const double f = res->freqs[k];
                if (std::fabs(ref.f / f - 1.0) > 1e-6) continue;
                ++compared;
                auto diagonal = [&](int32_t i) { return ref.L[i * (i + 1) / 2 + i]; };
                for (int32_t i = 0, e = 0; i < n; ++i)
                    for (int32_t j = 0; j <= i; ++j, ++e) {
                        const double got = res->points[k]->L[i][j] * 1e2;  // nH/cm to nH/m
                        const double err = std::fabs(got - ref.L[e]) / std::sqrt(diagonal(i) * diagonal(j));
                        if (err > worst) {
                            worst = err;
                            at = "L" + std::to_string(i + 1) + std::to_string(j + 1) + " at " + std::to_string(f) +
                                 " Hz: " + std::to_string(got) + " against " + std::to_string(ref.L[e]);
                        }
                    }
            }
        EXPECT_EQ(compared, c.points == 10 ? 4 : 13) << where;
        EXPECT_LT(worst, 0.03) << where << ": " << at;
        for (int32_t i = 0; i < n; ++i) {
            const double dc = res->points[0]->L[i][i] * 1e2;
            EXPECT_GT(dc, line.dcNarrow) << where << ": DC row L" << i + 1 << i + 1;
            EXPECT_LT(dc, line.dcWide) << where << ": DC row L" << i + 1 << i + 1;
        }
    }
}
