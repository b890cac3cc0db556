// Filament model: skin-depth subdivision, split choice, refinement, plane cells and the mesh
// matrix D^T Z D.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fsvr/static/FSvrFilamentCell.h"
#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrMeshAssembly.h"
#include "fsvr/static/FSvrMeshSolve.h"
#include "fsvr/static/FSvrPartialL.h"
#include "fsvr/static/FSvrPlaneCells.h"
#include "fsvr/static/FSvrRefine.h"
#include "fsvr/static/FSvrSkinSplit.h"

namespace {

using namespace ORV;

void Leaves(FilamentCell* c, std::vector<FilamentCell*>* out)
{
    if (c->childCount == 0) {
        out->push_back(c);
        return;
    }
    for (int32_t k = 0; k < c->childCount; ++k) Leaves(c->children[k], out);
}

TEST(FSvrFilament, SkinDepthOfCopperAtOneGigahertz)
{
    EXPECT_NEAR(fsvrSkinDepth(5.8e7, 1000.0), 2.0898, 5e-5);
    // delta = 1 / sqrt(pi f mu0 sigma)
    EXPECT_NEAR(fsvrSkinDepth(5.8e7, 1000.0), 1e6 / std::sqrt(M_PI * 1e9 * 4e-7 * M_PI * 5.8e7), 1e-9);
}

TEST(FSvrFilament, SkinSplitFollowsTheSizeInSkinDepths)
{
    struct Case {
        double w, h;       // in skin depths
        size_t leaves;
        double smallestW;  // of the leaves, in skin depths
        double smallestH;
    } cases[] = {
        {1.5, 1.5, 1, 1.5, 1.5},
        {3.0, 1.0, 2, 1.5, 1.0},
        {1.0, 3.0, 2, 1.0, 1.5},
        {4.0, 4.0, 4, 2.0, 2.0},
        {12.0, 1.0, 4, 12.0 / 32, 1.0},            // halves, each with an edge of q(1/12) = 1/16
        {1.0, 12.0, 4, 1.0, 12.0 / 32},
        {12.0, 4.0, 8, 12.0 / 32, 2.0},
        {100.0 / 2.0898, 35.0 / 2.0898, 16, 100.0 / 2.0898 / 32, 35.0 / 2.0898 / 32},  // 100 x 35 um copper at 1 GHz
    };
    for (const Case& c : cases) {
        FilamentCell* cell = fsvrNewCell(0.0, 0.0, c.w, c.h, 5.8e7);
        fsvrSkinSplit(cell, 1.0);
        std::vector<FilamentCell*> leaves;
        Leaves(cell, &leaves);
        EXPECT_EQ(leaves.size(), c.leaves) << c.w << " x " << c.h;
        double area = 0.0, minW = HUGE_VAL, minH = HUGE_VAL;
        for (const FilamentCell* l : leaves) {
            area += l->w * l->h;
            minW = std::min(minW, l->w);
            minH = std::min(minH, l->h);
            EXPECT_LE(std::fabs(l->x) + l->w / 2, c.w / 2 + 1e-12);
            EXPECT_LE(std::fabs(l->y) + l->h / 2, c.h / 2 + 1e-12);
        }
        EXPECT_NEAR(area, c.w * c.h, 1e-12 * c.w * c.h) << c.w << " x " << c.h;
        EXPECT_NEAR(minW, c.smallestW, 1e-12) << c.w << " x " << c.h;
        EXPECT_NEAR(minH, c.smallestH, 1e-12) << c.w << " x " << c.h;
        fsvrReleaseCell(cell);
    }
}

// The grading after the skin split: the leaves still tile the cell and keep the skin split's
// cuts; across a size of two skin depths or more none is wider than 2.25 times its distance from
// the nearer face (0.75 skin depths at the face), so their count grows with the logarithm of the
// size; a size below two skin depths is not cut.
TEST(FSvrFilament, SkinGradeGrowsFromHalfASkinDepthAtTheFaces)
{
    struct Case {
        double w, h;  // in skin depths
    } cases[] = {
        {1.5, 1.5}, {1.9, 1.9}, {3.0, 1.0}, {1.0, 12.0}, {12.0, 4.0},
        {100.0 / 2.0898, 35.0 / 2.0898}, {1000.0, 1000.0},
    };
    for (const Case& c : cases) {
        FilamentCell* split = fsvrNewCell(0.0, 0.0, c.w, c.h, 5.8e7);
        FilamentCell* graded = fsvrNewCell(0.0, 0.0, c.w, c.h, 5.8e7);
        fsvrSkinSplit(split, 1.0);
        fsvrSkinSplit(graded, 1.0);
        fsvrSkinGrade(graded, 1.0, 0);
        std::vector<FilamentCell*> coarse, fine;
        Leaves(split, &coarse);
        Leaves(graded, &fine);
        const std::string name = std::to_string(c.w) + " x " + std::to_string(c.h);
        if (c.w < 2.0 && c.h < 2.0) EXPECT_EQ(fine.size(), 1u) << name;
        double area = 0.0;
        std::vector<double> lefts, bottoms;
        for (const FilamentCell* l : fine) {
            area += l->w * l->h;
            ASSERT_GT(l->w, 0.0) << name;
            ASSERT_GT(l->h, 0.0) << name;
            // Inside one leaf of the skin split.
            int32_t owners = 0;
            for (const FilamentCell* o : coarse)
                if (std::fabs(l->x - o->x) + l->w / 2 <= o->w / 2 + 1e-9 &&
                    std::fabs(l->y - o->y) + l->h / 2 <= o->h / 2 + 1e-9)
                    ++owners;
            EXPECT_EQ(owners, 1) << name << " at " << l->x << ", " << l->y;
            const double gapX = c.w / 2 - std::fabs(l->x) - l->w / 2;
            const double gapY = c.h / 2 - std::fabs(l->y) - l->h / 2;
            if (c.w >= 2.0)
                EXPECT_LE(l->w, 1.5 * std::max(0.5, 1.5 * gapX) + 1e-9) << name << " at " << l->x;
            else
                EXPECT_EQ(l->w, c.w) << name;
            if (c.h >= 2.0)
                EXPECT_LE(l->h, 1.5 * std::max(0.5, 1.5 * gapY) + 1e-9) << name << " at " << l->y;
            else
                EXPECT_EQ(l->h, c.h) << name;
            lefts.push_back(std::round((l->x - l->w / 2) * 1e6));
            bottoms.push_back(std::round((l->y - l->h / 2) * 1e6));
        }
        EXPECT_NEAR(area, c.w * c.h, 1e-12 * c.w * c.h) << name;
        for (std::vector<double>* edges : {&lefts, &bottoms}) {
            std::sort(edges->begin(), edges->end());
            edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
        }
        EXPECT_LE(static_cast<double>(lefts.size()), 2.0 * std::log2(std::max(1.0, c.w)) + 6.0) << name;
        EXPECT_LE(static_cast<double>(bottoms.size()), 2.0 * std::log2(std::max(1.0, c.h)) + 6.0) << name;
        fsvrReleaseCell(split);
        fsvrReleaseCell(graded);
    }
}

// The grading gives way to the plain skin split beyond its leaf budget and for sizes no cross-section
// has, and ends where half a skin depth is below the spacing of doubles (cells far from the origin).
TEST(FSvrFilament, SkinGradeKeepsItsBudgetAndEnds)
{
    struct Case {
        double at, w, h;  // centre (at, at), size
        int64_t budget;
        size_t leaves;    // exactly, or at most far from the origin
    } cases[] = {
        {0.0, 1000.0, 1000.0, 0, 324},    // no budget: 18 by 18
        {0.0, 1000.0, 1000.0, 324, 324},
        {0.0, 1000.0, 1000.0, 323, 16},   // the skin split's quarters of four
        {0.0, 40.0, 40.0, 0, 100},
        {0.0, 1e14, 1e14, 0, 16},         // beyond 1e12 skin depths: the skin split alone
        {1e17, 40.0, 40.0, 0, 100},       // half a skin depth is below the spacing there
    };
    for (const Case& c : cases) {
        FilamentCell* cell = fsvrNewCell(c.at, c.at, c.w, c.h, 5.8e7);
        fsvrSkinSplit(cell, 1.0);
        const int64_t n = fsvrSkinGrade(cell, 1.0, c.budget);
        std::vector<FilamentCell*> leaves;
        Leaves(cell, &leaves);
        if (c.at == 0.0) {
            EXPECT_EQ(leaves.size(), c.leaves) << c.w << " " << c.budget;
            EXPECT_EQ(n, static_cast<int64_t>(leaves.size())) << c.w << " " << c.budget;
        } else {
            EXPECT_LE(leaves.size(), c.leaves);
        }
        fsvrReleaseCell(cell);
    }
}

// A leaf whose edge rounds to just outside the conductor's face (sizes of some 1e31 skin depths)
// once stepped towards the face by half a skin depth at a time: billions of cuts before the grading
// gave way to the skin split.
TEST(FSvrFilament, SkinGradeEndsWhereALeafEdgeRoundsPastTheFace)
{
    const double x = 5.5182031694310187e+73, y = 1.3906740359882807e-309;
    const double w = 1.1036406338862037e+74, h = 5.7459834611336973e-315, delta = 1.8334731752849667e+42;
    FilamentCell* cell = fsvrNewCell(x, y, w, h, 5.8e7);
    fsvrSkinSplit(cell, delta);
    std::vector<FilamentCell*> split, graded;
    Leaves(cell, &split);
    EXPECT_EQ(fsvrSkinGrade(cell, delta, 0), static_cast<int64_t>(split.size()));
    Leaves(cell, &graded);
    EXPECT_EQ(graded.size(), split.size());
    fsvrReleaseCell(cell);
}

TEST(FSvrFilament, ChooseSplitFromTheTrialChildren)
{
    struct Case {
        double re[4], im[4];  // left-upper, left-lower, right-upper, right-lower
        int32_t pattern;
        double p, s;
    } cases[] = {
        {{4, 1, 1, 1}, {0, 0, 0, 0}, 7, 0.3125, 0.3125},
        {{1, 1, 1, 1}, {0, 0, 0, 0}, 0, 0.5, 0.5},
        {{1, 1, 4, 4}, {0, 0, 0, 0}, 5, 0.8125, 0.5},      // varies along the rows only
        {{4, 1, 4, 1}, {0, 0, 0, 0}, 10, 0.5, 0.1875},     // varies down the columns only
        {{1, 1, 1, 4}, {0, 0, 0, 0}, 13, 0.6875, 0.6875},  // rows 4 and columns 8: 12, Lc 0 not > T 0
        {{1, 1, 1, 1}, {5, 1, 1, 1}, 7, 0.3125, 0.3125},   // the imaginary parts vary more
        {{0, 0, 0, 1}, {0, 0, 0, 0}, 13, 0.9375, 0.9375},  // a zero beside a current: no undefined ratio
    };
    for (const Case& c : cases) {
        FilamentCell cells[4]{};
        const FilamentCell* kids[4];
        for (int k = 0; k < 4; ++k) {
            cells[k].curRe = c.re[k];
            cells[k].curIm = c.im[k];
            kids[k] = &cells[k];
        }
        int32_t pattern = -1;
        double p = 0, s = 0;
        fsvrChooseSplit(kids, &pattern, &p, &s);
        EXPECT_EQ(pattern, c.pattern) << c.re[0] << c.re[1] << c.re[2] << c.re[3];
        EXPECT_DOUBLE_EQ(p, c.p) << c.re[0] << c.re[1] << c.re[2] << c.re[3];
        EXPECT_DOUBLE_EQ(s, c.s) << c.re[0] << c.re[1] << c.re[2] << c.re[3];
    }
}

TEST(FSvrFilament, QuantisedSharesStayInsideTheCell)
{
    EXPECT_EQ(fsvrQuantise(0.0), 1.0 / 16);
    EXPECT_EQ(fsvrQuantise(1.0), 15.0 / 16);
    EXPECT_EQ(fsvrQuantise(2.0 / 7), 5.0 / 16);
    EXPECT_EQ(fsvrQuantise(std::nan("")), 1.0 / 16);
}

// One partial-mode record of n unit cells in a row, numbered.
void RowModel(InductModel* m, int32_t n)
{
    m->layerMode = 0;
    m->regridFrac = 0.12;
    m->conductors.resize(1);
    for (int32_t k = 0; k < n; ++k) m->conductors[0].cells.push_back(fsvrNewCell(k, 0, 1, 1, 5.8e7));
    m->planeSlotStart = n;
    fsvrNumberFilaments(m);
}

TEST(FSvrFilament, RefineTrialSplitsTheStrongestShareOfLeaves)
{
    struct Case {
        int32_t tiedWithTwelfth;  // further leaves with the twelfth strongest current
        int32_t split;
    } cases[] = {{0, 12}, {1, 13}, {3, 15}};
    for (const Case& c : cases) {
        InductModel m;
        RowModel(&m, 100);
        // Filament currents 100, 99, ... (partial mode: x is the running sum of them).
        std::vector<double> current(100);
        for (int32_t k = 0; k < 100; ++k) current[k] = 100.0 - k;
        for (int32_t k = 12; k < 12 + c.tiedWithTwelfth; ++k) current[k] = current[11];
        std::vector<cxNumber> x(100);
        double sum = 0.0;
        for (int32_t k = 0; k < 100; ++k) x[k] = cxNumber(sum += current[k], 0.0);
        fsvrRefine(&m, x.data());
        int32_t trial = 0;
        for (int32_t k = 0; k < 100; ++k) {
            const FilamentCell* cell = m.conductors[0].cells[k];
            const bool strong = current[k] >= current[11];
            EXPECT_EQ(cell->trial == 1, strong) << k;
            if (cell->trial) {
                EXPECT_EQ(cell->childCount, 4);
                ++trial;
            }
        }
        EXPECT_EQ(trial, c.split);
    }
}

// Only the records the rule refines are trial-split, and the share counts their leaves: the regrid
// fraction of theirs where it is fewer than that of all leaves, at least the rule's least share.
TEST(FSvrFilament, RefineSplitsOnlyTheRefiningRecords)
{
    struct Case {
        std::vector<uint8_t> refining;
        double leastShare;
        int32_t record;  // the record whose strongest leaves are split
        int32_t split;
    } cases[] = {{{0, 1}, 0.0, 1, 6}, {{0, 1}, 0.2, 1, 10}, {{1, 1}, 0.0, 0, 12}, {{1, 0}, 0.3, 0, 15}};
    for (const Case& c : cases) {
        InductModel m;
        m.layerMode = 0;
        m.regridFrac = 0.12;
        m.conductors.resize(2);
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t k = 0; k < 50; ++k)
                m.conductors[r].cells.push_back(fsvrNewCell(60 * r + k, 0, 1, 1, 5.8e7));
        m.planeSlotStart = 50;
        fsvrNumberFilaments(&m);
        // Record 0 carries the stronger currents (100 - k), record 1 the weaker (50 - k).
        std::vector<cxNumber> x(100);
        for (int32_t r = 0; r < 2; ++r) {
            double sum = 0.0;
            for (int32_t k = 0; k < 50; ++k) x[50 * r + k] = cxNumber(sum += (r == 0 ? 100.0 : 50.0) - k, 0.0);
        }
        InductRefineRule rule;
        rule.refining = c.refining;
        rule.leastShare = c.leastShare;
        fsvrRefine(&m, x.data(), rule);
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t k = 0; k < 50; ++k)
                EXPECT_EQ(m.conductors[r].cells[k]->trial == 1, r == c.record && k < c.split)
                    << c.leastShare << ": " << r << " " << k;
    }
}

