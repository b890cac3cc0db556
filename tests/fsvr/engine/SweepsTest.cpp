#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/engine/FSvrInductanceCurve.h"
#include "fsvr/engine/FSvrSweeps.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;

namespace {

// A data root with settings and an empty result, published for the test.
class SweepFixture : public testing::Test {
protected:
    void SetUp() override
    {
        fsvrInitSettings(&settings);
        root.settings = &settings;
        root.fsvrRes = &result;
        sFSvrDat = &root;
        fsvrNewRlgc(2, &low);
        fsvrNewRlgc(2, &high);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                low->R[i][j] = i == j ? 0.05 : 0.001;
                low->L[i][j] = i == j ? 4.0 : 1.0;
                low->G[i][j] = i == j ? 2e-13 : -1e-14;
                low->C[i][j] = i == j ? 1.3 : -0.2;
                high->R[i][j] = i == j ? 10.0 : 0.5;
                high->L[i][j] = i == j ? 3.0 : 0.8;
                high->C[i][j] = low->C[i][j];
                high->G[i][j] = low->G[i][j];
            }
    }
    void TearDown() override
    {
        fsvrClearResult(&result);
        fsvrFreeRlgc(low);
        fsvrFreeRlgc(high);
        sFSvrDat = nullptr;
    }
    FSvrSettings settings{};
    FSvrResult result{};
    FSvrData root{};
    FSvrRlgc* low = nullptr;
    FSvrRlgc* high = nullptr;
};

}  // namespace

TEST_F(SweepFixture, FrequencyListsBySpacing)
{
    std::strcpy(settings.sweepScale, "LOG");
    std::vector<double> f = fsvrSweepFrequencies(&settings, 47, 1.0, 1e10);
    ASSERT_EQ(f.size(), 47u);
    EXPECT_NEAR(f[1] / f[0], 1.6496480740980204, 1e-15);
    EXPECT_NEAR(f.back(), 1e10, 1e-3);
    // The stack-up's defaults: 47 points from the 1 Hz low solve to 50 GHz.
    f = fsvrSweepFrequencies(&settings, 47, 1.0, 50e9);
    EXPECT_NEAR(f[1], 1.7083871827049026, 1e-15);
    f = fsvrSweepFrequencies(&settings, 3, 0.0, 100.0);  // b <= 0 counts as 1
    EXPECT_DOUBLE_EQ(f[0], 1.0);
    EXPECT_NEAR(f[2], 100.0, 1e-12);
    std::strcpy(settings.sweepScale, "LIN");
    f = fsvrSweepFrequencies(&settings, 5, 1.0, 9.0);
    EXPECT_EQ(f, (std::vector<double>{1.0, 3.0, 5.0, 7.0, 9.0}));
    // Another scale text becomes LOG in the settings.
    for (const char* text : {"log", "lin", "xyz", ""}) {
        std::strcpy(settings.sweepScale, text);
        f = fsvrSweepFrequencies(&settings, 3, 1.0, 100.0);
        EXPECT_STREQ(settings.sweepScale, "LOG") << text;
        EXPECT_NEAR(f[1], 10.0, 1e-12) << text;
    }
}

// Without solves between, L runs from the low solve's at its frequency (the DC row) to the
// external inductance plus the internal one at w (its reactance R(w), far above R_DC there),
// falling in between as the excess over the external inductance falls in log-log.
TEST_F(SweepFixture, PlainSweepScalesResistanceBySkinEffectAndRunsLFromTheLowSolveToTheExternalOne)
{
    settings.points = 11;
    const double w = 1e10;
    ASSERT_EQ(fsvrPlainSweep(1.0, 1.0, low, w, high), 0);
    ASSERT_EQ(result.count, 11);
    EXPECT_DOUBLE_EQ(result.freqs[0], 1.0);
    for (int32_t k = 0; k < result.count; ++k) {
        const double f = result.freqs[k];
        const FSvrRlgc* p = result.points[k];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_DOUBLE_EQ(p->R[i][j], std::max(std::sqrt(f) * high->R[i][j] / std::sqrt(w), low->R[i][j]));
                if (k > 0) EXPECT_LT(p->L[i][j], result.points[k - 1]->L[i][j]) << f;
                EXPECT_EQ(p->C[i][j], high->C[i][j]);
                EXPECT_EQ(p->G[i][j], low->G[i][j]);
            }
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR(result.points[0]->L[i][j], low->L[i][j], 1e-12);
            const double internal = high->R[i][j] * 1e9 / (2 * M_PI * w);
            EXPECT_NEAR(result.points[10]->L[i][j], high->L[i][j] + internal, 1e-4 * internal);
        }
    EXPECT_NEAR(result.points[10]->R[0][0], 10.0, 1e-9);
}

