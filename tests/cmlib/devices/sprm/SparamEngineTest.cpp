// The transient engine of the S-parameter block driven like the simulator drives it: a two-port
// between a source and a load, solved at each time point with the block's companion model, with
// uniform, off-grid, irregular and rejected steps; and the DC network it starts from.
#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/devices/sprm/sparamTransient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

using namespace ORV;

namespace {

typedef std::complex<double> C;
const double kPi = 3.14159265358979323846;

SparamData twoPort(std::function<C(int, int, double)> s, double z = 50.0)
{
    SparamData d;
    d.portCount = 2;
    d.pointCount = 401;
    d.elements.resize(4);
    for (int k = 0; k < 401; ++k)
        d.freq.push_back(20.0 * k / 400);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            d.at(i, j).refZ = z;
            for (double f : d.freq) {
                d.at(i, j).points.push_back(s(i, j, f).real());
                d.at(i, j).points.push_back(s(i, j, f).imag());
            }
        }
    return d;
}

C idealDelay(int i, int j, double f) { return i == j ? C() : std::exp(C(0.0, -2.0 * kPi * f * 1.0)); }
C series25(int i, int j, double) { return i == j ? C(0.2) : C(0.8); }

// 0 V until 100 ps, 1 V from 150 ps.
double source(double t) { return std::min(1.0, std::max(0.0, (t - 100e-12) / 50e-12)); }

// Port 1 driven through 50 ohm, port 2 loaded with 50 ohm: (G + 1/50) v = s/50 - history.
void solve(const TSparamEngine& e, double vs, double* v)
{
    const std::vector<double>& G = e.Conductance();
    const std::vector<double>& h = e.HistoryCurrent();
    const double a = G[0] + 0.02, b = G[1], c = G[2], d = G[3] + 0.02;
    const double r1 = vs * 0.02 - h[0], r2 = -h[1];
    const double det = a * d - b * c;
    v[0] = (r1 * d - b * r2) / det;
    v[1] = (a * r2 - c * r1) / det;
}

struct TPoint {
    double t, v1, v2;
};

// Runs to 2 ns: the next time point from step(t), cut at the next grid point as the block's
// breakpoints cut it when onGrid, a rejected attempt first when reject(t). The simulator calls
// twice per point (a Newton iteration with the solution found).
std::vector<TPoint> run(const SparamData& d, const double* dcVolts, std::function<double(double)> step,
                        bool onGrid, std::function<bool(double)> reject = nullptr)
{
    TSparamEngine e;
    double v[2] = {dcVolts[0], dcVolts[1]};
    EXPECT_TRUE(e.Setup(d, v, 0.0));
    std::vector<TPoint> out{{0.0, v[0], v[1]}};
    double t1 = 0.0;
    while (t1 < 2e-9) {
        const double h = onGrid ? std::min(step(t1), e.NextGridTime(t1) - t1) : step(t1);
        if (reject && reject(t1)) {
            // an attempt the simulator throws away: inputs of the attempt stay behind
            e.Advance(t1 + 3.0 * h, t1, v);
            solve(e, source(t1 + 3.0 * h), v);
            e.Advance(t1 + 3.0 * h, t1, v);
            solve(e, source(t1 + 3.0 * h), v);
            v[0] = out.back().v1;  // what the retry starts from is not used for the past
            v[1] = out.back().v2;
            v[0] += 0.3;
        }
        const double t0 = t1 + h;
        e.Advance(t0, t1, v);
        solve(e, source(t0), v);
        e.Advance(t0, t1, v);
        solve(e, source(t0), v);
        out.push_back({t0, v[0], v[1]});
        t1 = t0;
    }
    return out;
}

// The model's own answer for matched ports: v2(t) = sum_t' h21[t'] s(t - t' dt) / 2 with s taken
// on the grid and straight between grid points.
double delayedReference(const SparamData& d, double t)
{
    const double dt = d.timeStep * 1e-9;
    auto grid = [&](double x) {
        const double q = std::floor(x / dt + 1e-9);
        const double w = x / dt - q;
        return (1.0 - w) * source(q * dt) + w * source((q + 1.0) * dt);
    };
    const std::vector<double>& h = d.at(1, 0).impulse;
    double s = 0.0;
    for (size_t k = 0; k < 200; ++k)
        s += h[k] * grid(t - double(k) * dt);
    return 0.5 * s;
}