TEST(FSvrFilament, LeavesWithoutCurrentAreNeverTrialSplit)
{
    InductModel m;
    RowModel(&m, 20);
    std::vector<cxNumber> x(20, cxNumber(0.0, 0.0));  // no current anywhere
    fsvrRefine(&m, x.data());
    fsvrNumberFilaments(&m);
    EXPECT_EQ(m.filamentCount, 20);
}

// A signal bar over a back plane (loop mode), with the plane slot built for excitation 0.
void BarOverPlane(InductModel* m, double gap)
{
    InductJob job;
    job.freq = 1000.0;
    job.length = 1e6;
    job.backPresent = 1;
    job.backThickness = 18.0;
    job.backSigma = 5.8e7;
    job.layerMode = 1;
    job.signal.push_back({InductRect{0.0, gap, 100.0, gap + 35.0, 5.8e7}});
    ASSERT_EQ(fsvrBuildModel(job, m), 0);
    fsvrPlaneCells(m, 0);
}

TEST(FSvrFilament, PlaneCellsSpreadBeyondTheConductorByTheMargin)
{
    InductModel m;
    BarOverPlane(&m, 100.0);
    const FilamentCell* bar = m.conductors[0].cells[0];
    const double margin = fsvrPlaneMargin(bar, m);
    EXPECT_GT(margin, 0.0);
    const FilamentCell* plane = m.conductors[1].cells[0];
    ASSERT_NE(plane, nullptr);
    EXPECT_NEAR(plane->x - plane->w / 2, -margin, 1e-9);
    EXPECT_NEAR(plane->x + plane->w / 2, 100.0 + margin, 1e-9);
    EXPECT_NEAR(plane->y, 9.0, 1e-12);
    // Each part split at the face towards the conductor (pattern 11: two upper halves, one lower):
    // the lower leaves are the parts. They tile the plane, one under the bar, wider outwards (the
    // outermost takes the rest).
    std::vector<const FilamentCell*> lower;
    int32_t upper = 0;
    std::function<void(const FilamentCell*)> walk = [&](const FilamentCell* c) {
        if (c->childCount == 0) {
            if (c->y < plane->y) lower.push_back(c);
            else ++upper;
        }
        for (int32_t k = 0; k < c->childCount; ++k) walk(c->children[k]);
    };
    walk(plane);
    std::sort(lower.begin(), lower.end(), [](const FilamentCell* a, const FilamentCell* b) { return a->x < b->x; });
    ASSERT_GE(lower.size(), 3u);
    EXPECT_EQ(upper, 2 * static_cast<int32_t>(lower.size()));
    double at = -margin;
    std::size_t under = lower.size();
    for (std::size_t k = 0; k < lower.size(); ++k) {
        EXPECT_NEAR(lower[k]->x - lower[k]->w / 2, at, 1e-9) << k;
        at = lower[k]->x + lower[k]->w / 2;
        if (std::fabs(lower[k]->x - 50.0) < 1e-9 && std::fabs(lower[k]->w - 100.0) < 1e-9) under = k;
    }
    EXPECT_NEAR(at, 100.0 + margin, 1e-9);
    ASSERT_LT(under, lower.size());
    for (std::size_t k = 1; k + 1 < under; ++k) EXPECT_GT(lower[k]->w, lower[k + 1]->w) << k;
    for (std::size_t k = under + 1; k + 2 < lower.size(); ++k) EXPECT_LT(lower[k]->w, lower[k + 1]->w) << k;
}

