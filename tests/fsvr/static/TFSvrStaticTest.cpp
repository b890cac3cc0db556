// The static solver behind the solver interface: resistance and inductance of bar pairs against
// closed forms, the skin effect against a fixed graded filament grid, and its failures.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StaticRoot.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/static/FSvrInductRun.h"
#include "fsvr/static/FSvrInductSweep.h"
#include "fsvr/static/FSvrPartialL.h"
#include "fsvr/static/FSvrStaticTuning.h"

namespace {

using namespace ORV;
using orvtest::StaticRoot;

constexpr double kCopper = 5.8e7;

double Rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// Partial inductance (nH/cm for one metre) of two 100 x 35 um bars, centres dx apart.
double BarKernel(double dx)
{
    return fsvrPartialL(dx - 100.0, -35.0, 35.0, 100.0, 100.0, 35.0, 1e6) * 1e9 / 100.0;
}

TEST(TFSvrStatic, LoopPairAtOneHertz)
{
    StaticRoot s('L');
    ASSERT_EQ(s.Rect(0, 0, 100, 35, 1), 0);
    ASSERT_EQ(s.Rect(300, 0, 100, 35, 0), 0);
    s.Frequency(1.0);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(1, &r, &l), 0) << s.session()->message;
    // Two bars in series: 2 / (sigma w h) per metre.
    EXPECT_LT(Rel(r[0], 2.0 / (kCopper * 100e-6 * 35e-6) / 100.0), 1e-9);
    EXPECT_LT(Rel(r[0], 0.09852217), 5e-8);
    EXPECT_LT(Rel(l[0], 9.15042), 1e-6);
    // At 1 Hz the current is uniform: the loop inductance of the partial inductances of the bars.
    EXPECT_LT(Rel(l[0], 2.0 * (BarKernel(0.0) - BarKernel(300.0))), 1e-6);
}

TEST(TFSvrStatic, PartialPairAtOneHertz)
{
    StaticRoot s('P');
    ASSERT_EQ(s.Rect(0, 0, 100, 35, 1), 0);
    ASSERT_EQ(s.Rect(300, 0, 100, 35, 2), 0);
    s.Frequency(1.0);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(2, &r, &l), 0) << s.session()->message;
    EXPECT_LT(Rel(r[0], 0.04926108), 2e-7);
    EXPECT_LT(Rel(r[3], 0.04926108), 2e-7);
    EXPECT_LT(std::fabs(r[1]), 1e-12);
    EXPECT_EQ(r[1], r[2]);
    EXPECT_LT(Rel(l[0], 20.20211), 1e-6);
    EXPECT_LT(Rel(l[3], 20.20211), 1e-6);
    EXPECT_LT(Rel(l[1], 15.62690), 1e-6);
    EXPECT_EQ(l[1], l[2]);
    EXPECT_LT(Rel(l[0], BarKernel(0.0)), 1e-7);
    EXPECT_LT(Rel(l[1], BarKernel(300.0)), 1e-7);
}

// An 18 um copper back plane under 200 um of dielectric (er 4).
struct BackPlaneStack {
    FSvrPlane back{18e-6, kCopper};
    FSvrLayer layer{200e-6, 4.0, 0.0, 0.0, 0.02};
    FSvrStack stack{};
    int32_t SetOn(StaticRoot& s)
    {
        stack.layerCount = 1;
        stack.layers = &layer;
        stack.back = &back;
        return s.solver().SetStack(&stack);
    }
};

// R (ohm/m) and L (nH/m) of the loop pair at f Hz with the given refinement settings.
void LoopPair(double hz, int32_t maxRegrid, double thresh, double* r, double* l)
{
    StaticRoot s('L');
    FSvrSettings in;
    fsvrInitSettings(&in);
    in.inductMaxRegrid = maxRegrid;
    in.inductRegridThresh = thresh;
    ASSERT_EQ(s.solver().SetSettings(&in), 0);
    s.Rect(0, 0, 100, 35, 1);
    s.Rect(300, 0, 100, 35, 0);
    s.Frequency(hz);
    std::vector<double> rr, ll;
    ASSERT_EQ(s.Solve(1, &rr, &ll), 0) << s.session()->message;
    *r = rr[0] * 100.0;
    *l = ll[0] * 100.0;
}

