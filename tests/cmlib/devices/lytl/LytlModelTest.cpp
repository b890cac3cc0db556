// The lossy line's frequency-domain side without a simulator: the sample list, the modal
// functions and delays against closed forms, the characteristic admittance at 0 Hz of coupled
// matrices that do not commute, the DC and AC two-ports (with and without shunt loss, also on
// some conductors only), and the two fits on the data of a 1 m line.
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/devices/lytl/lytlSamples.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> Cx;
const double kTwoPi = 6.28318530717959;

// One table point: frequency and full n x n matrices (row-major) in table units.
struct TPoint {
    double f;
    std::vector<double> R, L, G, C;
};

std::string lcfText(int n, const std::vector<TPoint>& points)
{
    std::ostringstream t;
    t.precision(9);
    t << "MODEL \"M\"\n";
    for (const TPoint& p : points) {
        t << "FREQ = " << p.f << "\n";
        const std::vector<double>* m[] = {&p.R, &p.L, &p.G, &p.C};
        const char letters[] = {'R', 'L', 'G', 'C'};
        for (int k = 0; k < 4; ++k)
            if (!m[k]->empty())
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        t << letters[k] << " " << i + 1 << "," << j + 1 << " = " << (*m[k])[size_t(i * n + j)] << "\n";
    }
    t << "END\n";
    return t.str();
}

// A sample set of one parsed table.
struct TSet {
    cmPool* pool = nullptr;
    lcfModel* head = nullptr;
    RlgcSampleSet* set = nullptr;
    TSet(int n, const std::vector<TPoint>& points, double lengthCm)
    {
        cmPoolCreate(4096, &pool);
        const std::string text = lcfText(n, points);
        if (lcfParseText(text.data(), text.size(), &pool, &head) == LCF_OK && head)
            set = lytlSampleSetCreate(head, lengthCm);
    }
    ~TSet()
    {
        lytlSampleSetRelease(&set);
        cmPoolFree(pool);
    }
};

// Closed forms of one line at f from the stored per-unit-length values (L H/cm, C F/cm).
struct TOneLine {
    double R, L, G, C, l;
    Cx z(double f) const { return Cx(R, kTwoPi * f * L); }
    Cx y(double f) const { return Cx(G, kTwoPi * f * C); }
    Cx gamma(double f) const { return std::sqrt(z(f) * y(f)); }
    Cx yc(double f) const { return std::sqrt(y(f) / z(f)); }
    double tau() const { return l * std::sqrt(L * C); }
};

TOneLine oneLine(const RlgcSample* s, double l) { return {s->R[0][0], s->L[0][0], s->G[0][0], s->C[0][0], l}; }

class TLytlModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, cmEnsureContext());
        cmSetReportQuiet(true);
        cmClearFatal();
    }
    void TearDown() override
    {
        cmClearFatal();
        cmSetReportQuiet(false);
    }
};

const TPoint kLine1{1e9, {0.1}, {2.5}, {0.0}, {1.0}};

} // namespace