TEST(FSvrFilament, PlanePartsOfZeroWidthAreLeftOut)
{
    // A bar on the plane's face: no margin, so the plane is only the middle part.
    InductModel m;
    BarOverPlane(&m, 0.0);
    EXPECT_EQ(fsvrPlaneMargin(m.conductors[0].cells[0], m), 0.0);
    const FilamentCell* plane = m.conductors[1].cells[0];
    ASSERT_EQ(plane->childCount, 1);
    EXPECT_NEAR(plane->children[0]->w, 100.0, 1e-12);
    fsvrNumberFilaments(&m);
    ASSERT_EQ(fsvrAssembleZ(&m), 0);
    for (std::size_t e = 0; e < fsvrPackedSize(m.mesh.order); ++e)
        ASSERT_TRUE(std::isfinite(m.mesh.elem[e].real()) && std::isfinite(m.mesh.elem[e].imag())) << e;
}

// D (filaments x unknowns) of the model as a dense matrix.
std::vector<double> DenseD(const InductModel& m)
{
    const int32_t n = m.filamentCount, u = n - m.layerMode;
    std::vector<double> d(static_cast<std::size_t>(n) * u, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        if (k < u) d[k * u + k] = 1.0;
        if (!m.blockStart[k] && k - 1 < u) d[k * u + k - 1] = -1.0;
    }
    return d;
}