// The skin effect of the loop pair once the refinement has converged, against the finest graded
// grids of skin_ref.py (9568 cells at 1 GHz: 85.59 ohm/m, 814.78 nH/m; 13992 at 4 GHz: 170.38
// ohm/m, 808.07 nH/m, each within 0.04% of the grid before).
TEST(TFSvrStatic, SkinEffectOfTheLoopPair)
{
    double r1, l1, r4, l4, rdc, ldc;
    LoopPair(1e9, 20, 1e-5, &r1, &l1);
    LoopPair(4e9, 20, 1e-5, &r4, &l4);
    LoopPair(1.0, 7, 0.008, &rdc, &ldc);
    EXPECT_LT(Rel(r1, 83.0), 0.2);
    EXPECT_LT(Rel(r1, 85.59), 0.02);
    const double ratio = r4 / r1;
    EXPECT_GE(ratio, 1.8);
    EXPECT_LE(ratio, 2.1);
    EXPECT_LT(Rel(l1, 816.0), 0.03);
    EXPECT_LT(Rel(l1, 814.78), 0.002);
    EXPECT_LT(l1, ldc);
    EXPECT_LT(l4, l1);
    EXPECT_GT(r1, 5.0 * rdc);
}

// The default refinement settings (7 regrids, threshold 0.008, fraction 0.12) against the
// references of skin_ref.py; the skin split alone gave 107.5 ohm/m for the first pair and 75.8 for
// the wide one.
TEST(TFSvrStatic, DefaultRefinementMeetsTheGradedGridReferences)
{
    struct Case {
        double w, t, pitch, hz;
        double r, l;  // ohm/m, nH/m
    } cases[] = {
        {100, 35, 300, 1e9, 85.59, 814.78},
        {100, 35, 300, 4e9, 170.38, 808.07},
        {200, 50, 260, 1e9, 70.35, 412.58},
    };
    double r[3], l[3];
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        StaticRoot s('L');
        s.Rect(0, 0, c.w, c.t, 1);
        s.Rect(c.pitch, 0, c.w, c.t, 0);
        s.Frequency(c.hz);
        std::vector<double> rr, ll;
        ASSERT_EQ(s.Solve(1, &rr, &ll), 0) << s.session()->message;
        r[k] = rr[0] * 100.0;
        l[k] = ll[0] * 100.0;
        EXPECT_LT(Rel(r[k], c.r), 0.02) << k << ": " << r[k];
        EXPECT_LT(Rel(l[k], c.l), 0.003) << k << ": " << l[k];
    }
    EXPECT_GE(r[1] / r[0], 1.8);
    EXPECT_LE(r[1] / r[0], 2.1);
    EXPECT_LT(Rel(r[1] / r[0], 170.38 / 85.59), 0.02);
}

// One bar over a back plane (the return) at 1 GHz with the default settings, against the same
// solve converged (20 regrids, threshold 1e-5: 52.28 ohm/m, 371.82 nH/m); the skin split alone gave
// 56.6 ohm/m.
TEST(TFSvrStatic, DefaultRefinementOfABarOverAPlane)
{
    StaticRoot s('L');
    BackPlaneStack stack;
    ASSERT_EQ(stack.SetOn(s), 0);
    s.Rect(0, 100, 100, 35, 1);
    s.Frequency(1e9);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(1, &r, &l), 0) << s.session()->message;
    EXPECT_LT(Rel(r[0] * 100.0, 52.28), 0.02) << r[0] * 100.0;
    EXPECT_LT(Rel(l[0] * 100.0, 371.82), 0.003) << l[0] * 100.0;
}