double crossing(const std::vector<TPoint>& w, double level)
{
    for (size_t k = 1; k < w.size(); ++k)
        if (w[k - 1].v2 < level && w[k].v2 >= level)
            return w[k - 1].t + (w[k].t - w[k - 1].t) * (level - w[k - 1].v2) / (w[k].v2 - w[k - 1].v2);
    return -1.0;
}

} // namespace

TEST(SparamEngine, IdealDelayWhateverTheSteps)
{
    SparamData d = twoPort(idealDelay);
    ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
    const double dc[2] = {0.0, 0.0};
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(1e-12, 12.5e-12);
    struct Case {
        const char* name;
        std::function<double(double)> step;
        bool onGrid;
        std::function<bool(double)> reject;
        double tolerance;  // against the model's own answer
    };
    const std::vector<Case> cases = {
        {"5 ps", [](double) { return 5e-12; }, true, nullptr, 1e-12},
        {"12.5 ps", [](double) { return 12.5e-12; }, true, nullptr, 1e-12},
        {"irregular steps ending on the grid points", [&](double) { return u(gen); }, true, nullptr, 1e-12},
        {"5 ps with rejected attempts", [](double) { return 5e-12; }, true,
         [](double t) { return std::fmod(t, 35e-12) < 5e-12; }, 1e-12},
        // grid samples interpolated between the points, the history line carried past the grid
        {"7 ps, across the grid points", [](double) { return 7e-12; }, false, nullptr, 0.1},
        {"irregular steps across the grid points", [&](double) { return u(gen); }, false, nullptr, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TPoint> w = run(d, dc, c.step, c.onGrid, c.reject);
        double worst = 0.0, before = 0.0;
        for (const TPoint& p : w) {
            worst = std::max(worst, std::fabs(p.v2 - delayedReference(d, p.t)));
            EXPECT_NEAR(p.v1, 0.5 * source(p.t), 1e-12) << p.t;  // matched: nothing reflected
            if (p.t < 1.05e-9)
                before = std::max(before, std::fabs(p.v2));
        }
        EXPECT_LT(worst, c.tolerance);
        EXPECT_NEAR(crossing(w, 0.25), 1.125e-9, 2e-12);
        EXPECT_LT(before, 0.01);  // the window's ripple ahead of the edge
        EXPECT_NEAR(w.back().v2, 0.5, 0.01);
    }
}

// A constant excitation keeps the DC solution exactly; retried calls change nothing.
TEST(SparamEngine, ConstantExcitationAndRetries)
{
    SparamData d = twoPort(series25);
    ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
    std::vector<double> Y0;
    ASSERT_TRUE(sparamAdmittanceDC(d, Y0));
    EXPECT_NEAR(Y0[0], 0.04, 1e-15);
    EXPECT_NEAR(Y0[1], -0.04, 1e-15);
    const double v[2] = {0.6, 0.4};
    TSparamEngine e;
    ASSERT_TRUE(e.Setup(d, v, 0.0));
    for (int k = 1; k <= 3000; ++k) {
        const double t0 = k * 10e-12, t1 = (k - 1) * 10e-12;
        e.Advance(t0, t1, v);
        const long long grid = e.GridIndex();
        const std::vector<double> history = e.HistoryCurrent();
        const std::vector<double> current = e.PortCurrent();
        e.Advance(t0, t1, v);  // a second call of the point
        e.Advance(t0 - 4e-12, t1, v);  // a retry after a rejection
        e.Advance(t0, t1, v);
        EXPECT_EQ(e.GridIndex(), grid);
        EXPECT_EQ(e.HistoryCurrent(), history);
        EXPECT_EQ(e.PortCurrent(), current);
        const std::vector<double>& G = e.Conductance();
        const std::vector<double>& h = e.HistoryCurrent();
        for (int i = 0; i < 2; ++i) {
            const double dcCurrent = Y0[size_t(2 * i)] * v[0] + Y0[size_t(2 * i + 1)] * v[1];
            ASSERT_NEAR(G[size_t(2 * i)] * v[0] + G[size_t(2 * i + 1)] * v[1] + h[size_t(i)], dcCurrent, 1e-15)
                << "port " << i + 1 << " at " << t0;
        }
        EXPECT_DOUBLE_EQ(h[2], -(h[0] + h[1]));
    }
    EXPECT_EQ(e.GridIndex(), 1199);  // up to 29.99 ns on the 25 ps grid, one sample an interval
}

// The branch values of small networks at DC.
TEST(SparamEngine, DcBranches)
{
    struct Case {
        const char* name;
        std::function<C(int, int, double)> s;
        double z;
        std::vector<double> stamps;  // P1PR, P2PR, P1P2, PR0 (-1: above 1e5)
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"series 25 ohm", series25, 50, {0.0, 0.0, 0.04, 0.0}, 1e-15},
        {"S = 0", [](int, int, double) { return C(); }, 50, {0.02, 0.02, 0.0, 0.08}, 1e-15},
        {"S = 0 at 75 ohm", [](int, int, double) { return C(); }, 75, {1 / 75.0, 1 / 75.0, 0.0, 4 / 75.0}, 1e-15},
        // shunt 25 ohm to the reference: S11 = S22 = -1/2, S21 = 1/2
        // both ports on one node, 25 ohm from it to the reference: no admittance matrix (I + S
        // singular); a near-short between the ports, 25 ohm to the reference in all
        {"shunt 25 ohm", [](int i, int j, double) { return i == j ? C(-0.5) : C(0.5); }, 50,
         {0.02, 0.02, -1, 0.08}, 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = twoPort(c.s, c.z);
        std::vector<double> Y;
        ASSERT_TRUE(sparamAdmittanceDC(d, Y));
        SparamBranches b;
        b.Resize(2);
        b.Set(Y.data());
        std::vector<double> got;
        b.ForEachStamp([&](int k, double re, double im) {
            EXPECT_EQ(k, int(got.size()));
            EXPECT_EQ(im, 0.0);
            got.push_back(re);
        });
        ASSERT_EQ(got.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            if (c.stamps[k] >= 0)
                EXPECT_NEAR(got[k], c.stamps[k], c.tolerance) << k;
            else
                EXPECT_GT(got[k], 1e5) << k;
    }
}

// Data in the grid form with a delay between the 25 ps samples (1.013 ns): the element keeps the
// part of an interval as its shift and the wave comes out as the source 1.013 ns later, within the
// roll-off of the band's top 5 % (weights on the grid alone put its 50 ps edges 25 mV off), also
// when the steps cross the grid points.
TEST(SparamEngine, DelayBetweenTheSamplesStaysADelay)
{
    SparamData d = twoPort([](int i, int j, double f) { return i == j ? C() : std::exp(C(0.0, -2.0 * kPi * f * 1.013)); });
    ASSERT_TRUE(sparamBuildGrid(d));
    EXPECT_NEAR(d.at(0, 1).shift, 0.013, 1e-9);
    ASSERT_EQ(sparamToImpulse(d, 0.75), 0);
    const double dc[2] = {0.0, 0.0};
    struct Case {
        const char* name;
        double step;
        bool onGrid;
        double tolerance;
    };
    const Case cases[] = {
        {"5 ps", 5e-12, true, 1e-3},
        {"12.5 ps", 12.5e-12, true, 1e-3},
        // the source itself sampled on the grid from points across it
        {"7 ps, across the grid points", 7e-12, false, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TPoint> w = run(d, dc, [&](double) { return c.step; }, c.onGrid);
        double worst = 0.0;
        for (const TPoint& p : w)
            worst = std::max(worst, std::fabs(p.v2 - 0.5 * source(p.t - 1.013e-9)));
        EXPECT_LT(worst, c.tolerance);
        EXPECT_NEAR(crossing(w, 0.25), 1.138e-9, 1e-12);
    }
}