TEST(FSvrFilament, PackedMeshMatrixEqualsDenseProduct)
{
    for (int32_t mode : {1, 0}) {
        InductJob job;
        job.freq = 1000.0;
        job.length = 1e6;
        job.layerMode = mode;
        job.signal.push_back({InductRect{0, 0, 20, 8, 5.8e7}, InductRect{30, 0, 40, 8, 4e7}});
        job.signal.push_back({InductRect{60, 5, 70, 9, 5.8e7}});
        job.reference.push_back({InductRect{0, 20, 70, 24, 5.8e7}});
        InductModel m;
        ASSERT_EQ(fsvrBuildModel(job, &m), 0);
        fsvrSkinSplit(m.conductors[0].cells[0], fsvrSkinDepth(5.8e7, 1000.0));
        fsvrNumberFilaments(&m);
        ASSERT_EQ(fsvrAssembleZ(&m), 0);
        const int32_t n = m.filamentCount, u = n - mode;
        ASSERT_EQ(m.mesh.order, u);
        const double omega = 1000.0 * FSVR_OMEGA_PER_MHZ;
        std::vector<cxNumber> z(static_cast<std::size_t>(n) * n);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t l = 0; l < n; ++l) {
                const FilamentCell* a = m.leaves[k];
                const FilamentCell* b = m.leaves[l];
                const double lk = fsvrPartialL(std::fabs(a->x - b->x) - (a->w + b->w) / 2,
                                               std::fabs(a->y - b->y) - (a->h + b->h) / 2, a->h, a->w, b->w, b->h, 1e6);
                z[k * n + l] = cxNumber(k == l ? 1e12 / (a->sigma * a->w * a->h) : 0.0, omega * lk);
            }
        const std::vector<double> d = DenseD(m);
        double worst = 0.0, scale = 0.0;
        for (int32_t i = 0; i < u; ++i)
            for (int32_t j = 0; j <= i; ++j) {
                cxNumber s = 0.0;
                for (int32_t k = 0; k < n; ++k)
                    for (int32_t l = 0; l < n; ++l) s += d[k * u + i] * z[k * n + l] * d[l * u + j];
                worst = std::max(worst, std::abs(s - m.mesh.elem[fsvrPacked(i, j)]));
                scale = std::max(scale, std::abs(s));
            }
        EXPECT_LT(worst, 1e-13 * scale) << "mode " << mode;
    }
}

