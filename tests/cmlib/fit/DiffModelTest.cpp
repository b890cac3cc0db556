// The difference model: its sweep and high-frequency sample, the pole search and its caps, the
// exactness at 0 Hz and the correlation it reaches on lossy-line data, the second-order form, and
// the symmetric interpolation.
#include "cmlib/fit/diffModel.h"
#include "cmlib/fit/matInterpolate.h"
#include "cmlib/math/cmMatrix.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> C;
const double kTwoPi = 6.28318530717959;

// A sampler over a function of frequency: value(f, mode, out) fills the n x n matrix; the trace
// is the diagonal's sum. Records every call.
struct TSampler {
    int n = 1;
    std::function<void(double f, int mode, double** out)> value;
    struct TCall {
        double f;
        int mode;
        bool fresh;  // the slot held no node
    };
    std::vector<TCall> calls;
    int failAtCall = -1;  // this call returns failCode
    int failCode = 0;

    static int Sample(void* user, double f, int mode, DiffSample** slot)
    {
        auto* s = static_cast<TSampler*>(user);
        s->calls.push_back({f, mode, *slot == nullptr});
        if (int(s->calls.size()) - 1 == s->failAtCall)
            return s->failCode;
        if (!*slot)
            *slot = diffSampleNew(s->n);
        DiffSample* node = *slot;
        node->freq = f;
        s->value(f, mode, node->values);
        node->trace = 0.0;
        for (int i = 0; i < s->n; ++i)
            node->trace += node->values[i][i];
        return 0;
    }
    std::vector<double> Frequencies(int mode) const
    {
        std::vector<double> f;
        for (const TCall& c : calls)
            if (c.mode == mode)
                f.push_back(c.f);
        return f;
    }
};

struct TModel {
    DiffModel* m = nullptr;
    ~TModel() { diffModelFree(&m); }
};

int fit(TSampler& s, TModel& model, double fmin, double fmax, double threshold = 0.9999)
{
    return diffModelFit(&TSampler::Sample, &s, fmin, fmax, s.n, threshold, &model.m);
}

// Correlation of the trace values of the samples with the model's, as the fit defines it.
double traceCorrelation(const DiffModel* m)
{
    std::vector<double> x, y;
    for (const DiffSample* s = m->samples; s; s = s->next) {
        double t = 0.0;
        for (int i = 0; i < m->size; ++i)
            t += diffModelValue(m, i, i, s->freq);
        x.push_back(s->trace);
        y.push_back(t);
    }
    double mx = 0, my = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        mx += x[k];
        my += y[k];
    }
    mx /= double(x.size());
    my /= double(y.size());
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// Size of the terms of element (i, j): the bound of the rounding of their sum.
double scale(const DiffModel* m, int i, int j)
{
    double s = 1.0 + std::fabs(m->finalSample->values[i][j]);
    for (int k = 0; k < m->order; ++k)
        s += std::fabs(m->ai[i][j][k]);
    return s;
}

// One lossy line of 1 m, R 0.1 ohm/cm, L 2.5 nH/cm, C 1 pF/cm, G 0: the real parts of its
// characteristic admittance and of its propagation with the delay taken out, with the 0 Hz and
// high-frequency limits the line's samplers give.
const double kR = 0.1, kL = 2.5e-9, kC = 1e-12, kLength = 100.0;
C gamma(double f)
{
    const double w = kTwoPi * f;
    return std::sqrt(C(kR, w * kL) * C(0.0, w * kC));
}
void lineAdmittance(double f, int mode, double** out)
{
    const double w = kTwoPi * f;
    if (mode == DIFF_SAMPLE_DC)
        out[0][0] = 0.0;  // G = 0
    else if (mode == DIFF_SAMPLE_FINAL)
        out[0][0] = std::sqrt(kC / kL);
    else
        out[0][0] = (C(0.0, w * kC) / gamma(f)).real();
}
void linePropagation(double f, int mode, double** out)
{
    const double w = kTwoPi * f;
    const double tau = kLength * std::sqrt(kL * kC);
    if (mode == DIFF_SAMPLE_DC)
        out[0][0] = 1.0;
    else
        out[0][0] = (std::exp(-kLength * gamma(f)) * std::exp(C(0.0, w * tau))).real();
}

} // namespace