// Below the first point the first point's matrices, above the last the last's, between two the
// linear interpolation; the samples asked for with insertion join the list in frequency order.
TEST_F(TLytlModel, SamplesInterpolateTheTable)
{
    TSet t(2, {{1e6, {0.1, 0.01, 0.01, 0.1}, {3.0, 1.0, 1.0, 3.0}, {0, 0, 0, 0}, {1.0, -0.2, -0.2, 1.0}},
               {1e9, {0.3, 0.05, 0.05, 0.3}, {2.0, 0.6, 0.6, 2.0}, {1e-4, 0, 0, 1e-4}, {1.0, -0.2, -0.2, 1.0}}},
           100.0);
    ASSERT_NE(nullptr, t.set);
    const RlgcSample* lo = t.set->first;
    const RlgcSample* hi = t.set->last;
    struct Case {
        double f;
        double weightOfHigh;  // share of the last point
    };
    const Case cases[] = {{0.0, 0.0}, {1e3, 0.0}, {1e6, 0.0}, {500.5e6, 0.5}, {750.25e6, 0.75}, {1e9, 1.0}, {5e11, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        RlgcSample* s = lytlSample(t.set, c.f, 0);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.f, s->frequency);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double w = c.weightOfHigh;
                EXPECT_NEAR((1 - w) * lo->R[i][j] + w * hi->R[i][j], s->R[i][j], 1e-15);
                EXPECT_NEAR((1 - w) * lo->L[i][j] + w * hi->L[i][j], s->L[i][j], 1e-24);
                EXPECT_NEAR((1 - w) * lo->G[i][j] + w * hi->G[i][j], s->G[i][j], 1e-18);
                EXPECT_NEAR((1 - w) * lo->C[i][j] + w * hi->C[i][j], s->C[i][j], 1e-27);
            }
        lytlSampleRelease(t.set, s);
    }
    EXPECT_EQ(2, t.set->pointCount);
    for (double f : {2e9, 0.0, 3e7, 1e9, 3e7})
        ASSERT_NE(nullptr, lytlSample(t.set, f, 1));
    std::vector<double> list;
    for (const RlgcSample* s = t.set->first; s; s = s->next)
        list.push_back(s->frequency);
    EXPECT_EQ((std::vector<double>{0.0, 1e6, 3e7, 1e9, 2e9}), list);
    EXPECT_EQ(5, t.set->pointCount);
    EXPECT_EQ(2e9, t.set->last->frequency);
}