// Three bars and a return at f MHz, skin split for 1 GHz and split further to 320 filaments.
void LargeModel(InductModel* m, double mhz)
{
    InductJob job;
    job.freq = mhz;
    job.length = 1e6;
    job.layerMode = 1;
    for (int k = 0; k < 3; ++k) job.signal.push_back({InductRect{150.0 * k, 0, 150.0 * k + 100, 35, 5.8e7}});
    job.reference.push_back({InductRect{0, 100, 400, 135, 5.8e7}});
    ASSERT_EQ(fsvrBuildModel(job, m), 0);
    for (InductConductor& c : m->conductors)
        for (FilamentCell* cell : c.cells) fsvrSkinSplit(cell, fsvrSkinDepth(5.8e7, 1000.0));
    fsvrNumberFilaments(m);
    for (std::size_t k = 0; m->filamentCount < 320; k += 2) {
        fsvrSplitCell(m->leaves[k % m->leaves.size()], 15, 0.25, 0.75);
        fsvrNumberFilaments(m);
    }
    ASSERT_EQ(fsvrAssembleZ(m), 0);
}

double RelDiff(const std::vector<cxNumber>& x, const std::vector<cxNumber>& y, bool imaginary)
{
    double diff = 0.0, norm = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double a = imaginary ? x[k].imag() : std::abs(x[k]);
        const double b = imaginary ? y[k].imag() : std::abs(y[k]);
        diff += (imaginary ? (a - b) * (a - b) : std::norm(x[k] - y[k]));
        norm += b * b;
    }
    return std::sqrt(diff / norm);
}