TEST(DiffModel, SweepAndHighFrequencySample)
{
    struct Case {
        const char* name;
        double fmin, fmax;
        int samples;               // N, the 0 Hz sample included
        std::vector<double> last;  // the last sweep frequencies
        double finalFreq;
    };
    const std::vector<Case> cases = {
        {"fmax 1e11: fstop 1e12", 1e6, 1e11, 28, {4.64159e11, 1e12, 1.001e12}, 1e11},
        {"one frequency: fstop 5e10", 1e9, 1e9, 24, {2.15443e10, 4.64159e10, 5.005e10}, 1e11},
        {"zero-width band at 0 Hz", 0.0, 0.0, 24, {4.64159e10, 5.005e10}, 1e11},
        {"fmax 5e10", 0.0, 5e10, 27, {2.15443e11, 4.64159e11, 5.005e11}, 1e11},
        {"fmax 2e11", 0.0, 2e11, 28, {1e12, 2.002e12}, 2.15443e11},
        {"fmax 3e11", 0.0, 3e11, 29, {2.15443e12, 3.003e12}, 4.64159e11},
        // 1.001 fstop lands on the decade point 1e4: sampled once
        {"last point on a decade", 0.0, 1e4 / 10.01, 3, {1000, 10000}, 1e11},
        {"fstop 20 kHz", 0.0, 2e3, 4, {1000, 10000, 20020}, 1e11},
        {"fstop below 1 kHz: no sweep", 0.0, 50, 1, {}, 1e11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampler s;
        s.value = [](double f, int, double** out) { out[0][0] = 1.0 / (1.0 + f / 1e8); };
        TModel model;
        ASSERT_EQ(fit(s, model, c.fmin, c.fmax), 0);
        const std::vector<double> sweep = s.Frequencies(DIFF_SAMPLE_SWEEP);
        ASSERT_EQ(model.m->sampleCount, c.samples);
        ASSERT_EQ(int(sweep.size()) + 1, c.samples);
        ASSERT_GE(sweep.size(), c.last.size());
        for (size_t k = 0; k < c.last.size(); ++k)
            EXPECT_NEAR(sweep[sweep.size() - c.last.size() + k], c.last[k], 1e-5 * c.last[k]) << k;
        if (sweep.size() >= 5) {
            const double head[] = {1000, 10000, 21544.3469, 46415.8883, 100000};
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(sweep[size_t(k)], head[k], 1e-4) << k;
            EXPECT_EQ(sweep[1], 1e4);  // decade points are exact
            EXPECT_EQ(sweep[4], 1e5);
        }
        EXPECT_TRUE(std::is_sorted(sweep.begin(), sweep.end()));
        const std::vector<double> dc = s.Frequencies(DIFF_SAMPLE_DC);
        const std::vector<double> top = s.Frequencies(DIFF_SAMPLE_FINAL);
        ASSERT_EQ(dc, std::vector<double>{0.0});
        ASSERT_EQ(top.size(), 1u);
        EXPECT_NEAR(top[0], c.finalFreq, 1e-5 * c.finalFreq);
        // list order: 0 Hz, then the sweep
        EXPECT_EQ(model.m->sampleFreq[0], 0.0);
        for (size_t k = 0; k < sweep.size(); ++k)
            EXPECT_EQ(model.m->sampleFreq[k + 1], sweep[k]);
        EXPECT_LE(model.m->order + 1, model.m->sampleCount);
    }
}

// The model meets the 0 Hz sample of every element exactly, whatever the search did; coupled
// elements share the corners.
TEST(DiffModel, MeetsTheZeroFrequencySampleOfEveryElement)
{
    struct Case {
        const char* name;
        double fmin, fmax;
        std::function<double(int i, int j, double f)> h;
    };
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> noise(200);
    for (double& v : noise)
        v = u(gen);
    const std::vector<Case> cases = {
        {"coupled one-pole pairs", 1e6, 1e10,
         [](int i, int j, double f) {
             const double a = i == j ? 2.0 : -0.5, fc = i == j ? 3e8 : 2e9;
             return 0.1 + a / (1.0 + (f / fc) * (f / fc));
         }},
        {"skin-effect like", 1e6, 2e10,
         [](int i, int j, double f) { return (i == j ? 1.0 : 0.3) * (1.0 + std::sqrt(f / 1e9)); }},
        {"noise the fit cannot follow", 1e6, 1e10,
         [&](int i, int j, double f) {
             return noise[size_t(std::fmod(std::log10(f + 1.0) * 37.0, 199.0)) + size_t(i + j)];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampler s;
        s.n = 2;
        s.value = [&](double f, int, double** out) {
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    out[i][j] = c.h(i, j, f);
        };
        TModel model;
        ASSERT_EQ(fit(s, model, c.fmin, c.fmax), 0);
        const DiffModel* m = model.m;
        EXPECT_LE(m->order + 1, m->sampleCount);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double dc = m->samples->values[i][j];
                EXPECT_NEAR(diffModelValue(m, i, j, 0.0), dc, 1e-13 * scale(m, i, j));
                for (int k = 0; k < m->order; ++k)
                    EXPECT_TRUE(std::isfinite(m->ai[i][j][k]));
            }
    }
}

// The lossy line's two fitted quantities reach the correlation target.
TEST(DiffModel, ReachesTheTargetOnLossyLineData)
{
    struct Case {
        const char* name;
        void (*value)(double, int, double**);
    };
    const Case cases[] = {{"characteristic admittance", lineAdmittance},
                          {"propagation without delay", linePropagation}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampler s;
        s.value = c.value;
        TModel model;
        ASSERT_EQ(fit(s, model, 1e9, 1e9), 0);  // a one-frequency table
        EXPECT_EQ(model.m->sampleCount, 24);
        EXPECT_GE(model.m->correlation, 0.9999);
        EXPECT_GE(traceCorrelation(model.m), 0.9999);
        EXPECT_NEAR(diffModelValue(model.m, 0, 0, 0.0), model.m->samples->values[0][0], 1e-13 * scale(model.m, 0, 0));
        // corners are distinct and within the sweep
        std::vector<double> wc(model.m->wc, model.m->wc + model.m->order);
        std::sort(wc.begin(), wc.end());
        EXPECT_EQ(std::adjacent_find(wc.begin(), wc.end()), wc.end());
    }
}

// Trace shapes that steer the search into each of its endings.
TEST(DiffModel, PoleSearchEndings)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> noise(64);
    for (double& v : noise)
        v = u(gen);
    int call = 0;
    struct Case {
        const char* name;
        double fmax;
        std::function<double(double)> trace;
        int expectOrder;  // -1: not checked
        bool logSpaced;
    };
    const std::vector<Case> cases = {
        // correlation undefined: no pole is added and the fit counts as good
        {"constant", 1e9, [](double) { return 0.25; }, 1, false},
        // one corner at 1 GHz found from the seed at 1 kHz: the gap is split once
        {"one corner far from the seed", 1e9, [](double f) { return 1.0 / (1.0 + (f / 1e9) * (f / 1e9)); },
         -1, false},
        // no correlation reachable: poles two a decade from the first sweep frequency to the last
        {"noise", 1e14, [&](double) { return noise[size_t(call++ % 64)]; }, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampler s;
        s.value = [&](double f, int, double** out) { out[0][0] = c.trace(f); };
        TModel model;
        ASSERT_EQ(fit(s, model, 0.0, c.fmax), 0);
        const DiffModel* m = model.m;
        const int N = m->sampleCount;
        if (c.expectOrder >= 0)
            EXPECT_EQ(m->order, c.expectOrder);
        EXPECT_LE(m->order, N - 1);
        std::vector<double> wc(m->wc, m->wc + m->order);
        if (c.logSpaced) {
            const double q = m->sampleFreq[N - 1] / m->sampleFreq[1];
            const int g = int(std::ceil(2.0 * std::log10(q)));
            ASSERT_EQ(m->order, g);
            for (int k = 0; k < m->order; ++k)
                EXPECT_NEAR(wc[size_t(k)], m->sampleFreq[1] * std::pow(q, double(k) / (g - 1)),
                            1e-9 * wc[size_t(k)]);
        } else if (std::string(c.name) == "one corner far from the seed") {
            // the seed, a pole at the worst sample near the corner, and the split of that gap
            ASSERT_GE(m->order, 3);
            EXPECT_EQ(wc[0], 1000.0);
            const double w1 = m->wc[m->poleOrder[1]];
            EXPECT_GT(w1 / 1000.0, 95.0);
            EXPECT_NEAR(wc.back(), std::sqrt(w1 * 1000.0), 1e-9 * wc.back());
            EXPECT_GE(m->correlation, 0.9999);
        }
        for (const DiffSample* x = m->samples; c.expectOrder == 1 && x; x = x->next)
            EXPECT_NEAR(diffModelValue(m, 0, 0, x->freq), 0.25, 1e-12);
    }
}

// Corner additions next to existing corners.
TEST(DiffModel, AddingAPoleNextToExistingOnes)
{
    // A model with the corners 1e3, 1e5, 1e6 over a sweep to 1e7.
    TSampler s;
    s.value = [](double f, int, double** out) { out[0][0] = 1.0 / (1.0 + f / 1e5); };
    TModel model;
    ASSERT_EQ(fit(s, model, 0.0, 1e6), 0);
    DiffModel* m = model.m;
    struct Case {
        const char* name;
        std::vector<double> poles;
        double at;
        int result;
        double added;
    };
    const std::vector<Case> cases = {
        {"new frequency", {1e3, 1e5, 1e6}, 4e4, 0, 4e4},
        {"on the lowest: half of it", {1e3, 1e5, 1e6}, 1e3, 0, 500},
        {"on the highest: five times it", {1e3, 1e5, 1e6}, 1e6, 0, 5e6},
        {"on a middle one: geometric mean of its neighbours", {1e3, 1e5, 1e6}, 1e5, 0, std::sqrt(1e3 * 1e6)},
        // the geometric mean 1.0e5 is within 10% of the pole: arithmetic mean with the upper one
        {"mean within 10% of the pole", {1e4, 1e5, 1e6}, 1e5, 0, 0.5 * (1e6 + 1e5)},
        {"neighbours closer than 0.02 decade", {1e5, 1.01e5, 1.04e5}, 1.01e5, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->order = 0;
        for (double p : c.poles) {
            m->wc[m->order] = p;
            m->poleOrder[m->order] = m->order;
            ++m->order;
        }
        const int before = m->order;
        ASSERT_EQ(diffModelAddPole(m, c.at), c.result);
        if (c.result != 0) {
            EXPECT_EQ(m->order, before);
            continue;
        }
        ASSERT_EQ(m->order, before + 1);
        EXPECT_NEAR(m->wc[before], c.added, 1e-9 * c.added);
        for (int k = 1; k < m->order; ++k)  // ascending order kept
            EXPECT_LT(m->wc[m->poleOrder[k - 1]], m->wc[m->poleOrder[k]]);
        // the new basis column is filled
        for (int r = 1; r < m->sampleCount; ++r)
            EXPECT_DOUBLE_EQ(m->work->lhsMtx[r][m->order], 1.0 / (1.0 + std::pow(m->sampleFreq[r] / c.added, 2)));
    }
}

// A short sweep cannot carry more corners than samples less one: the search stops at K = N - 1.
TEST(DiffModel, ShortSweepsCapTheOrder)
{
    for (double fmax : {2e3, 5e3, 2e4}) {
        SCOPED_TRACE(fmax);
        TSampler s;
        s.value = [](double f, int, double** out) { out[0][0] = std::cos(f / 700.0); };
        TModel model;
        ASSERT_EQ(fit(s, model, 0.0, fmax), 0);
        const DiffModel* m = model.m;
        EXPECT_EQ(m->order, m->sampleCount - 1);
        EXPECT_NEAR(diffModelValue(m, 0, 0, 0.0), 1.0, 1e-12);
        // as many corners as samples besides 0 Hz: the samples are met
        for (const DiffSample* x = m->samples; x; x = x->next)
            EXPECT_NEAR(diffModelValue(m, 0, 0, x->freq), x->values[0][0], 1e-6);
    }
    TSampler s;
    s.value = [](double, int, double** out) { out[0][0] = 3.0; };
    TModel model;
    ASSERT_EQ(fit(s, model, 0.0, 50.0), 0);  // no sweep sample: the constant
    EXPECT_EQ(model.m->order, 0);
    EXPECT_EQ(diffModelValue(model.m, 0, 0, 1e9), 3.0);
}

TEST(DiffModel, SamplerFailuresAndRefits)
{
    // a failing sampler call ends the fit with its result
    for (int at : {0, 1, 2, 10}) {
        SCOPED_TRACE(at);
        TSampler s;
        s.value = [](double f, int, double** out) { out[0][0] = 1.0 / (1.0 + f / 1e8); };
        s.failAtCall = at;
        s.failCode = 1011;
        TModel model;
        EXPECT_EQ(fit(s, model, 0.0, 1e9), 1011);
        EXPECT_EQ(int(s.calls.size()), at + 1);
    }
    // a refit of the same size refreshes the nodes in place and follows the new band
    TSampler s;
    s.value = [](double f, int, double** out) { out[0][0] = 1.0 / (1.0 + f / 1e8); };
    TModel model;
    ASSERT_EQ(fit(s, model, 0.0, 1e11), 0);
    ASSERT_EQ(model.m->sampleCount, 28);
    s.calls.clear();
    ASSERT_EQ(fit(s, model, 0.0, 1e9), 0);
    EXPECT_EQ(model.m->sampleCount, 22);
    for (const TSampler::TCall& c : s.calls)
        EXPECT_FALSE(c.fresh) << c.f;
    int listed = 0;
    for (const DiffSample* x = model.m->samples; x; x = x->next)
        ++listed;
    EXPECT_EQ(listed, 22);
    EXPECT_GE(model.m->correlation, 0.9999);
    // another size replaces the model
    TSampler s2;
    s2.n = 2;
    s2.value = [](double f, int, double** out) {
        out[0][0] = out[1][1] = 1.0 / (1.0 + f / 1e8);
        out[0][1] = out[1][0] = 0.0;
    };
    ASSERT_EQ(diffModelFit(&TSampler::Sample, &s2, 0.0, 1e9, 2, 0.9999, &model.m), 0);
    EXPECT_EQ(model.m->size, 2);
    EXPECT_TRUE(s2.calls.front().fresh);
}

// The second-order form: resonant data are fitted; data it cannot reach clear the flag.
TEST(DiffModel, SecondOrderForm)
{
    const double zeta = 0.2;
    auto resonant = [&](double f, double wc) {
        const double h = f / wc, a = 1.0 - h * h;
        return a / (a * a + 4.0 * zeta * zeta * h * h);
    };
    struct Case {
        const char* name;
        std::function<double(double)> trace;
        int flagAfter;
    };
    const std::vector<Case> cases = {
        {"two resonances", [&](double f) { return 0.5 + 0.3 * resonant(f, 2e8) + 0.2 * resonant(f, 3e9); }, 1},
        {"alternating signs", [&](double f) { return std::fmod(std::log10(f + 10.0) * 3.0, 2.0) < 1.0 ? 1.0 : -1.0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModel model;
        model.m = static_cast<DiffModel*>(std::calloc(1, sizeof(DiffModel)));
        DiffModel* m = model.m;
        m->size = 1;
        int flag = 1;
        double damping = zeta;
        m->secondOrder = &flag;
        m->damping = &damping;
        // a sample list of its own: 0 Hz, then 60 log-spaced points 1 MHz .. 20 GHz
        TSampler s;
        s.value = [&](double f, int, double** out) { out[0][0] = c.trace(f); };
        const int N = 61;
        m->sampleCount = N;
        m->sampleFreq = static_cast<double*>(std::calloc(N, sizeof(double)));
        m->wc = static_cast<double*>(std::calloc(N, sizeof(double)));
        m->poleOrder = static_cast<int*>(std::calloc(N, sizeof(int)));
        m->ai = static_cast<double***>(std::calloc(1, sizeof(double**)));
        m->ai[0] = static_cast<double**>(std::calloc(1, sizeof(double*)));
        m->ai[0][0] = static_cast<double*>(std::calloc(N, sizeof(double)));
        DiffSample** slot = &m->samples;
        for (int r = 0; r < N; ++r) {
            const double f = r == 0 ? 0.0 : 1e6 * std::pow(2e4, double(r - 1) / (N - 2));
            m->sampleFreq[r] = f;
            ASSERT_EQ(TSampler::Sample(&s, f, r == 0 ? 0 : 2, slot), 0);
            slot = &(*slot)->next;
        }
        TSampler::Sample(&s, 1e11, 1, &m->finalSample);
        ASSERT_EQ(diffModelCreateWork(m), 0);
        diffModelSeedPoles(m);
        diffModelIterate(m, 0.9999);
        diffModelCoefficients(m);
        EXPECT_EQ(flag, c.flagAfter);
        EXPECT_LE(m->order, N - 1);
        if (c.flagAfter == 1) {
            EXPECT_GE(m->correlation, 0.9999);
            for (const DiffSample* x = m->samples; x; x = x->next)  // the data span 0.3 .. 1.17
                EXPECT_NEAR(diffModelValue(m, 0, 0, x->freq), x->values[0][0], 0.02) << x->freq;
        } else {
            EXPECT_LT(m->correlation, 0.99);
        }
        m->secondOrder = nullptr;
        m->damping = nullptr;
    }
}

TEST(DiffModel, SymmetricInterpolation)
{
    double a[2][2] = {{1, 2}, {20, 3}}, b[2][2] = {{5, 6}, {60, 7}}, o[2][2] = {};
    double* A[] = {a[0], a[1]};
    double* B[] = {b[0], b[1]};
    double* O[] = {o[0], o[1]};
    struct Case {
        double x;
        double d0, off, d1;
    };
    const Case cases[] = {{1.0, 1, 2, 3}, {1.0 + 5e-16, 1, 2, 3}, {3.0, 5, 6, 7}, {2.0, 3, 4, 5},
                          {4.0, 7, 8, 9}};  // beyond the second abscissa: the same line
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        matInterpolateSymmetric(2, 1.0, A, 3.0, B, c.x, O);
        EXPECT_DOUBLE_EQ(o[0][0], c.d0);
        EXPECT_DOUBLE_EQ(o[1][1], c.d1);
        EXPECT_DOUBLE_EQ(o[0][1], c.off);
        EXPECT_DOUBLE_EQ(o[1][0], c.off);  // the lower triangle mirrors the upper
    }
}

TEST(DiffModel, DumpWritesTheModelAndItsPlots)
{
    orvtest::TempDir dir;
    TSampler s;
    s.n = 2;
    s.value = [](double f, int, double** out) {
        out[0][0] = out[1][1] = 1.0 / (1.0 + f / 1e8);
        out[0][1] = out[1][0] = 0.1;
    };
    TModel model;
    ASSERT_EQ(fit(s, model, 0.0, 1e9), 0);
    const std::string path = dir.Path() + "/dump.txt";
    const std::string prefix = dir.Path() + "/el";
    ASSERT_TRUE(diffModelDump(model.m, path.c_str(), prefix.c_str()));
    const std::string text = orvtest::ReadFile(path);
    EXPECT_EQ(text.rfind("Difference Model:\n", 0), 0u);
    EXPECT_NE(text.find("Order  #   = " + std::to_string(model.m->order) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Sample #   = 22\n"), std::string::npos);
    EXPECT_NE(text.find("Model Size = 2\n"), std::string::npos);
    EXPECT_NE(text.find("Sample[21]:\n"), std::string::npos);
    EXPECT_NE(text.find("Ai[1][0]:\n   "), std::string::npos);
    EXPECT_NE(text.find("-------------------------- END -----------------------\n"), std::string::npos);
    for (const char* el : {"00", "01", "10", "11"}) {
        const std::string plot = orvtest::ReadFile(prefix + el + ".plt");
        EXPECT_EQ(plot.rfind("\n\n\"DataSet: Sampled Data\n1.0  \t\t", 0), 0u) << el;
        EXPECT_NE(plot.find("\n\n\"DataSet: Modeled Data\n1.0  \t\t"), std::string::npos) << el;
    }
    EXPECT_FALSE(diffModelDump(model.m, (dir.Path() + "/no/such/dir/x").c_str(), nullptr));
}