// One lossy line: Yc = sqrt(Y / Z), H = exp(-l gamma), Hd = H exp(j w tau) with the delay of the
// real decomposition of C L, tau = 100 cm sqrt(2.5e-9 * 1e-12) = 5 ns; a lossless table whose
// values do not change has Hd = I at every frequency.
TEST_F(TLytlModel, ModalFunctionsOfOneLine)
{
    struct Case {
        const char* name;
        TPoint point;
    };
    const Case cases[] = {{"lossy", kLine1},
                          {"leaky", {1e9, {0.5}, {2.5}, {2e-4}, {1.0}}},
                          {"lossless", {1e9, {0.0}, {2.5}, {0.0}, {1.0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSet t(1, {c.point}, 100.0);
        ASSERT_NE(nullptr, t.set);
        RlgcSample* hf = lytlSample(t.set, 1e11, 0);
        ASSERT_EQ(0, lytlModalReal(t.set, hf->C, hf->L, t.set->out, 100.0, LYTL_REAL_DELAY, t.set));
        lytlSampleRelease(t.set, hf);
        const TOneLine line = oneLine(t.set->first, 100.0);
        EXPECT_NEAR(5e-9, t.set->delays[0], 1e-16);
        EXPECT_NEAR(line.tau(), t.set->delays[0], 1e-22);
        for (double f : {1e3, 1e6, 1e8, 3e9, 1e11}) {
            RlgcSample* s = lytlSample(t.set, f, 0);
            ASSERT_EQ(0, lytlModalFunctions(t.set, s, 1, LYTL_MODE_PROPAGATION));
            const Cx H = std::exp(-line.l * line.gamma(f));
            const Cx Hd = H * std::exp(Cx(0.0, kTwoPi * f * line.tau()));
            EXPECT_NEAR(H.real(), t.set->H[0][0].re, 1e-9) << f;
            EXPECT_NEAR(H.imag(), t.set->H[0][0].im, 1e-9) << f;
            EXPECT_NEAR(Hd.real(), t.set->Hd[0][0].re, 1e-9) << f;
            EXPECT_NEAR(Hd.imag(), t.set->Hd[0][0].im, 1e-9) << f;
            if (std::string(c.name) == "lossless")
                EXPECT_NEAR(1.0, t.set->Hd[0][0].re, 1e-9) << f;
            ASSERT_EQ(0, lytlModalFunctions(t.set, s, 1, LYTL_MODE_ADMITTANCE));
            EXPECT_NEAR(line.yc(f).real(), t.set->Yc[0][0].re, 1e-12) << f;
            EXPECT_NEAR(line.yc(f).imag(), t.set->Yc[0][0].im, 1e-12) << f;
            lytlSampleRelease(t.set, s);
        }
    }
}

// A symmetric pair of equal resistances splits into an even and an odd line; its admittance is
// ((ye + yo) / 2, (ye - yo) / 2) in every row and its delays those of the two modes.
TEST_F(TLytlModel, CoupledPairSplitsIntoItsModes)
{
    const TPoint p{1e9, {0.2, 0, 0, 0.2}, {3.5, 1.0, 1.0, 3.5}, {1e-5, 0, 0, 1e-5}, {1.2, -0.3, -0.3, 1.2}};
    TSet t(2, {p}, 50.0);
    ASSERT_NE(nullptr, t.set);
    const RlgcSample* s0 = t.set->first;
    const TOneLine even{s0->R[0][0], s0->L[0][0] + s0->L[0][1], s0->G[0][0], s0->C[0][0] + s0->C[0][1], 50.0};
    const TOneLine odd{s0->R[0][0], s0->L[0][0] - s0->L[0][1], s0->G[0][0], s0->C[0][0] - s0->C[0][1], 50.0};
    RlgcSample* hf = lytlSample(t.set, 1e11, 0);
    ASSERT_EQ(0, lytlModalReal(t.set, hf->C, hf->L, t.set->out, 50.0, LYTL_REAL_DELAY, t.set));
    lytlSampleRelease(t.set, hf);
    const double d0 = std::min(t.set->delays[0], t.set->delays[1]), d1 = std::max(t.set->delays[0], t.set->delays[1]);
    EXPECT_NEAR(odd.tau(), d0, 1e-20);
    EXPECT_NEAR(even.tau(), d1, 1e-20);
    for (double f : {1e4, 1e7, 2e9}) {
        RlgcSample* s = lytlSample(t.set, f, 0);
        ASSERT_EQ(0, lytlModalFunctions(t.set, s, 2, LYTL_MODE_DC));
        const Cx self = 0.5 * (even.yc(f) + odd.yc(f)), mutual = 0.5 * (even.yc(f) - odd.yc(f));
        const Cx hSelf = 0.5 * (std::exp(-50.0 * even.gamma(f)) + std::exp(-50.0 * odd.gamma(f)));
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const Cx yc = i == j ? self : mutual;
                EXPECT_NEAR(yc.real(), t.set->Yc[i][j].re, 1e-12 * std::abs(self)) << f;
                EXPECT_NEAR(yc.imag(), t.set->Yc[i][j].im, 1e-12 * std::abs(self)) << f;
            }
        EXPECT_NEAR(hSelf.real(), t.set->H[0][0].re, 1e-10) << f;
        EXPECT_NEAR(hSelf.imag(), t.set->H[1][1].im, 1e-10) << f;
        lytlSampleRelease(t.set, s);
    }
}

// At 0 Hz (and at the top frequency) of a lossless table the characteristic admittance is
// L^-1 sqrt(L C): the symmetric solution of Yc L Yc = C. For L [[4,1],[1,3]] nH/cm and C
// [[1.5,-0.4],[-0.4,1]] pF/cm that is [[0.02021, -0.00594], [-0.00594, 0.01902]] S
// (make_admittance_reference.py);
// sqrt(L^-1 C) would not be symmetric ([[0.02022, -0.00509], [-0.00717, 0.01907]]).
TEST_F(TLytlModel, ZeroFrequencyAdmittanceOfCouplingThatDoesNotCommute)
{
    const TPoint p{1e9, {}, {4.0, 1.0, 1.0, 3.0}, {}, {1.5, -0.4, -0.4, 1.0}};
    TSet t(2, {p}, 100.0);
    ASSERT_NE(nullptr, t.set);
    const double expected[2][2] = {{0.02021325, -0.00594416}, {-0.00594416, 0.01901513}};
    for (int mode : {DIFF_SAMPLE_DC, DIFF_SAMPLE_FINAL}) {
        SCOPED_TRACE(mode);
        DiffSample* node = nullptr;
        ASSERT_EQ(0, lytlAdmittanceSampler(t.set, mode == DIFF_SAMPLE_DC ? 0.0 : 1e11, mode, &node));
        double** Yc = node->values;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_NEAR(expected[i][j], Yc[i][j], 1e-7);
        EXPECT_NEAR(Yc[0][1], Yc[1][0], 1e-16);
        EXPECT_NEAR(Yc[0][0] + Yc[1][1], node->trace, 1e-18);
        // Yc L Yc = C
        const RlgcSample* s = t.set->first;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double v = 0.0;
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        v += Yc[i][a] * s->L[a][b] * Yc[b][j];
                EXPECT_NEAR(s->C[i][j], v, 1e-25);
            }
        matFree(2, &node->values);
        std::free(node);
    }
}

// The DC two-port: (l R)^-1 without shunt loss; with it Yc coth(gamma l) and -Yc csch(gamma l)
// (gamma = sqrt(G R), Yc = sqrt(G / R)), also when only one conductor of a pair leaks (there the
// other one stays (l R)^-1); a lossless line is n conductances of 101 S.
TEST_F(TLytlModel, DcTwoPortWithAndWithoutShuntLoss)
{
    struct Case {
        const char* name;
        int n;
        TPoint point;
    };
    const Case cases[] = {
        {"no shunt loss", 1, kLine1},
        {"leaky", 1, {1e9, {0.5}, {2.5}, {2e-3}, {1.0}}},
        {"one of two conductors leaks", 2, {1e9, {0.5, 0, 0, 0.2}, {2.5, 0, 0, 2.5}, {2e-3, 0, 0, 0}, {1.0, 0, 0, 1.0}}},
        {"weak leak", 1, {1e9, {0.5}, {2.5}, {1e-12}, {1.0}}},
        {"lossless", 1, {1e9, {0.0}, {2.5}, {0.0}, {1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSet t(c.n, {c.point}, 100.0);
        ASSERT_NE(nullptr, t.set);
        LossyLine* line = lytlCreate(0, c.n, "table.lcf", "m", 100.0);
        ASSERT_NE(nullptr, line);
        line->set = t.set;
        ASSERT_EQ(0, lytlDcSetup(line, cmGetContext()));
        line->set = nullptr;
        EXPECT_EQ(0, line->shortLine);
        for (int i = 0; i < c.n; ++i) {
            const double R = t.set->first->R[i][i], G = t.set->first->G[i][i];
            double y11 = 0.0, y12 = 0.0;
            if (R == 0.0) {
                y11 = 101.0;
                y12 = -101.0;
            } else if (G == 0.0) {
                y11 = 1.0 / (100.0 * R);
                y12 = -y11;
            } else {
                const double g = std::sqrt(G * R) * 100.0, yc = std::sqrt(G / R);
                y11 = yc / std::tanh(g);
                y12 = -yc / std::sinh(g);
            }
            EXPECT_NEAR(y11, line->Y11[i][i], 1e-9 * std::fabs(y11)) << i;
            EXPECT_NEAR(y12, line->Y12dc[i][i], 1e-9 * std::fabs(y12)) << i;
            for (int j = 0; j < c.n; ++j)
                if (j != i) {
                    EXPECT_EQ(0.0, line->Y11[i][j]);
                    EXPECT_EQ(0.0, line->Y12dc[i][j]);
                }
        }
        lytlRelease(line);
    }
}

// The AC two-port of one line at f: Yc coth(gamma l) and -Yc csch(gamma l), in branch form for
// the end pairs (the row sum on NiNR) and nodal for the cross pairs.
TEST_F(TLytlModel, AcTwoPortOfOneLine)
{
    TSet t(1, {{1e9, {0.5}, {2.5}, {2e-5}, {1.0}}}, 100.0);
    ASSERT_NE(nullptr, t.set);
    LossyLine* line = lytlCreate(0, 1, "table.lcf", "m", 100.0);
    ASSERT_NE(nullptr, line);
    line->set = t.set;
    ASSERT_EQ(0, lytlDcSetup(line, cmGetContext()));
    const TOneLine one = oneLine(t.set->first, 100.0);
    for (double f : {1e3, 2e7, 1.3e9}) {
        ASSERT_EQ(0, lytlAcLoad(line, kTwoPi * f));
        const Cx g = one.gamma(f) * 100.0;
        const Cx y11 = one.yc(f) / std::tanh(g), y12 = -one.yc(f) / std::sinh(g);
        EXPECT_NEAR(y11.real(), line->Y[0][0], 1e-9 * std::abs(y11)) << f;
        EXPECT_NEAR(y11.imag(), line->Yi[0][0], 1e-9 * std::abs(y11)) << f;
        EXPECT_NEAR(y12.real(), line->Y12[0][0], 1e-9 * std::abs(y12)) << f;
        EXPECT_NEAR(y12.imag(), line->Y12i[0][0], 1e-9 * std::abs(y12)) << f;
        EXPECT_NEAR(y12.real(), line->refSum, 1e-9 * std::abs(y12));
    }
    // 0 Hz: the DC two-port
    ASSERT_EQ(0, lytlAcLoad(line, 0.0));
    EXPECT_NEAR(line->Y11[0][0], line->Y[0][0], 1e-12);
    EXPECT_NEAR(line->Y12dc[0][0], line->Y12[0][0], 1e-12);
    EXPECT_EQ(0.0, line->Yi[0][0]);
    line->set = nullptr;
    lytlRelease(line);
}

// The two fits on the data of the 1 m line of one frequency (24 samples): both reach the
// correlation target and meet their 0 Hz samples exactly (Yc(0) = 0 without shunt loss,
// Hd(0) = 1).
TEST_F(TLytlModel, FitsOfTheOneMetreLine)
{
    TSet t(1, {kLine1}, 100.0);
    ASSERT_NE(nullptr, t.set);
    RlgcSample* hf = lytlSample(t.set, 1e11, 0);
    ASSERT_EQ(0, lytlModalReal(t.set, hf->C, hf->L, t.set->out, 100.0, LYTL_REAL_DELAY, t.set));
    lytlSampleRelease(t.set, hf);
    struct Case {
        const char* name;
        DiffSampler sampler;
        double dc;
    };
    const Case cases[] = {{"admittance", lytlAdmittanceSampler, 0.0}, {"propagation", lytlPropagationSampler, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiffModel* fit = nullptr;
        ASSERT_EQ(0, diffModelFit(c.sampler, t.set, 1e9, 1e9, 1, 0.9999, &fit));
        EXPECT_EQ(24, fit->sampleCount);
        EXPECT_GE(fit->correlation, 0.9999);
        EXPECT_EQ(c.dc, fit->samples->values[0][0]);
        EXPECT_NEAR(c.dc, diffModelValue(fit, 0, 0, 0.0), 1e-14);
        diffModelFree(&fit);
    }
    EXPECT_NEAR(5e-9, t.set->delays[0], 1e-16);  // the propagation fit's top frequency
}

// A lossless line's admittance and propagation are flat up to rounding: whatever corners the
// search adds, they lie on the sweep (none at 0 Hz, where the basis would divide by zero), and the
// models stay finite and meet their flat values (the table of a 0.9 ns line once fitted to NaN).
TEST_F(TLytlModel, FlatFitsOfLosslessLinesStayFinite)
{
    struct Case {
        const char* name;
        double L, C, lengthCm;
    };
    const Case cases[] = {{"14.4 ohm, 0.9 ns", 0.5, 2.4, 0.5 + 400.0 * 16 / 255}, {"50 ohm, 5 ns", 2.5, 1.0, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSet t(1, {{0.0, {}, {c.L}, {}, {c.C}}}, c.lengthCm);
        ASSERT_NE(nullptr, t.set);
        RlgcSample* hf = lytlSample(t.set, 1e11, 0);
        ASSERT_EQ(0, lytlModalReal(t.set, hf->C, hf->L, t.set->out, c.lengthCm, LYTL_REAL_DELAY, t.set));
        lytlSampleRelease(t.set, hf);
        const double flat[] = {std::sqrt(c.C / c.L * 1e-3), 1.0};
        const DiffSampler samplers[] = {lytlAdmittanceSampler, lytlPropagationSampler};
        for (int q = 0; q < 2; ++q) {
            DiffModel* fit = nullptr;
            ASSERT_EQ(0, diffModelFit(samplers[q], t.set, 0.0, 0.0, 1, 0.9999, &fit)) << q;
            for (int k = 0; k < fit->order; ++k)
                EXPECT_GE(fit->wc[k], 1000.0) << q << " " << k;
            for (double f : {0.0, 1e3, 1e9, 1e11, 1e13})
                EXPECT_NEAR(flat[q], diffModelValue(fit, 0, 0, f), 1e-6 * flat[q]) << q << " " << f;
            diffModelFree(&fit);
        }
    }
}

// Uniform tables (equal self and equal mutual terms) have the common mode and n - 1 equal
// differential ones: Yc and H are c/n + (1 - 1/n) d on the diagonal and (c - d)/n off it, c and d
// the functions of the two modal lines. Three or more equal modes are where the eigen-solver's
// own vectors are nearly parallel.
TEST_F(TLytlModel, UniformTablesOfRepeatedModes)
{
    struct Case {
        int n;
        double R;  // ohm/cm on each line
    } cases[] = {{2, 0.0}, {3, 0.1}, {4, 0.0}, {4, 0.1}, {6, 0.1}, {8, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " lines, R " + std::to_string(c.R));
        const int n = c.n;
        TPoint p{1e9, {}, {}, {}, {}};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                p.R.push_back(i == j ? c.R : 0.0);
                p.L.push_back(i == j ? 3.5 : 0.3);
                p.C.push_back(i == j ? 1.2 : -0.05);
            }
        const double len = 10.0;
        TSet t(n, {p}, len);
        ASSERT_NE(nullptr, t.set);
        // the modal lines of the stored values (the reader keeps single precision)
        double** L = t.set->first->L;
        double** C = t.set->first->C;
        const double R = t.set->first->R[0][0];
        const TOneLine common{R, L[0][0] + (n - 1) * L[0][1], 0.0, C[0][0] + (n - 1) * C[0][1], len};
        const TOneLine diff{R, L[0][0] - L[0][1], 0.0, C[0][0] - C[0][1], len};
        for (double f : {1e8, 1e9}) {
            RlgcSample* s = lytlSample(t.set, f, 0);
            ASSERT_NE(nullptr, s);
            ASSERT_EQ(0, lytlModalFunctions(t.set, s, n, LYTL_MODE_DC));
            const Cx yc[2] = {common.yc(f) / double(n) + (1 - 1.0 / n) * diff.yc(f), (common.yc(f) - diff.yc(f)) / double(n)};
            const Cx hc = std::exp(-len * common.gamma(f)), hd = std::exp(-len * diff.gamma(f));
            const Cx h[2] = {hc / double(n) + (1 - 1.0 / n) * hd, (hc - hd) / double(n)};
            double ycError = 0.0, hError = 0.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    ycError = std::max(ycError, std::abs(Cx(t.set->Yc[i][j].re, t.set->Yc[i][j].im) - yc[i == j ? 0 : 1]));
                    hError = std::max(hError, std::abs(Cx(t.set->H[i][j].re, t.set->H[i][j].im) - h[i == j ? 0 : 1]));
                }
            EXPECT_LT(ycError, 1e-12 * std::abs(yc[0])) << f;
            EXPECT_LT(hError, 1e-10) << f;
            lytlSampleRelease(t.set, s);
        }
    }
}