// A 17 um trace layer midway between two 17 um planes 417 um apart (the stack-up of the study).
struct StripStack {
    FSvrPlane top{17e-6, kCopper}, back{17e-6, kCopper};
    FSvrLayer layers[3] = {{200e-6, 4.0, 0.0, 0.0, 0.015}, {17e-6, 4.0, 0.0, kCopper, 0.015},
                           {200e-6, 4.0, 0.0, 0.0, 0.015}};
    FSvrStack stack{};
    int32_t SetOn(StaticRoot& s)
    {
        stack.layerCount = 3;
        stack.layers = layers;
        stack.back = &back;
        stack.top = &top;
        return s.solver().SetStack(&stack);
    }
};

// Three conductors at 250 um pitch with the default settings, against the same solve refined by
// every conductor in every excitation, ten steps of a share of 0.2 of all filaments:
// - bars 100 x 35 um, 200 um over a back plane, at 5 GHz (3284 filaments; eight such steps agree
//   with it within 0.065% on the diagonal and 0.8% off it). Splitting a share of all filaments at
//   each step was 0.88% low on R11 and 11.7% on R13.
// - traces 100 x 17 um between two planes, at 20 GHz (4021 filaments; eight steps agree within
//   0.073% and 0.77%). Stopping on the step-to-step change after four steps left R12 6.6% low
//   (0.28% of sqrt(R11 R22)).
// Diagonal entries within 0.75%, off-diagonal ones of at least 1% of sqrt(Rii Rjj) within 6%.
TEST(TFSvrStatic, DefaultRefinementAgainstARefinedReference)
{
    struct Case {
        const char* name;
        bool stack;
        double hz;
        double refR[3][3];  // ohm/m
        double refL[3][3];  // nH/m
    };
    const Case cases[] = {
        {"bars at 5 GHz", false, 5e9,
         {{108.6292838, 11.22133653, 4.249043162},
          {11.22133653, 111.7557454, 11.22189566},
          {4.249043162, 11.22189566, 108.6296156}},
         {{483.8383501, 144.0659034, 62.93700945},
          {144.0659034, 479.7020376, 144.0659472},
          {62.93700945, 144.0659472, 483.8383764}}},
        {"stack-up traces at 20 GHz", true, 20e9,
         {{253.3986435, 10.73253099, 0.4255208410},
          {10.73253099, 257.2054344, 10.73208184},
          {0.4255208410, 10.73208184, 253.3985103}},
         {{422.3588956, 66.51274315, 12.27399425},
          {66.51274315, 420.1567294, 66.51268023},
          {12.27399425, 66.51268023, 422.3588757}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticRoot s('L');
        BackPlaneStack bars;
        StripStack strips;
        ASSERT_EQ(c.stack ? strips.SetOn(s) : bars.SetOn(s), 0);
        for (int k = 0; k < 3; ++k) s.Rect(250.0 * k, 200, 100, c.stack ? 17 : 35, static_cast<int16_t>(k + 1));
        s.Frequency(c.hz);
        std::vector<double> r, l;
        ASSERT_EQ(s.Solve(3, &r, &l), 0) << s.session()->message;
        for (const char* what : {"R", "L"}) {
            const std::vector<double>& got = what[0] == 'R' ? r : l;
            const double(*ref)[3] = what[0] == 'R' ? c.refR : c.refL;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    if (i != j && std::fabs(ref[i][j]) < 0.01 * std::sqrt(ref[i][i] * ref[j][j])) continue;
                    EXPECT_LT(Rel(got[3 * i + j] * 100.0, ref[i][j]), i == j ? 0.0075 : 0.06)
                        << what << i + 1 << j + 1 << " " << got[3 * i + j] * 100.0;
                }
        }
    }
}

// A row of six stack-up traces: the entries of the inner traces nearly agree, each neighbour pair's
// too (with the plane started as one part under the whole row, R23 came out 8% below R34 and L22
// 0.25% above L33).
TEST(TFSvrStatic, InnerTracesOfARowAreAlike)
{
    constexpr int n = 6;
    StaticRoot s('L');
    StripStack strips;
    ASSERT_EQ(strips.SetOn(s), 0);
    for (int k = 0; k < n; ++k) s.Rect(250.0 * k, 200, 100, 17, static_cast<int16_t>(k + 1));
    s.Frequency(1e9);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(n, &r, &l), 0) << s.session()->message;
    auto at = [&](const std::vector<double>& m, int i, int j) { return m[static_cast<std::size_t>(n * i + j)]; };
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(Rel(at(r, i, i), at(r, n - 1 - i, n - 1 - i)), 1e-3) << i + 1;
        EXPECT_LT(Rel(at(l, i, i), at(l, n - 1 - i, n - 1 - i)), 1e-4) << i + 1;
    }
    EXPECT_LT(Rel(at(r, 1, 1), at(r, 2, 2)), 3e-3) << at(r, 1, 1) << " " << at(r, 2, 2);
    EXPECT_LT(Rel(at(l, 1, 1), at(l, 2, 2)), 5e-4) << at(l, 1, 1) << " " << at(l, 2, 2);
    EXPECT_LT(Rel(at(r, 1, 2), at(r, 2, 3)), 0.02) << at(r, 1, 2) << " " << at(r, 2, 3);
    EXPECT_LT(Rel(at(l, 1, 2), at(l, 2, 3)), 1e-3) << at(l, 1, 2) << " " << at(l, 2, 3);
}