// At 1 Hz the reactance is about a millionth of the resistance: the iteration's relative
// residual of 1e-3 leaves the imaginary part of the currents (and so L) far less accurate than
// the tolerance says, and the model's solve takes the direct path whatever the order.
TEST(FSvrFilament, LowFrequencySolvesKeepTheImaginaryPart)
{
    InductModel m;
    LargeModel(&m, 1e-6);
    m.precond = FSVR_PRECOND_DIAGONAL;
    m.residError = 1e-3;
    const int32_t u = m.mesh.order;
    ASSERT_GE(u, FSVR_CSYM_DIRECT_LIMIT);
    std::vector<cxNumber> b(static_cast<std::size_t>(u), 0.0), direct(static_cast<std::size_t>(u)),
        x(static_cast<std::size_t>(u)), loose(static_cast<std::size_t>(u));
    b[m.conductors[1].first - 1] = 1.0;
    CSymSolveSetup exact{};
    exact.forceDirect = true;
    ASSERT_EQ(fsvrCSymSolveSystem(m.mesh, exact, direct.data(), b.data()), 0);
    CSymSolveSetup iterate{FSVR_PRECOND_DIAGONAL, 1e-3, nullptr, nullptr, 0, false};
    ASSERT_EQ(fsvrCSymSolveSystem(m.mesh, iterate, loose.data(), b.data()), 0);
    x = b;
    ASSERT_EQ(fsvrCSymSolve(&m, x.data()), 0);
    EXPECT_EQ(m.stats.factorisations, 1);
    EXPECT_EQ(x, direct);
    EXPECT_LT(RelDiff(loose, direct, false), 1e-3);
    EXPECT_GT(RelDiff(loose, direct, true), 1e-2);
}