// The internal inductance of lines with R at f and R0 at DC: a reactance of R in the skin effect,
// rising from 0 near DC; a diagonal matrix gives the lines' own values, a singular R its excess.
TEST_F(SweepFixture, InternalInductanceFollowsTheResistanceAboveDc)
{
    const double f = 1e9, perOhm = 1e9 / (2 * M_PI * f);
    const struct {
        const char* name;
        double r[2][2], r0[2][2];
        double x[2][2];  // ohm/cm of reactance
    } cases[] = {
        {"skin effect", {{10, 0}, {0, 20}}, {{0.05, 0}, {0, 0.05}}, {{10 - 0.00025, 0}, {0, 20 - 0.000125}}},
        {"at DC", {{0.05, 0.01}, {0.01, 0.05}}, {{0.05, 0.01}, {0.01, 0.05}}, {{0, 0}, {0, 0}}},
        {"near DC", {{0.0501, 0}, {0, 0.05}}, {{0.05, 0}, {0, 0.05}}, {{0.0002 - 0.0000002, 0}, {0, 0}}},
        {"singular", {{1, 1}, {1, 1}}, {{0.5, 0.2}, {0.2, 0.5}}, {{0.5, 0.8}, {0.8, 0.5}}},
    };
    for (const auto& c : cases) {
        double* r[2] = {const_cast<double*>(c.r[0]), const_cast<double*>(c.r[1])};
        double* r0[2] = {const_cast<double*>(c.r0[0]), const_cast<double*>(c.r0[1])};
        std::vector<double> X;
        ASSERT_EQ(fsvrInternalInductance(r, r0, 2, f, &X), 0) << c.name;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_NEAR(X[i * 2 + j], c.x[i][j] * perOhm, 1e-6 * perOhm * (std::fabs(c.x[i][j]) + 1e-3))
                    << c.name << " " << i << j;
    }
}

TEST_F(SweepFixture, SinglePointSweepsHaveTheInductanceAtW)
{
    // A point count of 1 puts the sweep's start at w; L there is the external inductance and the
    // internal one (R(w) of reactance).
    settings.points = 1;
    const double w = 1e9;
    const double internal = high->R[0][0] * 1e9 / (2 * M_PI * w);
    ASSERT_EQ(fsvrPlainSweep(1.0, w, low, w, high), 0);
    ASSERT_EQ(result.count, 30);
    for (int32_t k = 0; k < 30; ++k) EXPECT_DOUBLE_EQ(result.freqs[k], w);
    EXPECT_NEAR(result.points[0]->L[0][0], 3.0 + internal, 1e-4 * internal);
    root.gc.version = 0;
    root.gc.refFreq = 1e9;
    ASSERT_EQ(fsvrGcTlSweep(1.0, w, low, w, high), 0);
    ASSERT_EQ(result.count, 1);
    EXPECT_DOUBLE_EQ(result.freqs[0], w);
    EXPECT_NEAR(result.points[0]->L[0][0], 3.0 + internal, 1e-4 * internal);
    // Without a FREQUENCY line (point count -1) the GC-TL sweep still gives its one point.
    settings.points = -1;
    ASSERT_EQ(fsvrGcTlSweep(1.0, w, low, w, high), 0);
    EXPECT_EQ(result.count, 1);
}