TEST(TFSvrStatic, SymmetricSignalsHaveEqualDiagonals)
{
    StaticRoot s('L');
    s.Rect(-300, 0, 100, 35, 1);
    s.Rect(200, 0, 100, 35, 2);
    s.Rect(-50, 0, 100, 35, 0);  // the return between them
    s.Frequency(1e9);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(2, &r, &l), 0) << s.session()->message;
    EXPECT_LT(Rel(r[0], r[3]), 1e-3);
    EXPECT_LT(Rel(l[0], l[3]), 1e-3);
    EXPECT_EQ(r[1], r[2]);
    EXPECT_EQ(l[1], l[2]);
    EXPECT_GT(l[1], 0.0);
}

// The kernel loop's threads and the reuse of kernel values change nothing in the results.
TEST(TFSvrStatic, ResultsDoNotDependOnThreadsOrReuse)
{
    const FSvrStaticTuning saved = fsvrStaticTuning();
    std::vector<double> rr[2], ll[2];
    int64_t calls[2];
    for (int variant = 0; variant < 2; ++variant) {
        fsvrStaticTuning().threads = variant == 0 ? 1 : 4;
        fsvrStaticTuning().memo = variant == 1;
        StaticRoot s('L');
        BackPlaneStack stack;
        ASSERT_EQ(stack.SetOn(s), 0);
        for (int k = 0; k < 3; ++k) s.Rect(250.0 * k, 100, 100, 35, static_cast<int16_t>(k + 1));
        s.Frequency(1e9);
        ASSERT_EQ(s.Solve(3, &rr[variant], &ll[variant]), 0) << s.session()->message;
        calls[variant] = fsvrStaticLastStats().kernelCalls;
    }
    fsvrStaticTuning() = saved;
    EXPECT_EQ(rr[0], rr[1]);
    EXPECT_EQ(ll[0], ll[1]);
    EXPECT_LT(calls[1], calls[0]);
}

