// The partial-inductance kernel against the figures of the definition, independent closed forms
// and 60-digit evaluations (kernel_ref.py).
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "fsvr/static/FSvrPartialL.h"

namespace {

using ORV::fsvrPartialL;

double Rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// Kernel of two filaments given by centre, width and height (micrometres).
double Pair(double xk, double yk, double wk, double hk, double xl, double yl, double wl, double hl, double l)
{
    return fsvrPartialL(std::fabs(xk - xl) - 0.5 * (wk + wl), std::fabs(yk - yl) - 0.5 * (hk + hl), hk, wk, wl,
                        hl, l);
}

struct Figure {
    const char* name;
    double xk, yk, wk, hk, xl, yl, wl, hl, l;
    double henry;
    double tolerance;
};

TEST(FSvrPartialL, ReproducesTheFiguresOfTheDefinition)
{
    const Figure figures[] = {
        {"self 10x10", 0, 0, 10, 10, 0, 0, 10, 10, 1e6, 2.4022329163069186e-6, 1e-12},
        {"self 10x10, l 1e4", 0, 0, 10, 10, 0, 0, 10, 10, 1e4, 1.4813021173850664e-8, 1e-12},
        {"side by side at 20", 0, 0, 10, 10, 20, 0, 10, 10, 1e6, 2.102487092678871e-6, 1e-12},
        {"stacked at 20", 0, 0, 10, 10, 0, 20, 10, 10, 1e6, 2.102487092678871e-6, 1e-12},
        {"10x2 and 4x6 at (50,30)", 0, 0, 10, 2, 50, 30, 4, 6, 1e6, 1.8886777493855413e-6, 1e-12},
        {"10x2 and 4x6, l 1e4", 0, 0, 10, 2, 50, 30, 4, 6, 1e4, 9.687990922952418e-9, 1e-12},
        {"touching side by side", 0, 0, 10, 10, 10, 0, 10, 10, 1e6, 2.23991101411e-6, 1e-10},
        {"corner touching", 0, 0, 10, 10, 10, 10, 10, 10, 1e6, 2.17236314749e-6, 1e-10},
        // Far apart the mean tends to that of two points: l (ln(2 l / d) - 1) + d.
        {"1x1 at 1000", 0, 0, 1, 1, 1000, 0, 1, 1, 1e6, 2e-13 * (1e6 * (std::log(2e6 / 1000.0) - 1.0) + 1000.0), 1e-10},
    };
    for (const Figure& f : figures) {
        const double got = Pair(f.xk, f.yk, f.wk, f.hk, f.xl, f.yl, f.wl, f.hl, f.l);
        EXPECT_TRUE(std::isfinite(got)) << f.name;
        EXPECT_LT(Rel(got, f.henry), f.tolerance) << f.name << ": " << got;
    }
}

struct Reference {
    const char* name;
    double a, b, hk, wk, wl, hl, l;
    double henry;
};

// 60-digit values of kernel_ref.py over the near, mid-range and far evaluations, touching and
// overlapping pairs, elongated skin and plane cells, pairs thin across the direction that
// separates them (plane strips beside skin cells and traces, in x and in y, overlapping and with
// aligned edges, with lines short enough for <r> to count) and far pairs near the series' bound.
TEST(FSvrPartialL, AgreesWithHighPrecisionEvaluations)
{
    const Reference refs[] = {
        {"self 10x10", -10.0, -10.0, 10.0, 10.0, 10.0, 10.0, 1000000.0, 2.4022329163069185055e-6},
        {"touching side by side", 0.0, -10.0, 10.0, 10.0, 10.0, 10.0, 1000000.0, 2.2399110141115671049e-6},
        {"corner touching", 0.0, 0.0, 10.0, 10.0, 10.0, 10.0, 1000000.0, 2.172363147493130377e-6},
        {"overlapping in x", -4.0, 6.5, 10.0, 10.0, 6.0, 3.0, 1000000.0, 2.1785986363560416022e-6},
        {"overlapping in both", -4.5, -3.5, 4.0, 10.0, 3.0, 5.0, 1000000.0, 2.4716335393254665032e-6},
        {"touching along a thin face", -46.875, 0.0, 1.09375, 46.875, 46.875, 16.40625, 1000000.0,
         2.1407100595301799375e-6},
        {"skin cell and plane strip", -198.5625, 36.203125, 1.09375, 3.125, 400.0, 2.5, 1000000.0,
         1.7859662873300416513e-6},
        {"near, unequal", 200.0, -35.0, 35.0, 100.0, 100.0, 35.0, 1000000.0, 1.5626901237703977666e-6},
        {"mid range", 36.0, 23.5, 2.0, 3.0, 5.0, 1.0, 10000.0, 1.0109374449814774189e-8},
        {"mid range, elongated", 557.3, 499.35, 0.3, 0.4, 85.0, 1.0, 10000.0, 4.6421746357566117015e-9},
        {"far", 898.5, 398.0, 1.0, 2.0, 1.0, 3.0, 1000000.0, 1.3234233611060616386e-6},
        {"far, short line", 2495.0, -8.0, 7.0, 7.0, 3.0, 9.0, 10000.0, 2.6588825566930581717e-9},
        {"plane strip under a skin cell", -460.175, 214.68, 0.33, 0.35, 1000.0, 0.31, 1000000.0,
         1.5412090603393699224e-6},
        {"plane strip beside a trace", 644.0, 208.35, 0.8, 12.0, 500.0, 2.5, 1000000.0, 1.3383576438876339208e-6},
        {"skin cells side by side", 5.75, -22.0, 30.0, 0.2, 0.3, 20.0, 1000000.0, 2.2335372473877684001e-6},
        {"thick slab", -45.0, 115.0, 4.0, 50.0, 80.0, 6.0, 1000000.0, 1.7370139558548749666e-6},
        {"plane strip, short line", -300.25, 199.55, 0.4, 0.5, 1200.0, 0.5, 1000.0, 2.1350068252692310808e-10},
        {"plane strip beside a trace, short line", 644.0, 208.35, 0.8, 12.0, 500.0, 2.5, 1000.0,
         1.4157823734366761306e-10},
        {"slab, overlapping", -160.0, 116.5, 3.0, 40.0, 300.0, 4.0, 1000000.0, 1.7061695273995862025e-6},
        {"slab, edges aligned", 0.0, 116.5, 3.0, 40.0, 300.0, 4.0, 1000000.0, 1.6373691910451093569e-6},
        {"slab across x, stacked cells", 68.25, -40.0, 60.0, 1.5, 2.0, 80.0, 1000000.0, 1.8255078122658426438e-6},
        {"far, near the series' bound", 52.5, 31.0, 20.0, 30.0, 25.0, 18.0, 1000000.0, 1.7926982475880097097e-6},
        {"far, wide apart", 2999.55, 899.65, 0.5, 0.5, 0.4, 0.2, 1000000.0, 1.0924666830271250774e-6},
    };
    for (const Reference& r : refs) {
        const double got = fsvrPartialL(r.a, r.b, r.hk, r.wk, r.wl, r.hl, r.l);
        EXPECT_LT(Rel(got, r.henry), 2e-13) << r.name << ": " << got;
    }
}

// Pairs of a wide thin plane strip and a small cell at mid range, whose sums cancel by some 1e4 to
// 1e5 in double: within the kernel's stated 1e-12 of the 60-digit values (the corner sums were
// 2.7e-10 and 1.1e-11 off).
TEST(FSvrPartialL, PlaneStripsBesideSmallCellsKeepTheStatedAccuracy)
{
    const Reference refs[] = {
        {"plane strip and a skin cell, mid range", 321.967, 200.8815, 0.087, 514.0, 0.066, 0.15, 1000000.0,
         1.4228738214455817952e-6},
        {"plane strip and a skin cell, overlapping", -29.013000000000034, 212.4, 2.2, 1322.0, 0.026, 1.0, 1000000.0,
         1.4242284999515632798e-6},
    };
    for (const Reference& r : refs) {
        const double got = fsvrPartialL(r.a, r.b, r.hk, r.wk, r.wl, r.hl, r.l);
        EXPECT_LT(Rel(got, r.henry), 1e-12) << r.name << ": " << got;
    }
}

// Two lengths separate the kernel's parts, 2e-13 (l (ln(2 l) - 1 - <ln r>) + <r>): the mean
// logarithmic distance of a rectangle to itself is the classical geometric mean distance, and the
// mean distance of two points of a unit square is (2 + sqrt 2 + 5 ln(1 + sqrt 2)) / 15.
TEST(FSvrPartialL, SelfTermsMatchTheGeometricAndArithmeticMeanDistances)
{
    struct Bar {
        double w, h;
    } bars[] = {{10, 10}, {100, 35}, {10, 2}, {1, 40}};
    for (const Bar& bar : bars) {
        const double l1 = 10.0, l2 = 20.0;
        const double k1 = fsvrPartialL(-bar.w, -bar.h, bar.h, bar.w, bar.w, bar.h, l1) / 2e-13;
        const double k2 = fsvrPartialL(-bar.w, -bar.h, bar.h, bar.w, bar.w, bar.h, l2) / 2e-13;
        const double lnMean = (l2 * std::log(2 * l2) - l1 * std::log(2 * l1) - (k2 - k1)) / (l2 - l1) - 1.0;
        const double a = bar.w, b = bar.h;
        const double gmd = std::log(std::hypot(a, b)) - b * b / (12 * a * a) * std::log(1 + a * a / (b * b)) -
                           a * a / (12 * b * b) * std::log(1 + b * b / (a * a)) + 2 * b / (3 * a) * std::atan(a / b) +
                           2 * a / (3 * b) * std::atan(b / a) - 25.0 / 12.0;
        EXPECT_NEAR(lnMean, gmd, 1e-11) << bar.w << " x " << bar.h;
        if (bar.w == bar.h) {
            const double mean = k1 - l1 * (std::log(2 * l1) - 1.0 - lnMean);
            EXPECT_NEAR(mean / bar.w, (2 + std::sqrt(2.0) + 5 * std::log(1 + std::sqrt(2.0))) / 15, 1e-11);
        }
    }
}

TEST(FSvrPartialL, TouchingPairsAreTheLimitOfSeparatedOnes)
{
    // Side by side, stacked and at a corner: as the gap closes the values approach the value at
    // gap 0 (by about the gap over the size, the first-order change).
    struct Layout {
        double dx, dy;  // the second filament's offset is (10 + g, 0), (0, 4 + g) or both
    } layouts[] = {{1, 0}, {0, 1}, {1, 1}};
    for (const Layout& lay : layouts) {
        const double at0 = Pair(0, 0, 10, 4, 10 * lay.dx, 4 * lay.dy, 10, 4, 1e6);
        double previous = HUGE_VAL;
        for (double g : {1e-2, 1e-4, 1e-6}) {
            const double v = Pair(0, 0, 10, 4, (10 + g) * lay.dx, (4 + g) * lay.dy, 10, 4, 1e6);
            const double err = std::fabs(v - at0) / at0;
            EXPECT_LT(err, previous / 50) << lay.dx << "," << lay.dy << " gap " << g;
            EXPECT_LT(err, g) << lay.dx << "," << lay.dy << " gap " << g;
            previous = err;
        }
    }
}

TEST(FSvrPartialL, ExchangingTheFilamentsChangesNothing)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> size(0.2, 60.0), gap(-30.0, 400.0);
    for (int k = 0; k < 2000; ++k) {
        const double wk = size(gen), hk = size(gen), wl = size(gen), hl = size(gen);
        double a = gap(gen), b = gap(gen);
        a = std::max(a, -std::min(wk, wl));
        b = std::max(b, -std::min(hk, hl));
        const double l = k % 2 ? 1e6 : 1e4;
        EXPECT_EQ(fsvrPartialL(a, b, hk, wk, wl, hl, l), fsvrPartialL(a, b, hl, wl, wk, hk, l));
    }
}