// The rough surface's internal inductance is E times the smooth one's: the roughness adds (E - 1)
// of the smooth internal inductance to the plain sweep's L, nothing where E is 1 (the DC row).
TEST_F(SweepFixture, GcSweepWithNodulesAddsTheRoughSurfaceInductance)
{
    settings.points = 5;
    settings.fStop = 1e10;
    const double w = 1e10;
    ASSERT_EQ(fsvrPlainSweep(1.0, 1.0, low, w, high), 0);
    std::vector<double> plainL;
    for (int32_t k = 0; k < result.count; ++k) plainL.push_back(result.points[k]->L[0][1]);
    root.gc = FSvrGcModel{5.8e7, 0.8, 9.4, 4.5, 1e9, 0, 0, 0, 2};
    ASSERT_EQ(fsvrGcTlSweep(1.0, 1.0, low, w, high), 0);
    ASSERT_EQ(result.count, 5);
    double eEff = 0, tand = 0, re = 0, im = 0;
    for (int32_t k = 0; k < result.count; ++k) {
        const double f = result.freqs[k];
        const double E = fsvrRoughnessFactor(f, &root.gc, 1e10);
        ASSERT_EQ(fsvrDielectricModel(k, 2, high->L, high->C, low->G, f, 1e9, &eEff, &tand, &re, &im), 0);
        const FSvrRlgc* p = result.points[k];
        const double rs = high->R[0][1] / std::sqrt(w);
        const double smooth = std::max(std::sqrt(f) * rs, low->R[0][1]);
        // The lines' skin effect has set in where E is above 1: the mutual internal reactance
        // is the mutual resistance.
        EXPECT_NEAR(p->L[0][1], plainL[k] + (E - 1.0) * smooth * 1e9 / (2 * M_PI * f), 1e-3 * (p->L[0][1] - plainL[k]) + 1e-12)
            << f;
        EXPECT_NEAR(p->R[0][1], std::max(std::sqrt(f) * E * rs, low->R[0][1]), 1e-12);
        EXPECT_NEAR(p->C[1][1], re * high->C[1][1] / eEff, 1e-12);
        EXPECT_NEAR(p->G[1][1], im * low->G[1][1] / (eEff * tand), 1e-24);
    }
    EXPECT_EQ(result.points[0]->L[0][1], plainL[0]);
    EXPECT_GT(result.points[4]->L[0][1], plainL[4]);
    // Near the reference frequency the capacitance is the solved one.
    EXPECT_GT(eEff, 1.0);
}

TEST_F(SweepFixture, GcSweepRefusesVersionsAndLosslessLinesHaveNoConductance)
{
    root.gc.refFreq = 1e9;
    settings.points = 3;
    for (int32_t version : {1, 3}) {
        root.gc.version = version;
        EXPECT_EQ(fsvrGcTlSweep(1.0, 1.0, low, 1e9, high), FSvrCode::MKL_ONLY_MODE);
        EXPECT_EQ(result.count, 0);
    }
    root.gc.version = 5;
    std::string out = orvtest::CapturedStdout(
        [&] { EXPECT_EQ(fsvrGcTlSweep(1.0, 1.0, low, 1e9, high), FSvrCode::RLGC_INPUT); });
    EXPECT_EQ(out, "GC-TL Model version unknown\n");
    root.gc.version = 0;
    root.gc.refFreq = 0.0;
    EXPECT_EQ(orvtest::CapturedStdout([&] { EXPECT_NE(fsvrGcTlSweep(1.0, 1.0, low, 1e9, high), 0); })
                  .find("Input error in evaluating GC TLine model"),
              0u);
    EXPECT_EQ(result.count, 0);
    root.gc.refFreq = 1e9;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) low->G[i][j] = 0.0;
    ASSERT_EQ(fsvrGcTlSweep(1.0, 1.0, low, 1e9, high), 0);
    for (int32_t k = 0; k < result.count; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_EQ(result.points[k]->G[i][j], 0.0);
}