// Excitations whose systems are the same (three bars and a return bar, no planes, one refinement
// step) share one factor; the results are those of factoring each.
TEST(TFSvrStatic, ExcitationsOfTheSameSystemShareItsFactor)
{
    const FSvrStaticTuning saved = fsvrStaticTuning();
    std::vector<double> rr[2], ll[2];
    InductStats st[2];
    for (int variant = 0; variant < 2; ++variant) {
        fsvrStaticTuning().threads = 1;
        fsvrStaticTuning().memo = variant == 1;
        StaticRoot s('L');
        FSvrSettings in;
        fsvrInitSettings(&in);
        in.inductMaxRegrid = 1;
        ASSERT_EQ(s.solver().SetSettings(&in), 0);
        for (int k = 0; k < 3; ++k) s.Rect(250.0 * k, 0, 100, 35, static_cast<int16_t>(k + 1));
        s.Rect(750.0, 0, 100, 35, 0);
        s.Frequency(1e9);
        ASSERT_EQ(s.Solve(3, &rr[variant], &ll[variant]), 0) << s.session()->message;
        st[variant] = fsvrStaticLastStats();
    }
    fsvrStaticTuning() = saved;
    EXPECT_EQ(st[0].factorisations, 3);
    EXPECT_EQ(st[1].factorisations, 1);
    EXPECT_EQ(st[1].reusedSystems, 2);
    EXPECT_EQ(st[1].solves, 3);
    EXPECT_EQ(rr[0], rr[1]);
    EXPECT_EQ(ll[0], ll[1]);
}

// The first filament system alone (the table's solves of L) gives L within 0.5% of the refined
// solve's, off the diagonal too (of sqrt(L_ii L_jj)), for a bar over a plane and a pair of
// striplines from 10 kHz to 20 GHz, with a fraction of its factorisations; the session's count
// of refinement steps stays.
TEST(TFSvrStatic, TheFirstSystemGivesTheRefinedInductance)
{
    for (bool strip : {false, true})
        for (double hz : {1e4, 1e9, 2e10}) {
            std::vector<double> r[2], l[2];
            int32_t factorisations[2] = {0, 0};
            const int n = strip ? 2 : 1;
            for (int kind : {0, 1}) {
                StaticRoot s('L');
                BackPlaneStack back;
                StripStack both;
                ASSERT_EQ(strip ? both.SetOn(s) : back.SetOn(s), 0);
                for (int k = 0; k < n; ++k)
                    s.Rect(200.0 * k, strip ? 200 : 100, 100, strip ? 17 : 35, static_cast<int16_t>(k + 1));
                s.Frequency(hz);
                ASSERT_EQ(s.Solve(n, &r[kind], &l[kind], kind ? FSVR_SOLVE_FIRST_SYSTEM : 0), 0)
                    << s.session()->message;
                factorisations[kind] = fsvrStaticLastStats().factorisations;
                EXPECT_EQ(s.session()->maxRegrid, 7);
            }
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const double scale = std::sqrt(l[0][i * n + i] * l[0][j * n + j]);
                    EXPECT_NEAR(l[1][i * n + j], l[0][i * n + j], 0.005 * scale)
                        << (strip ? "striplines" : "bar") << " at " << hz << " Hz, L" << i + 1 << j + 1;
                }
            EXPECT_LE(factorisations[1], n) << hz;
            EXPECT_GT(factorisations[0], 2 * factorisations[1]) << hz;
        }
}

// A failed extraction returns TLINE_ERR and leaves no rows of an earlier one behind.
TEST(TFSvrStatic, FailedSolveDropsTheEarlierResult)
{
    StaticRoot s('L');
    s.Rect(0, 0, 100, 35, 1);
    s.Rect(300, 0, 100, 35, 0);
    s.Frequency(1.0);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(1, &r, &l), 0);
    ASSERT_NE(s.session()->resultRows, nullptr);
    s.Frequency(0.0);
    FSvrRlgc* rlgc = nullptr;
    fsvrNewRlgc(1, &rlgc);
    rlgc->R[0][0] = rlgc->L[0][0] = -7.0;
    EXPECT_EQ(s.solver().Solve(rlgc, 0), FSvrCode::TLINE_ERR);
    EXPECT_EQ(s.session()->resultRows, nullptr);
    EXPECT_STREQ(s.session()->message, "-I- Invalid Frequency");
    EXPECT_EQ(rlgc->R[0][0], -7.0);
    fsvrFreeRlgc(rlgc);
}

// One failing set-up per row: the operation, its code and the session's message.
struct Failure {
    const char* name;
    int32_t code;
    const char* message;
};