TEST(FSvrFilament, SparsePreconditionerSolvesMeshSystemsOrHandsOver)
{
    // Three bars and a return, skin split and split further until the system is large. At 1 MHz
    // the filament self impedances describe the system well and the iteration converges fast; at
    // 1 GHz the mutual inductances dominate, the iteration stalls and the direct path answers.
    for (double mhz : {1.0, 1000.0}) {
        InductModel m;
        LargeModel(&m, mhz);
        const int32_t u = m.mesh.order;
        std::vector<cxNumber> b(static_cast<std::size_t>(u), 0.0), direct(static_cast<std::size_t>(u)),
            x(static_cast<std::size_t>(u));
        b[m.conductors[1].first - 1] = 1.0;
        CSymSolveSetup exact{};
        exact.forceDirect = true;
        ASSERT_EQ(fsvrCSymSolveSystem(m.mesh, exact, direct.data(), b.data()), 0);
        CSymSolveSetup setup{FSVR_PRECOND_SPARSE, 1e-3, m.selfZ.elem, m.blockStart.data(), m.filamentCount, false};
        CSymSolveStats stats{};
        ASSERT_EQ(fsvrCSymSolveSystem(m.mesh, setup, x.data(), b.data(), &stats), 0);
        double diff = 0.0, norm = 0.0;
        for (int32_t k = 0; k < u; ++k) {
            diff += std::norm(x[k] - direct[k]);
            norm += std::norm(direct[k]);
        }
        if (mhz == 1.0) {
            EXPECT_FALSE(stats.direct);
            EXPECT_LT(stats.iterations, 30);
            EXPECT_LT(std::sqrt(diff / norm), 1e-2);
        } else {
            EXPECT_TRUE(stats.fellBack);
            EXPECT_LT(stats.iterations, 2 * u + 4);
            EXPECT_LT(std::sqrt(diff / norm), 1e-12);
        }
    }
}

}  // namespace