// Across the loss tangents and tops the dielectric model takes (below fsvrDielectricTandLimit), C
// stays positive at every point of the sweep and falls to (1 - (2 t / pi) ln(f / fRef)) of the
// solved value; just past the limit it is negative at the top.
TEST_F(SweepFixture, GcSweepKeepsCapacitancePositiveWithinTheLossTangentLimit)
{
    settings.points = 40;
    root.gc.refFreq = 1e9;
    root.gc.version = 0;
    for (double top : {1e9, 5e9, 1e10, 2e10, 5e10, 1e11, 1e12}) {
        settings.fStop = top;
        const double limit = fsvrDielectricTandLimit(top, 1e9);
        for (double share : {0.001, 0.1, 0.5, 0.9, 0.99, 1.02}) {
            const double t = std::min(1.0, share * limit);
            if (share > 1.0 && t < share * limit) continue;  // past the limit only where it is below 1
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) low->G[i][j] = t * 2.0 * M_PI * 1e-12 * low->C[i][j];
            fsvrClearResult(&result);
            ASSERT_EQ(fsvrGcTlSweep(1.0, 1.0, low, top, high), 0);
            ASSERT_EQ(result.count, 40);
            const FSvrRlgc* last = result.points[result.count - 1];
            const double closedForm = 1.0 - 2.0 * t / M_PI * std::log(top / 1e9);
            EXPECT_NEAR(last->C[0][0] / high->C[0][0], closedForm, 1e-6) << top << " " << t;
            if (share > 1.0) {
                EXPECT_LT(last->C[0][0], 0.0) << top << " " << t;
                continue;
            }
            for (int32_t k = 0; k < result.count; ++k)
                for (int i = 0; i < 2; ++i) EXPECT_GT(result.points[k]->C[i][i], 0.0) << top << " " << t << " " << k;
        }
    }
}

// With solves between the low and the high set R follows them in log-log: exact on a power law
// between two solves, the solved values at the solves, the ends outside, and linear in log f for
// an entry that is not above 0 at both neighbours.
TEST_F(SweepFixture, SolvesBetweenShapeR)
{
    FSvrRlgc* mid = nullptr;
    ASSERT_EQ(fsvrNewRlgc(2, &mid), 0);
    mid->R[0][0] = 1.0;   // low 0.05 at 1 Hz, high 10 at 1e10 Hz
    mid->R[0][1] = -0.1;  // low 0.001, high 0.5
    FSvrRSolves between;
    between.freqs = {1e6};
    between.sets = {mid};
    const struct {
        int i, j;
        double f, r;
    } cases[] = {
        {0, 0, 1e6, 1.0},
        {0, 0, 1e8, std::sqrt(10.0)},  // 1 to 10 over four decades: r ~ f^0.25
        {0, 0, 1e3, 0.05 * std::pow(20.0, 0.5)},
        {0, 0, 0.5, 0.05},
        {0, 0, 2e10, 10.0},
        {0, 1, 1e3, 0.001 + (-0.1 - 0.001) * 0.5},
        {0, 1, 1e8, -0.1 + (0.5 + 0.1) * 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fsvrInterpolatedR(c.i, c.j, c.f, 1.0, low, between, 1e10, high), c.r,
                    1e-12 * std::fabs(c.r) + 1e-15)
            << c.i << c.j << " at " << c.f;
    // The plain sweep takes them; only the diagonal is floored at R_DC (mid's R(1, 1) is 0), a
    // mutual resistance stays as solved.
    settings.points = 11;
    std::strcpy(settings.sweepScale, "LOG");
    ASSERT_EQ(fsvrPlainSweep(1.0, 1.0, low, 1e10, high, &between), 0);
    ASSERT_EQ(result.count, 11);
    EXPECT_NEAR(result.points[6]->R[0][0], 1.0, 1e-12);
    EXPECT_NEAR(result.points[8]->R[0][0], std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(result.points[6]->R[0][1], -0.1, 1e-12);
    EXPECT_EQ(result.points[6]->R[1][1], 0.05);
    // The GC-TL sweep puts its roughness factor on them.
    settings.fStop = 1e10;
    root.gc = FSvrGcModel{5.8e7, 0.8, 9.4, 4.5, 1e9, 0, 0, 0, 2};
    ASSERT_EQ(fsvrGcTlSweep(1.0, 1.0, low, 1e10, high, &between), 0);
    ASSERT_EQ(result.count, 11);
    for (int32_t k = 0; k < result.count; ++k) {
        const double f = result.freqs[k];
        const double E = fsvrRoughnessFactor(f, &root.gc, 1e10);
        EXPECT_NEAR(result.points[k]->R[0][0],
                    std::max(E * fsvrInterpolatedR(0, 0, f, 1.0, low, between, 1e10, high), 0.05),
                    1e-12)
            << f;
        EXPECT_NEAR(result.points[k]->R[0][1], E * fsvrInterpolatedR(0, 1, f, 1.0, low, between, 1e10, high),
                    1e-12)
            << f;
    }
    fsvrFreeRlgc(mid);
}