// Sizes far below the pair's extent (down to subnormal numbers, inputs the fuzz target found):
// finite, symmetric and close to the limit of thin filaments.
TEST(FSvrPartialL, DegenerateSizesStayFiniteAndSymmetric)
{
    struct Case {
        double a, b, hk, wk, wl, hl, l;
    } cases[] = {
        {5.43230922487e-312, -10.0, 10.001953125, 2.419096248106e-312, 5.43230898171e-312, 10.0, 1e6},
        {0.0, 10.0, 10.0, 9.703953769951597e-101, 9.704187067161276e-101, 9.704187067161276e-101,
         9.704187067161276e-101},
        {0.0, 1.2894880986012597e-231, 6.84476278979707e-310, 5.31664595e-315, 5.31664595e-315, 4.0795485646e-312,
         2.98438037e-315},
    };
    for (const Case& c : cases) {
        const double k = fsvrPartialL(c.a, c.b, c.hk, c.wk, c.wl, c.hl, c.l);
        EXPECT_TRUE(std::isfinite(k)) << c.a << " " << c.b;
        EXPECT_EQ(k, fsvrPartialL(c.a, c.b, c.hl, c.wl, c.wk, c.hk, c.l));
    }
    // Two 1e-9 um wide, 10 um tall filaments side by side with overlapping heights (60 digits:
    // 2.5411956300431643e-6).
    EXPECT_LT(Rel(fsvrPartialL(1e-9 - 1e-9, -10.0, 10.001953125, 1e-9, 1e-9, 10.0, 1e6), 2.5411956300431643e-6),
              1e-8);
}

}  // namespace