int32_t RunFailure(const std::string& name, StaticRoot& s)
{
    std::vector<double> r, l;
    FSvrPlane plane{18e-6, kCopper};
    FSvrStack stack{};
    if (name == "conductivity 0") return s.Rect(0, 0, 100, 35, 1, 0.0);
    if (name == "plane conductivity 0") {
        plane.sigma = 0.0;
        stack.back = &plane;
        return s.solver().SetStack(&stack);
    }
    if (name == "plane in partial mode") {
        StaticRoot p('P');
        stack.back = &plane;
        const int32_t code = p.solver().SetStack(&stack);
        std::strcpy(s.session()->message, p.session()->message);
        return code;
    }
    if (name == "conductor on the plane" || name == "conductor into the plane") {
        stack.back = &plane;
        s.solver().SetStack(&stack);
        s.Rect(0, name == "conductor on the plane" ? 0.0 : -5.0, 100, 35, 1);
        s.Frequency(1.0);
        return s.Solve(1, &r, &l);
    }
    if (name == "wrong node position") {
        s.settings()->mode = 1;  // polygons accepted: their rectangle has no width at x = 0
        s.Rect(10, 0, 100, 35, 1, kCopper, "POLYGON");
        s.Rect(300, 0, 100, 35, 0);
        s.Frequency(1.0);
        return s.Solve(1, &r, &l);
    }
    if (name == "absurd sizes") {  // found by the fuzz target: success with -inf as L before
        s.Rect(1.39e-312, 0, 1.07e155, 2, 1, 4.02e-87);
        s.Rect(300, 1.38e306, 1.38e306, 1.38e306, 0);
        s.Frequency(1e9);
        return s.Solve(1, &r, &l);
    }
    if (name == "polygon in mode 0") return s.Rect(10, 0, 100, 35, 1, kCopper, "POLYGON");
    if (name == "index gap") {
        s.Rect(0, 0, 100, 35, 1);
        FSvrConductor c{};
        std::strcpy(c.shape, "RECT");
        c.index = 2;
        c.sigma = kCopper;
        c.width = c.thickness = 1e-5;
        return s.solver().AddConductor(&c);
    }
    if (name == "no return path") {
        s.Rect(0, 0, 100, 35, 1);
        s.Frequency(1.0);
        return s.Solve(1, &r, &l);
    }
    if (name == "partial mode with a return conductor") {
        StaticRoot p('P');
        p.Rect(0, 0, 100, 35, 1);
        p.Rect(300, 0, 100, 35, 2);
        p.Rect(150, 100, 100, 35, 0);
        p.Frequency(1.0);
        const int32_t code = p.Solve(2, &r, &l);
        EXPECT_EQ(p.session()->resultCount, 3);  // the return conductor stays a conductor
        std::strcpy(s.session()->message, p.session()->message);
        return code;
    }
    if (name == "output kind 5") {
        s.Rect(0, 0, 100, 35, 1);
        s.Rect(300, 0, 100, 35, 0);
        return s.solver().Solve(nullptr, 5);
    }
    if (name == "kind 2 without mode 1") {
        s.Rect(0, 0, 100, 35, 0);
        return s.solver().Solve(nullptr, 2);
    }
    if (name == "kind 2 has no capacitance solver") {
        s.settings()->mode = 1;
        s.Rect(0, 0, 100, 35, 1);
        s.Rect(300, 0, 100, 35, 0);
        FSvrRlgc* rlgc = nullptr;
        fsvrNewRlgc(1, &rlgc);
        const int32_t code = s.solver().Solve(rlgc, 2);
        fsvrFreeRlgc(rlgc);
        return code;
    }
    if (name == "kind 2 without return or plane") {
        s.Rect(0, 0, 100, 35, 1);
        return s.solver().Solve(nullptr, 2);
    }
    if (name == "preconditioner SPARSEX") {
        FSvrSettings in;
        fsvrInitSettings(&in);
        std::strcpy(in.inductPrecond, "sparsex");
        in.inductMaxRegrid = 3;
        const int32_t code = s.solver().SetSettings(&in);
        EXPECT_EQ(s.settings()->inductMaxRegrid, 7);  // later settings not applied
        return code;
    }
    if (name == "layer mode X on an invalid kept mode") {
        s.settings()->layerMode = 'Q';
        FSvrSettings in;
        fsvrInitSettings(&in);
        in.layerMode = 'X';
        return s.solver().SetSettings(&in);
    }
    return -12345;
}

