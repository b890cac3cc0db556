// The iteration of refined mesh systems over the first system's factor, against the
// factorisation of the same systems.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrMeshAssembly.h"
#include "fsvr/static/FSvrMeshSolve.h"
#include "fsvr/static/FSvrRefine.h"
#include "fsvr/static/FSvrSkinSplit.h"
#include "fsvr/static/FSvrTwoLevel.h"

namespace {

using namespace ORV;

// Four 100 x 35 um copper bars at a 250 um pitch; in loop mode a fifth bar is the return.
void Bars(InductModel* m, int32_t layerMode)
{
    InductJob job;
    job.freq = 5000.0;
    job.length = 1e6;
    job.layerMode = layerMode;
    for (int k = 0; k < 4; ++k)
        job.signal.push_back({InductRect{250.0 * k, 0.0, 250.0 * k + 100.0, 35.0, 5.8e7}});
    if (layerMode == 1) job.reference.push_back({InductRect{1000.0, 0.0, 1100.0, 35.0, 5.8e7}});
    ASSERT_EQ(fsvrBuildModel(job, m), 0);
    for (InductConductor& rec : m->conductors)
        for (FilamentCell* cell : rec.cells) fsvrSkinSplit(cell, fsvrSkinDepth(cell->sigma, m->freq));
}

// Unit voltage on conductor 1 (against the return in loop mode).
std::vector<cxNumber> Excitation(const InductModel& m)
{
    const int32_t order = m.filamentCount - m.layerMode;
    std::vector<cxNumber> b(static_cast<std::size_t>(order), cxNumber(0.0, 0.0));
    b[m.conductors[2].first - 1] = 1.0;
    if (m.layerMode == 1) b[m.conductors[1].first - 1] = -1.0;
    return b;
}

// Solves the model's first system for Excitation into x and makes it the coarse level.
void FirstSystem(InductModel* m, std::vector<cxNumber>* x, TwoLevelCoarse* coarse)
{
    fsvrNumberFilaments(m);
    ASSERT_EQ(fsvrAssembleZ(m), 0);
    *x = Excitation(*m);
    ASSERT_EQ(fsvrCSymSolve(m, x->data()), 0);
    fsvrTwoLevelCoarse(m, coarse);
    EXPECT_FALSE(m->factored);
}

TEST(FSvrTwoLevel, RefinedSolvesEqualTheFactorisation)
{
    struct Case {
        int32_t layerMode;
        std::vector<int32_t> refining;  // records that refine, whose inner patterns the second level solves
    } cases[] = {{1, {1, 4}}, {0, {1}}, {1, {0, 1, 2, 3, 4}}, {0, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        InductModel m;
        Bars(&m, c.layerMode);
        m.regridFrac = 0.3;
        InductRefineRule rule;
        rule.refining.assign(m.conductors.size(), 0);
        for (int32_t r : c.refining) rule.refining[r] = 1;
        std::vector<cxNumber> x;
        TwoLevelCoarse coarse;
        FirstSystem(&m, &x, &coarse);
        // Two refinement steps from the first solution (the second one's trial cells settled).
        for (int step = 0; step < 2; ++step) {
            fsvrRefine(&m, x.data(), rule);
            fsvrNumberFilaments(&m);
            ASSERT_EQ(fsvrAssembleZ(&m), 0);
            x = Excitation(m);
            CSymFactor direct;
            ASSERT_EQ(fsvrCSymFactor(m.mesh, &direct, 1), 0);
            ASSERT_EQ(fsvrCSymFactorSolve(direct, x.data(), 1, 1), 0);
        }
        ASSERT_GT(m.filamentCount, coarse.filaments);
        std::vector<int32_t> base, inner;
        std::vector<double> area;
        ASSERT_TRUE(fsvrTwoLevelMap(m, coarse, &base, &area));
        const int32_t order = m.filamentCount - m.layerMode;
        for (int32_t r : c.refining) {
            const int32_t end = r + 1 < static_cast<int32_t>(m.conductors.size()) ? m.conductors[r + 1].first
                                                                                  : m.filamentCount;
            for (int32_t q = m.conductors[r].first; q < std::min(order, end - 1); ++q) inner.push_back(q);
        }
        const std::vector<cxNumber> b = Excitation(m);
        std::vector<cxNumber> y(b.size());
        TwoLevelStats st;
        ASSERT_EQ(fsvrTwoLevelSolve(m.mesh, coarse, base, area, m.blockStart, inner, 1, b.data(), y.data(), 1e-10,
                                    400, &st),
                  0)
            << c.layerMode << " " << inner.size();
        EXPECT_TRUE(st.converged);
        EXPECT_GT(st.iterations, 0);
        double diff = 0.0, scale = 0.0;
        for (std::size_t q = 0; q < y.size(); ++q) {
            diff = std::max(diff, std::abs(y[q] - x[q]));
            scale = std::max(scale, std::abs(x[q]));
        }
        EXPECT_LT(diff, 1e-7 * scale) << c.layerMode << " " << inner.size() << " in " << st.iterations;
    }
}

// Without a way to converge (no iterations allowed beyond one) the solve says so.
TEST(FSvrTwoLevel, AnUnreachedToleranceIsReported)
{
    InductModel m;
    Bars(&m, 1);
    m.regridFrac = 0.3;
    std::vector<cxNumber> x;
    TwoLevelCoarse coarse;
    FirstSystem(&m, &x, &coarse);
    fsvrRefine(&m, x.data());
    fsvrNumberFilaments(&m);
    ASSERT_EQ(fsvrAssembleZ(&m), 0);
    std::vector<int32_t> base, inner;
    std::vector<double> area;
    ASSERT_TRUE(fsvrTwoLevelMap(m, coarse, &base, &area));
    const std::vector<cxNumber> b = Excitation(m);
    std::vector<cxNumber> y(b.size());
    TwoLevelStats st;
    EXPECT_EQ(fsvrTwoLevelSolve(m.mesh, coarse, base, area, m.blockStart, inner, 1, b.data(), y.data(), 1e-14, 1,
                                &st),
              FSVR_CSYM_BREAKDOWN);
    EXPECT_FALSE(st.converged);
    EXPECT_EQ(st.iterations, 1);
}

}  // namespace