TEST(TFSvrStatic, FailuresReturnTheirCodeAndMessage)
{
    const Failure failures[] = {
        {"conductivity 0", FSvrCode::COND_INCOMP, "-I- Conductor Conductivity Not Positive"},
        {"plane conductivity 0", FSvrCode::COND_INCOMP, "-I- Plane Conductivity Not Positive"},
        {"plane in partial mode", FSvrCode::PARTIAL_PLANE_ERR, "-I- Plane in Partial Mode"},
        {"conductor on the plane", FSvrCode::TLINE_ERR, "-I- Conductor Touches a Plane"},
        {"conductor into the plane", FSvrCode::TLINE_ERR, "-I- Conductor Touches a Plane"},
        {"wrong node position", FSvrCode::TLINE_ERR, "-I- Wrong Node Position"},
        {"absurd sizes", FSvrCode::TLINE_ERR, "-I- Result Not Finite"},
        {"polygon in mode 0", FSvrCode::CONDUCTOR_SHAPE_ERR, "-I- Unsupported Conductor Shape"},
        {"index gap", FSvrCode::CONDIDX_SKIP, "-I- Conductor Index Out of Order"},
        {"no return path", FSvrCode::TLINE_ERR, "-I- No Return Path"},
        {"partial mode with a return conductor", FSvrCode::TLINE_ERR, "-I- Line Count Mismatch"},
        {"output kind 5", FSvrCode::UNKNOWN_OUTREQCODE, ""},
        {"kind 2 without mode 1", FSvrCode::UNSUPPORTED_SOLVER, ""},
        {"kind 2 has no capacitance solver", FSvrCode::TLINE_ERR, "-I- Unknown Solver"},
        {"kind 2 without return or plane", FSvrCode::SET_CUBE_ERR, "-I- No Return Conductor and No Plane"},
        {"preconditioner SPARSEX", FSvrCode::INDUCT_UNSUPPORTED, "-I- Unsupported Preconditioner"},
        {"layer mode X on an invalid kept mode", FSvrCode::UNSUPPORTED_SOLVMODE, "-I- Unsupported Layer Mode"},
    };
    for (const Failure& f : failures) {
        StaticRoot s('L');
        EXPECT_EQ(RunFailure(f.name, s), f.code) << f.name;
        EXPECT_STREQ(s.session()->message, f.message) << f.name;
    }
}

TEST(TFSvrStatic, SettingsAreUpperCasedAndKept)
{
    StaticRoot s('P');
    FSvrSettings in;
    fsvrInitSettings(&in);
    std::strcpy(in.inductPrecond, "no");
    in.layerMode = 'l';
    ASSERT_EQ(s.solver().SetSettings(&in), 0);
    EXPECT_STREQ(s.settings()->inductPrecond, "NO");
    EXPECT_EQ(s.session()->precond, 0);
    EXPECT_EQ(s.session()->layerMode, 1);
    in.layerMode = 'X';  // not a mode: the kept 'L' stays
    ASSERT_EQ(s.solver().SetSettings(&in), 0);
    EXPECT_EQ(s.settings()->layerMode, 'L');
    EXPECT_EQ(s.session()->layerMode, 1);
    // The root's own record handed in (as the finite-element solver does) is read, not copied.
    std::strcpy(s.settings()->inductPrecond, "diagonal");
    s.settings()->inductRegridFac = 0.25;
    ASSERT_EQ(s.solver().SetSettings(s.settings()), 0);
    EXPECT_EQ(s.session()->precond, 1);
    EXPECT_EQ(s.session()->regridFrac, 0.25);
}

TEST(TFSvrStatic, TrapezoidBecomesItsMidHeightRectangle)
{
    StaticRoot s('L');
    FSvrConductor c{};
    std::strcpy(c.shape, "TRAPEZOIDAL");
    c.sigma = kCopper;
    c.width = 10e-6;
    c.topOffset = 2e-6;
    c.topWidth = 6e-6;
    c.thickness = 5e-6;
    ASSERT_EQ(s.solver().AddConductor(&c), 0);
    const double* d = static_cast<const double*>(s.session()->geometry->data);
    EXPECT_NEAR(d[0], 1.0, 1e-12);
    EXPECT_NEAR(d[1], 9.0, 1e-12);
    EXPECT_EQ(s.root()->condGeomIds[0], s.session()->geometry->id);
}

TEST(TFSvrStatic, StackSlabsAreReplacedNotAdded)
{
    StaticRoot s('L');
    FSvrLayer layers[2] = {{100e-6, 4.0, 0, 0, 0.02}, {50e-6, 3.0, 0, 0, 0.0}};
    FSvrPlane back{18e-6, kCopper};
    FSvrStack stack{};
    stack.back = &back;
    ASSERT_EQ(s.solver().SetStack(&stack), 0);
    EXPECT_EQ(s.root()->slabIds, nullptr);  // no layers, no slabs
    stack.layerCount = 2;
    stack.layers = layers;
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(s.solver().SetStack(&stack), 0);
    int32_t slabs = 0;
    for (const GeomNode* n = s.session()->geometry; n; n = n->next) slabs += n->kind == 1 ? 1 : 0;
    EXPECT_EQ(slabs, 2);
    EXPECT_EQ(s.root()->slabIdCount, 2);
    EXPECT_NEAR(s.session()->topHeight, 18.0 + 150.0, 1e-9);
    EXPECT_EQ(s.root()->stackUm->layerCount, 2);
    EXPECT_NEAR(s.root()->stackUm->layers[1].thickness, 50.0, 1e-12);
}

TEST(TFSvrStatic, SolveWithoutStackLengthUsesOneMetre)
{
    StaticRoot s('L');
    FSvrStack stack{};
    ASSERT_EQ(s.solver().SetStack(&stack), 0);
    s.Rect(0, 0, 100, 35, 1);
    s.Rect(300, 0, 100, 35, 0);
    s.Frequency(1.0);
    std::vector<double> r, l;
    ASSERT_EQ(s.Solve(1, &r, &l), 0);
    EXPECT_EQ(s.root()->stackUm->length, 1e6);
    EXPECT_EQ(s.session()->lineLength, 1e6);
}

TEST(TFSvrStatic, ResultCodesOutsideTheTable)
{
    StaticRoot s('L');
    InductMatrix m = fsvrInductResult(s.session(), 6);
    EXPECT_EQ(m.real, nullptr);
    EXPECT_STREQ(s.session()->message, "-I- Undefined Result Code");
    m = fsvrInductResult(s.session(), -1);
    EXPECT_EQ(m.real, nullptr);
    EXPECT_STREQ(s.session()->message, "-I- Unknown Result Code");
}

TEST(TFSvrStatic, RelayToItselfIsRefusedNotRepeated)
{
    StaticRoot s('L');
    TFSvrBase* saved[2] = {SolverTable[0], SolverTable[1]};
    const int16_t savedIndex = ActiveSolverIndex;
    SolverTable[0] = SolverTable[1] = &s.solver();
    ActiveSolverIndex = FSVR_FINITE_SOLVER;
    EXPECT_EQ(s.solver().Relay(1, 2, 3), FSvrCode::DELETE_CONDUCTOR_ERR);
    SolverTable[0] = saved[0];
    SolverTable[1] = saved[1];
    ActiveSolverIndex = savedIndex;
}

}  // namespace
