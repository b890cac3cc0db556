// Network data as instruments write them: data without a 0 Hz point carried down to it, and the
// grid form of data on a uniform grid from 0 Hz, whose values between the points are exact for
// responses that fit the data's window however many paths they hold.
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/sprm/sparamData.h"
#include "foundation/Number.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace ORV;

namespace {

// While set, fftw_malloc of at least this many bytes fails (the FFTW buffers of the library's
// transforms take their memory from it).
size_t gFailFftwFrom = 0;

} // namespace

extern "C" void* fftw_malloc(size_t n)
{
    if (gFailFftwFrom > 0 && n >= gFailFftwFrom)
        return nullptr;
    static auto* next = reinterpret_cast<void* (*)(size_t)>(dlsym(RTLD_NEXT, "fftw_malloc"));
    return next(n);
}

namespace {

typedef std::complex<double> C;
const double kPi = 3.14159265358979323846;

// n-port data at the frequencies (GHz), element values s(i, j, f), the lower triangle the upper's.
SparamData network(int n, const std::vector<double>& f, std::function<C(int, int, double)> s)
{
    SparamData d;
    d.portCount = n;
    d.pointCount = int(f.size());
    d.freq = f;
    d.elements.resize(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (double x : f) {
                const C v = s(std::min(i, j), std::max(i, j), x);
                d.at(i, j).points.push_back(v.real());
                d.at(i, j).points.push_back(v.imag());
            }
    return d;
}

std::vector<double> grid(double from, double step, int points)
{
    std::vector<double> g;
    for (int k = 0; k < points; ++k)
        g.push_back(from + step * k);
    return g;
}

C delay(double f, double tau) { return std::polar(1.0, -2.0 * kPi * f * tau); }

C value(const SparamData& d, int i, int j, double f)
{
    double re = 0, im = 0;
    sparamValueAt(d, i, j, f, re, im);
    return {re, im};
}

// A lossless line of impedance z between 50 ohm ports, delay tau (ns).
C mismatched(int i, int j, double f, double z, double tau)
{
    const double g = (z - 50.0) / (z + 50.0);
    const C e = delay(f, tau);
    const C den = 1.0 - g * g * e * e;
    return i == j ? g * (1.0 - e * e) / den : (1.0 - g * g) * e / den;
}

} // namespace

// A response whose magnitude and phase are straight lines over frequency is what the rule carries
// to 0 Hz: it comes back below the first point (the whole grid down to 0 Hz when the points lie
// on one, 0 Hz alone otherwise), whatever the phase turns per step; at 0 Hz its real part.
TEST(SparamGrid, DataCarriedDownToZeroHertz)
{
    auto sloped = [](double a, double b, double tau) {
        return [=](int, int, double f) { return (a - b * f) * delay(f, tau); };
    };
    struct Case {
        const char* name;
        std::vector<double> freq;
        std::function<C(int, int, double)> s;
        int added;
        double dc;  // expected value at 0 Hz
    };
    const std::vector<Case> cases = {
        {"a lossy line, first point one step up", grid(0.1, 0.1, 200), sloped(0.996, 0.004, 2.25), 1, 0.996},
        // 216 degrees a step, unwrapped as 144 the other way: still 0 at 0 Hz
        {"a 6 ns line", grid(0.1, 0.1, 200), sloped(0.99, 0.002, 6.0), 1, 0.99},
        {"ten steps up", grid(1.0, 0.1, 91), sloped(0.9, 0.01, 0.3), 10, 0.9},
        // a gap of more than a fifth of the grid: 0 Hz alone
        {"thirty steps up", grid(3.0, 0.1, 91), sloped(0.9, 0.01, 0.3), 1, 0.9},
        {"300 kHz and 10 MHz steps", grid(0.0003, 0.01, 500), sloped(0.95, 0.001, 1.0), 1, 0.95},
        {"one point", {2.0}, [](int, int, double) { return C(0.3, 0.4); }, 1, 0.3},
        {"a magnitude falling to 0 before 0 Hz", grid(0.1, 0.1, 50),
         [](int, int, double f) { return C(0.4 * f - 0.02, 0.0); }, 1, 0.0},
        {"a magnitude rising above 1 toward 0 Hz", grid(0.1, 0.1, 50),
         [](int, int, double f) { return C(std::max(0.5, 1.04 - 0.5 * f), 0.0); }, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(1, c.freq, c.s);
        EXPECT_NEAR(sparamExtrapolated(d, 0, 0, 0.0).real(), c.dc, 1e-12);
        std::vector<SparamNotice> notices;
        sparamExtendToDc(d, "f.s1p", &notices);
        ASSERT_EQ(d.measuredFrom, c.added);
        ASSERT_EQ(d.pointCount, int(c.freq.size()) + c.added);
        EXPECT_EQ(d.freq[0], 0.0);
        // (the ramps whose magnitude the rule holds are not what a response dead late in its
        // window gives: a second estimate, warned)
        bool guessed = false;
        for (const SparamNotice& n : notices)
            guessed = guessed || n.code == SparamNotice::ZERO_HZ_GUESS;
        if (!guessed)
            EXPECT_NEAR(d.re(0, 0, 0), c.dc, 1e-12);
        EXPECT_EQ(d.im(0, 0, 0), 0.0);
        for (int k = 1; k < c.added; ++k) {
            EXPECT_NEAR(d.freq[size_t(k)], c.freq[0] * k / c.added, 1e-12);
            EXPECT_LT(std::abs(C(d.re(0, 0, k), d.im(0, 0, k)) - c.s(0, 0, d.freq[size_t(k)])), 1e-12) << k;
        }
        for (size_t k = 0; k < c.freq.size(); ++k)  // the points read stay as they were
            EXPECT_EQ(C(d.re(0, 0, int(k) + c.added), d.im(0, 0, int(k) + c.added)), c.s(0, 0, c.freq[k]));
    }
    // Data from 0 Hz stay as they are.
    SparamData d = network(1, grid(0.0, 0.1, 20), sloped(0.9, 0.01, 1.0));
    sparamExtendToDc(d);
    EXPECT_EQ(d.measuredFrom, 0);
    EXPECT_EQ(d.pointCount, 20);
}

// Entries carried to 0 Hz may leave the matrix beyond the data's gain there; it is brought back
// to max(1, the data's gain) keeping the through paths when the reflections alone can do it (they
// set where a step settles), and otherwise its modes beyond the bound are clipped.
TEST(SparamGrid, AddedPointsStayPassive)
{
    struct Case {
        const char* name;
        int n;
        double reflection1, reflection2, through1, through2;  // at 0.1 and 0.2 GHz (and above)
        double reflection0, through0;                          // expected at 0 Hz
    };
    const std::vector<Case> cases = {
        // 0.6 and 0.5 at 0 Hz: the even mode at 1.1 from data of gain 0.85; the reflections go to
        // 0.5 (clipping the modes would give 0.55 and 0.45, a step settling 10 % low)
        {"two ports, reflections brought down", 2, 0.45, 0.3, 0.4, 0.3, 0.5, 0.5},
        // through paths of 0.9 among three ports: a mode of 1.85 that no reflections bring within
        // 1; it is clipped to 1 and the others (-0.85) kept
        {"three ports, modes clipped", 3, 0.05, 0.05, 0.45, 0.0, 0.05 - 0.85 / 3, 0.9 - 0.85 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(c.n, grid(0.1, 0.1, 100), [&](int i, int j, double f) {
            const bool first = f < 0.15;
            return C(i == j ? (first ? c.reflection1 : c.reflection2) : (first ? c.through1 : c.through2), 0.0);
        });
        ASSERT_LE(sparamDataGain(d), 1.0);
        sparamExtendToDc(d);
        std::vector<C> S0;
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j) {
                S0.push_back(C(d.re(i, j, 0), d.im(i, j, 0)));
                EXPECT_NEAR(d.re(i, j, 0), i == j ? c.reflection0 : c.through0, 1e-12) << i << j;
            }
        EXPECT_NEAR(sparamMatrixGain(S0.data(), c.n), 1.0, 1e-12);
    }
}

// The grid form only for points on k fmax / K from 0 Hz (a thousandth of a step of slack).
TEST(SparamGrid, WhichDataHaveTheGridForm)
{
    struct Case {
        const char* name;
        std::vector<double> freq;
        bool grid;
    };
    std::vector<double> jitter = grid(0.0, 0.1, 201), far = jitter;
    for (size_t k = 1; k + 1 < jitter.size(); ++k) {
        jitter[k] += (k % 2 ? 0.5e-4 : -0.5e-4);
        far[k] += (k % 2 ? 3e-4 : -3e-4);
    }
    std::vector<double> irregular = grid(0.0, 0.1, 100);
    for (double x : grid(10.0, 0.3, 30))
        irregular.push_back(x);
    const std::vector<Case> cases = {
        {"0 to 20 GHz every 100 MHz", grid(0.0, 0.1, 201), true},
        {"within a thousandth of a step", jitter, true},
        {"three thousandths off", far, false},
        {"from 300 kHz", grid(0.0003, 0.1, 201), false},
        {"two step sizes", irregular, false},
        {"15 steps", grid(0.0, 0.1, 16), false},
        {"16 steps", grid(0.0, 0.1, 17), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(2, c.freq, [](int i, int j, double f) { return i == j ? C(0.1) : delay(f, 1.0); });
        EXPECT_EQ(sparamBuildGrid(d), c.grid);
        EXPECT_EQ(d.gridSteps, c.grid ? int(c.freq.size()) - 1 : 0);
        // K points and as many beyond them, up to the next K
        const size_t K = c.freq.size() - 1;
        EXPECT_EQ(d.at(0, 1).response.size(), c.grid ? 4 * K : 0u);
        EXPECT_TRUE(d.at(1, 0).response.empty());
    }
}

// Between the points of a 100 MHz grid: responses that fit the 10 ns window come back exactly
// (two paths, a 75 ohm line whose round trips outlast the window only by a 1e-3 echo), a delay
// between the 25 ps samples through the element's shift; at the points, the data themselves,
// the imaginary part at 20 GHz included. The linear rule with one bulk delay per entry
// gave the two paths 0.045 off between points.
TEST(SparamGrid, ValuesBetweenThePointsOfResponsesThatFit)
{
    struct Case {
        const char* name;
        std::function<C(int, int, double)> s;
        double between;  // largest |S - exact| between the points
        bool shifted;    // the through element keeps a shift
    };
    const std::vector<Case> cases = {
        {"two paths 2.25 and 4.25 ns", [](int i, int j, double f) {
             return i == j ? C() : 0.6 * delay(f, 2.25) + 0.3 * delay(f, 4.25);
         }, 1e-12, false},
        {"three paths and a reflection at 0", [](int i, int j, double f) {
             return i == j ? C(0.1) + 0.05 * delay(f, 1.5) : 0.5 * delay(f, 1.0) + 0.2 * delay(f, 3.0) - 0.1 * delay(f, 7.5);
         }, 2e-12, false},
        {"a 75 ohm line of 2.25 ns", [](int i, int j, double f) { return mismatched(i, j, f, 75.0, 2.25); }, 4e-3, false},
        {"a delay of 3.33 ns", [](int i, int j, double f) { return i == j ? C() : delay(f, 3.33); }, 1e-12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData d = network(2, grid(0.0, 0.1, 201), c.s);
        ASSERT_TRUE(sparamBuildGrid(d));
        EXPECT_EQ(d.at(0, 1).shift != 0.0, c.shifted);
        EXPECT_EQ(d.at(1, 0).shift, d.at(0, 1).shift);
        double worst = 0.0, atPoints = 0.0;
        for (int k = 0; k <= 200; ++k) {
            const double f = 0.1 * k;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    atPoints = std::max(atPoints, std::abs(value(d, i, j, f) - C(d.re(i, j, k), d.im(i, j, k))));
                    if (k < 200)
                        for (double w : {0.25, 0.5, 0.8})
                            worst = std::max(worst, std::abs(value(d, i, j, f + 0.1 * w) - c.s(std::min(i, j), std::max(i, j), f + 0.1 * w)));
                }
        }
        EXPECT_LT(atPoints, 1e-12);
        EXPECT_LT(worst, c.between);
    }
}

namespace {

} // namespace

// Data on a grid whose grid form cannot have its memory: the file is named with the cause and its
// values interpolate between the points as other data do (at the points the data themselves).
// Before, the fall-back was silent.
TEST(SparamGrid, GridFormWithoutItsMemoryIsNamed)
{
    auto s = [](int i, int j, double f) { return i == j ? C() : 0.6 * delay(f, 2.25) + 0.3 * delay(f, 4.25); };
    SparamData d = network(2, grid(0.0, 0.1, 201), s);
    std::vector<SparamNotice> notices;
    gFailFftwFrom = 4096;  // the grid form's 800 samples
    const bool built = sparamBuildGrid(d, "paths.s2p", &notices);
    gFailFftwFrom = 0;
    EXPECT_FALSE(built);
    EXPECT_FALSE(sparamHasGridForm(d));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, SparamNotice::GRID_FALLBACK);
    EXPECT_EQ(notices[0].text, "S-parameter file paths.s2p: its grid form could not be built (no memory for 800 samples): "
                               "its values are interpolated between the points instead.");
    for (int k = 0; k < 200; k += 7) {
        EXPECT_EQ(value(d, 0, 1, 0.1 * k), C(d.re(0, 1, k), d.im(0, 1, k))) << k;
        double re = 0, im = 0;
        sparamBetween(d, 0, 1, size_t(k), 0.5, 0.1 * k + 0.05, re, im);
        EXPECT_LT(std::abs(value(d, 0, 1, 0.1 * k + 0.05) - C(re, im)), 1e-12) << k;
    }
    // with its memory, the same data have the grid form
    notices.clear();
    EXPECT_TRUE(sparamBuildGrid(d, "paths.s2p", &notices));
    EXPECT_TRUE(notices.empty());
}

namespace {

// Two-ports between 50 ohm ports from their chain matrices.
C fromChain(int i, int j, C a, C b, C c, C d)
{
    const C den = a + b / 50.0 + c * 50.0 + d;
    if (i != j)
        return 2.0 / den;
    return i == 0 ? (a + b / 50.0 - c * 50.0 - d) / den : (-a + b / 50.0 - c * 50.0 + d) / den;
}

} // namespace

// Between the points, half a step beyond the last and at the points, each entry against the
// element its data were written from, on grids of 1 GHz (to 16 GHz), 100 MHz and 10 MHz (to 20
// GHz): lumped elements whose data do not fall to 0 at the band's top, lines whose delays lie on
// and off the 1 / (2 fmax) samples, a 75 ohm line's echoes and two paths, all within the data's
// window. The grid form that read the window as positive time gave the 1 pF shunt S21 1.107 -
// 0.070j for 0.994 - 0.078j at 0.5 GHz (1 GHz grid) and was 0.3 off near the top of the band.
TEST(SparamGrid, BetweenAndBeyondThePointsOfElements)
{
    const double w = 2.0 * kPi;  // per GHz: f in GHz, elements in nH and pF
    struct Grid {
        const char* name;
        double step, top;
        int every;  // every this many intervals are checked
    };
    for (const Grid& g : {Grid{"1 GHz", 1.0, 16.0, 1}, Grid{"100 MHz", 0.1, 20.0, 1}, Grid{"10 MHz", 0.01, 20.0, 7}}) {
        const double window = 1.0 / g.step, dt = 1.0 / (2.0 * g.top);
        const double on = std::round(0.225 * window / dt) * dt, off = on + 0.37 * dt;
        struct Element {
            std::string name;
            std::function<C(int, int, double)> s;
        };
        const std::vector<Element> elements = {
            {"series 25 ohm", [](int i, int j, double) { return fromChain(i, j, 1.0, 25.0, 0.0, 1.0); }},
            {"shunt 1 pF", [&](int i, int j, double f) { return fromChain(i, j, 1.0, 0.0, C(0, w * f * 1e-3), 1.0); }},
            {"series 1 nH", [&](int i, int j, double f) { return fromChain(i, j, 1.0, C(0, w * f), 0.0, 1.0); }},
            {"matched line on the samples", [=](int i, int j, double f) { return i == j ? C() : delay(f, on); }},
            {"matched line between them", [=](int i, int j, double f) { return i == j ? C() : delay(f, off); }},
            {"75 ohm line on the samples", [=](int i, int j, double f) { return mismatched(i, j, f, 75.0, on / 2); }},
            {"75 ohm line between them", [=](int i, int j, double f) { return mismatched(i, j, f, 75.0, off / 2); }},
            {"two paths", [=](int i, int j, double f) {
                 return i == j ? C() : 0.6 * delay(f, on) + 0.3 * delay(f, 2.0 * off);
             }},
        };
        const int K = int(std::round(g.top / g.step));
        for (const Element& e : elements) {
            SCOPED_TRACE(std::string(g.name) + ", " + e.name);
            SparamData d = network(2, grid(0.0, g.step, K + 1), e.s);
            ASSERT_TRUE(sparamBuildGrid(d));
            double between = 0.0, atPoints = 0.0;
            for (int i = 0; i < 2; ++i)
                for (int j = i; j < 2; ++j) {
                    for (int k = 0; k <= K; ++k)
                        atPoints = std::max(atPoints, std::abs(value(d, i, j, g.step * k) - C(d.re(i, j, k), d.im(i, j, k))));
                    for (int k = 0; k < K; k += g.every)
                        for (double x : {0.25, 0.5, 0.8})
                            between = std::max(between, std::abs(value(d, i, j, g.step * (k + x)) - e.s(i, j, g.step * (k + x))));
                    between = std::max(between, std::abs(value(d, i, j, g.top + 0.5 * g.step) - e.s(i, j, g.top + 0.5 * g.step)));
                }
            EXPECT_LT(atPoints, 1e-12);
            EXPECT_LT(between, 2e-3);
        }
    }
}

namespace {

struct Chain {
    C a = 1.0, b = 0.0, c = 0.0, d = 1.0;
    Chain operator*(const Chain& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    C s(int i, int j) const { return fromChain(i, j, a, b, c, d); }
};

Chain seriesZ(C z) { return {1.0, z, 0.0, 1.0}; }
Chain shuntY(C y) { return {1.0, 0.0, y, 1.0}; }

// length m of a line of R = r0 + skin sqrt(f) ohm/m, L 300 nH/m, C 120 pF/m of a Debye dielectric
// (3.8 + 0.4 / (1 + j f / 5 GHz), as the cable of make_sparam_inputs.py), f in GHz
Chain lossyLine(double f, double length, double r0, double skin, double l = 300e-9, double c = 120e-12)
{
    if (f == 0.0)
        return seriesZ(r0 * length);
    const double w = 2.0 * kPi * f * 1e9;
    const C z = r0 + skin * std::sqrt(C(0.0, 2.0 * f * 1e9)) + C(0.0, w * l);
    const C y = C(0.0, w * c) * (3.8 + 0.4 / C(1.0, f / 5.0)) / 4.2;
    const C g = std::sqrt(z * y), zc = std::sqrt(z / y);
    return {std::cosh(g * length), zc * std::sinh(g * length), std::sinh(g * length) / zc, std::cosh(g * length)};
}

// A measurement's noise on entry (i, j) at f GHz: some 1e-4 in each part, the same at every call.
C noise(int i, int j, double f)
{
    auto part = [](double x) {
        const double v = std::sin(x * 12.9898 + 78.233) * 43758.5453;
        return 2e-4 * (v - std::floor(v) - 0.5);
    };
    const double x = f * 1000.0 + 7.0 * i + 13.0 * j;
    return {part(x), part(x + 0.5)};
}

// A white noise of RMS rms on entry (i, j) at f GHz (Rayleigh in magnitude, uniform in phase),
// the same at every call.
C whiteNoise(int i, int j, double f, double rms)
{
    std::mt19937_64 g(uint64_t(std::llround(f * 1e6)) * 1000003u + uint64_t(7 * i + 13 * j));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double r = std::sqrt(-std::log(1.0 - u(g)));
    return std::polar(r * rms, 2.0 * kPi * u(g));
}

// Launches of a series l nH and a shunt c nF at f GHz, from a port inwards and back out.
Chain launch(double f, double l, double c) { return seriesZ(C(0.0, 2.0 * kPi * f * l)) * shuntY(C(0.0, 2.0 * kPi * f * c)); }
Chain launchOut(double f, double l, double c) { return shuntY(C(0.0, 2.0 * kPi * f * c)) * seriesZ(C(0.0, 2.0 * kPi * f * l)); }

// A 1 m cable of 50 ohm (0.05 ohm/m, a skin effect, the Debye dielectric) with launches of 0.1 nH
// and 0.05 pF, entry (i, j) at f GHz.
C cableWithLaunches(int i, int j, double f)
{
    return (launch(f, 0.1, 5e-5) * lossyLine(f, 1.0, 0.05, 1e-4, 250e-9, 100e-12) * launchOut(f, 0.1, 5e-5)).s(i, j);
}

} // namespace

// The 0 Hz value of data that start above 0 Hz: files of lossy lines, paths (also with a
// measurement's noise), a resonator, a notch and a filter on a 100 MHz grid to 20 GHz, and two
// short files (to 2.4 and 3 GHz), each without its first 1, 2, 3, 4, 5, 10 and 30 rows (the short
// ones keeping two thirds of theirs); a measured 4-port board on 50 MHz steps without its first two
// rows, also with its crosstalk at an analyser's noise floor; a measured cable on 100 MHz steps and
// a lossy 24 in line, two and three paths on 10 MHz steps without their first rows; against the
// same file with them. No entry's value lies further from the full file's than the magnitude and
// phase carried down alone put it (the rule before a second estimate, with the same passivity);
// where one may move a 1 V step through 50 ohm by more than 0.5 mV (lies more than 1e-3 off), the
// file is warned, naming an entry ranked by that effect (a reflection or a through path, not a
// crosstalk entry near 0). The two paths' S21 carried down from 100 and 200 MHz is 0.9483 for 0.9
// (+5.4 % of the step); their response dead in the late window puts it at 0.9. A second estimate is
// taken where it is less uncertain than the rule: a skin effect's tail in the late window (the
// cables' S21) or a reflection lasting into it (the 1 m line's, back after 12 ns) is no offset of
// the points below the first. Before, a second estimate bent by a skin effect's tail was taken (the
// cable without 2 rows got S21 0.98758 for 0.99602, 0.99811 carried down), the two paths from 10
// MHz sat 1.7 mV off without a word (their estimates 0.3 % apart), and a board's through path was
// ranked below its crosstalk in the warning; a rule that judged the halves of the late window
// against the change they make left the lossy 75 ohm line's S11 at 0.054 carried down (0.031 from
// its late window, 0.003 in the full file).
TEST(SparamGrid, ZeroHertzValuesOfTruncatedFiles)
{
    const double w = 2.0 * kPi;  // per GHz
    struct File {
        const char* name;
        std::function<C(int, int, double)> s;
        int points = 201;  // 0 Hz and every step
        double step = 0.1;  // GHz
        int ports = 2;
        std::vector<int> removals = {1, 2, 3, 4, 5, 10, 30};
    };
    auto paths = [](std::vector<std::pair<double, double>> p) {
        return [=](int i, int j, double f) {
            C v = 0.0;
            for (auto [a, t] : p)
                v += a * delay(f, t);
            return i == j ? C() : v;
        };
    };
    // a board as an analyser measures it: two lossy traces of 0.15 and 0.16 m (ports 1-3, 2-4), their
    // near- and far-end crosstalk, a noise of some 1e-4 (or rough times that) on every value
    auto board = [](int i, int j, double f, double rough = 1.0) {
        const Chain a = lossyLine(f, 0.15, 1.0, 3e-4), b = lossyLine(f, 0.16, 1.0, 3e-4);
        C v = 0.0;
        if (i == 0 && j == 0) v = a.s(0, 0);
        else if (i == 2 && j == 2) v = a.s(1, 1);
        else if (i == 0 && j == 2) v = a.s(0, 1);
        else if (i == 1 && j == 1) v = b.s(0, 0);
        else if (i == 3 && j == 3) v = b.s(1, 1);
        else if (i == 1 && j == 3) v = b.s(0, 1);
        else if ((i == 0 && j == 1) || (i == 2 && j == 3))
            v = 0.02 * (1.0 - delay(f, 1.8)) * std::min(1.0, f / 2.0);  // near end
        else
            v = C(0.0, -0.004 * f) * delay(f, 0.9);  // far end
        return v + rough * noise(i, j, f);
    };
    const std::vector<File> files = {
        {"cable 0.4 m", [](int i, int j, double f) { return lossyLine(f, 0.4, 1.0, 2e-4).s(i, j); }},
        {"lossy line 1 m", [](int i, int j, double f) { return lossyLine(f, 1.0, 2.0, 4e-4).s(i, j); }},
        {"lossy 75 ohm line 0.3 m",
         [](int i, int j, double f) { return lossyLine(f, 0.3, 1.0, 2e-4, 450e-9, 80e-12).s(i, j); }},
        {"two paths", paths({{0.6, 2.25}, {0.3, 4.25}})},
        // as an analyser measures them: a noise of some 1e-4 on every value
        {"two paths, measured", [&](int i, int j, double f) { return paths({{0.6, 2.25}, {0.3, 4.25}})(i, j, f) + noise(i, j, f); }},
        {"three paths", paths({{0.5, 1.0}, {0.2, 3.0}, {-0.1, 7.5}})},
        {"resonator in series", [&](int i, int j, double f) {
             if (f == 0.0)
                 return C(i == j ? 0.0 : 1.0);
             const C y = 1.0 / C(0.0, w * f * 3.0) + C(0.0, w * f * 0.5e-3) + 1.0 / 500.0;  // 3 nH, 0.5 pF, 500 ohm
             return seriesZ(1.0 / y).s(i, j);
         }},
        {"notch to ground", [&](int i, int j, double f) {
             if (f == 0.0)
                 return C(i == j ? 0.0 : 1.0);
             const C z = 2.0 + C(0.0, w * f * 2.0) + 1.0 / C(0.0, w * f * 0.5e-3);  // 2 ohm, 2 nH, 0.5 pF
             return shuntY(1.0 / z).s(i, j);
         }},
        {"5th-order low-pass, 6 GHz", [&](int i, int j, double f) {
             const double g[] = {0.618, 1.618, 2.0, 1.618, 0.618}, wc = w * 6.0;
             Chain m;
             for (int k = 0; k < 5; ++k)
                 m = m * (k % 2 == 0 ? shuntY(C(0.0, w * f * g[k] / (50.0 * wc))) : seriesZ(C(0.0, w * f * g[k] * 50.0 / wc)));
             return m.s(i, j);
         }},
        // a short file: 0 to 3 GHz
        {"lossy line 1 m to 3 GHz", [](int i, int j, double f) { return lossyLine(f, 1.0, 2.0, 4e-4).s(i, j); }, 31},
        {"line, loss linear in f, to 2.4 GHz",
         [](int i, int j, double f) { return i == j ? 0.05 * delay(f, 0.1) : (0.94 - 0.01 * f) * delay(f, 0.4); }, 25},
        {"4-port board, measured, 50 MHz", board, 401, 0.05, 4, {2}},
        // its crosstalk at an analyser's floor, some 1e-3
        {"4-port board, measured roughly", [&](int i, int j, double f) { return board(i, j, f, 10.0); }, 401, 0.05, 4, {2}},
        {"cable 0.5 m, measured", [](int i, int j, double f) { return lossyLine(f, 0.5, 0.1, 2e-4).s(i, j) + 3.0 * noise(i, j, f); },
         201, 0.1, 2, {1, 2, 3, 4}},
        {"lossy line 24 in, 10 MHz", [](int i, int j, double f) { return lossyLine(f, 0.61, 1.5, 6e-4).s(i, j); }, 2001,
         0.01, 2, {1, 2, 3, 4}},
        {"two paths, 10 MHz", paths({{0.6, 2.25}, {0.3, 4.25}}), 2001, 0.01, 2, {1}},
        {"three paths, 10 MHz", paths({{0.5, 1.0}, {0.2, 3.0}, {-0.1, 7.5}}), 2001, 0.01, 2, {1}},
    };
    std::vector<double> before, after;
    int warnedFiles = 0, beyondEstimate = 0;  // warned files whose step's miss exceeds the mV they name
    std::printf("%-36s %5s %4s %10s %10s %10s %10s  %s\n", "file", "rows", "S", "full", "carried", "before", "block",
                "named, mV");
    for (const File& file : files)
        for (int removed : file.removals) {
            if (3 * removed > file.points)
                continue;  // the short files keep two thirds of their points
            SCOPED_TRACE(std::string(file.name) + ", first " + std::to_string(removed) + " rows removed");
            const int n = file.ports;
            const std::vector<double> f = grid(file.step * removed, file.step, file.points - removed);
            SparamData d = network(n, f, file.s), previous = network(n, f, file.s);
            std::vector<SparamNotice> notices;
            sparamExtendToDc(d, "file.s2p", &notices);
            sparamExtendToDc(previous, "file.s2p", nullptr, false);
            ASSERT_EQ(d.freq[0], 0.0);
            bool warned = false;
            std::string named = "no";  // the entry the guess's warning names
            double estimate = HUGE_VAL;  // the mV it gives
            for (const SparamNotice& w : notices)
                if (w.code == SparamNotice::ZERO_HZ_GUESS) {
                    warned = true;
                    named = "S" + std::to_string(w.a) + std::to_string(w.b);
                    const std::string says = "may leave a 1 V step an estimated ";
                    const size_t mV = w.text.find(says);
                    if (mV != std::string::npos) {
                        const char* figure = w.text.c_str() + mV + says.size();
                        estimate = std::atof(figure);
                        named += " " + std::string(figure, std::strcspn(figure, " "));
                        // an estimate, never a bound: the miss exceeds it on some rows (below)
                        EXPECT_NE(w.text.find(" mV or more off (give the file its 0 Hz row): "), std::string::npos)
                            << w.text;
                        EXPECT_GT(estimate, 0.5) << w.text;  // a guess that matters, or none is warned
                    }
                    // a report line holds it, and its advice with a path 40 characters longer
                    EXPECT_LE(w.text.size(), size_t(CM_REPORT_TEXT_MAX)) << w.text;
                    EXPECT_LE(w.text.find("0 Hz row)") + 9, size_t(CM_REPORT_TEXT_MAX) - 40) << w.text;
                    // ranked by the effect on a step, a crosstalk entry (off the diagonal, near 0)
                    // is never the one named (a board's S23 was, ranked relative to its value)
                    EXPECT_TRUE(w.a == w.b || std::fabs(file.s(w.a - 1, w.b - 1, 0.0).real()) >= 0.1) << named;
                }
            double miss = 0.0;  // mV, the entry that moves the step most
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j) {
                    const double full = file.s(i, j, 0.0).real();
                    const double scale = i == j ? std::fabs(1.0 + full) : std::max(std::fabs(full), 0.1);
                    const SparamData first = network(n, f, file.s);
                    const double carried = sparamExtrapolated(first, i, j, 0.0).real();
                    const double block = d.re(i, j, 0), rule = previous.re(i, j, 0);
                    before.push_back(std::fabs(rule - full) / scale);
                    after.push_back(std::fabs(block - full) / scale);
                    EXPECT_LE(std::fabs(block - full), std::fabs(rule - full) + 1e-9) << "S" << i + 1 << j + 1;
                    if (!warned)
                        EXPECT_LE(std::fabs(block - full), 1e-3) << "S" << i + 1 << j + 1;
                    miss = std::max(miss, 500.0 * std::fabs(block - full));
                    std::printf("%-36s %5d  S%d%d %10.5f %10.5f %10.5f %10.5f  %s\n", file.name, removed, i + 1, j + 1,
                                full, carried, rule, block, named.c_str());
                }
            warnedFiles += warned;
            beyondEstimate += warned && miss > estimate;
        }
    std::printf("warned files %d, %d of them off by more than the mV they name\n", warnedFiles, beyondEstimate);
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double worstBefore = *std::max_element(before.begin(), before.end());
    const double worstAfter = *std::max_element(after.begin(), after.end());
    std::printf("off the full file (of |1 + S_ii|, |S_ij| and at least 0.1): median %.3g (carried down alone %.3g), "
                "worst %.3g (%.3g)\n",
                median(after), median(before), worstAfter, worstBefore);
    EXPECT_LE(median(after), median(before));
    EXPECT_LE(worstAfter, worstBefore);
}

// A first point a few steps up on a short grid (16 to 32 steps, where the late part of the window
// is short for a second estimate or holds none): the value carried down is named as a guess where
// the first points leave it uncertain by more than what moves a 1 V step by 0.5 mV, with that
// effect, and not where they do not (a line whose magnitude and phase are straight lines comes
// down exactly). Before, every such file without a second estimate was warned, and a file whose
// estimates lay 0.3 % apart was not.
TEST(SparamGrid, ZeroHertzGuessWithoutASecondEstimateIsWarned)
{
    auto line = [](int i, int j, double f) { return i == j ? 0.05 * delay(f, 0.1) : (0.94 - 0.01 * f) * delay(f, 0.4); };
    auto paths = [](int i, int j, double f) { return i == j ? C() : 0.6 * delay(f, 0.25) + 0.3 * delay(f, 0.45); };
    struct Case {
        const char* name;
        std::function<C(int, int, double)> s;
        int steps, removed;
        const char* guess;  // the notice's text from "S12 at 0 Hz", or null for none
    };
    const std::vector<Case> cases = {
        {"line", line, 16, 1, nullptr},
        {"line", line, 16, 2, nullptr},
        {"line", line, 16, 4, nullptr},
        {"line", line, 20, 3, nullptr},
        {"line", line, 32, 2, nullptr},
        {"two paths", paths, 16, 1, "S12 at 0 Hz is a guess that may leave a 1 V step an estimated 1.41 mV or more off "
                                    "(give the file its 0 Hz row): 0.90315 carried down (used), 0.90006 from its late "
                                    "window."},
        {"two paths", paths, 16, 3, "S12 at 0 Hz is a guess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.steps) + " steps, " + std::to_string(c.removed) +
                     " rows removed");
        SparamData d = network(2, grid(0.1 * c.removed, 0.1, c.steps + 1 - c.removed), c.s);
        std::vector<SparamNotice> notices;
        sparamExtendToDc(d, "short.s2p", &notices);
        ASSERT_EQ(d.measuredFrom, c.removed);
        int guesses = 0;
        for (const SparamNotice& n : notices) {
            EXPECT_TRUE(n.code != SparamNotice::POINTS_ADDED || !c.guess) << n.text;  // one line: in the guess
            if (n.code == SparamNotice::ZERO_HZ_GUESS) {
                ++guesses;
                ASSERT_NE(c.guess, nullptr) << n.text;
                const std::string from = std::string("S-parameter file short.s2p starts at ") +
                                         std::to_string(100 * c.removed) + " MHz" +
                                         (c.removed > 1 ? gFormat(" (%d points added)", c.removed) : "");
                EXPECT_EQ(n.text.rfind(from, 0), 0u) << n.text;
                EXPECT_NE(n.text.find(c.guess), std::string::npos) << n.text;
                EXPECT_NE(n.text.find(" mV or more off (give the file its 0 Hz row): "), std::string::npos) << n.text;
            }
        }
        EXPECT_EQ(guesses, c.guess ? 1 : 0);
        if (!c.guess)
            EXPECT_NEAR(d.re(0, 1, 0), c.s(0, 1, 0.0).real(), 1e-3);
        if (!c.guess && c.removed > 1)
            EXPECT_EQ(notices.size(), 1u);  // the points added
    }
}

// Lines between 50 ohm ports on a 100 MHz grid (a 10 ns window), and lines of a fixed part of the
// window on 1 GHz, 100 MHz and 10 MHz grids: every one whose echoes land beyond the window is
// warned, naming the entry, the time and the step that would hold it; those whose echoes fit, and
// lumped elements whose data do not fall to 0 at the band's top, on every grid, are not. Before, a 75 ohm line of 3.5 ns (17 mV off the T line), one
// of 4.9 ns whose reflection at 9.8 ns was read as -0.2 ns (107 mV off) and lines longer than half
// the window (107 mV off) passed silently.
TEST(SparamGrid, EchoesBeyondTheWindowAreWarned)
{
    const double w = 2.0 * kPi;
    struct Case {
        std::string name;
        double step, top;
        std::function<C(int, int, double)> s;
        const char* warned;  // a part of the notice, or null for none
        std::string part = std::string();  // with warned "": the part of the notice
    };
    auto line = [](double z, double tau) { return [=](int i, int j, double f) { return mismatched(i, j, f, z, tau); }; };
    const std::vector<Case> cases = {
        {"75 ohm, 1.5 ns", 0.1, 20.0, line(75.0, 1.5), nullptr},
        {"75 ohm, 2.25 ns", 0.1, 20.0, line(75.0, 2.25), nullptr},
        {"matched, 6 ns", 0.1, 20.0, line(50.0, 6.0), nullptr},
        {"75 ohm, 3.33 ns", 0.1, 20.0, line(75.0, 3.33), "S12 outlasts the 10 ns window of its 100 MHz step: energy at -0.01 ns (an echo at 9.99 ns aliased"},
        {"75 ohm, 3.5 ns", 0.1, 20.0, line(75.0, 3.5), "S12 outlasts the 10 ns window of its 100 MHz step: its echo between ports 1 and 2 (0.071 of the path) arrives after 3 x 3.5 ns = 10.5 ns and needs a step of 71.4 MHz or less."},
        {"60 ohm, 4 ns", 0.1, 20.0, line(60.0, 4.0), "after 3 x 4 ns = 12 ns"},
        {"75 ohm, 4.9 ns", 0.1, 20.0, line(75.0, 4.9), "S11 outlasts the 10 ns window of its 100 MHz step: energy at -0.2 ns (an echo at 9.799 ns aliased"},
        {"75 ohm, 5.2 ns", 0.1, 20.0, line(75.0, 5.2), "after 3 x 5.2 ns = 15.6 ns"},
        {"75 ohm, 7 ns", 0.1, 20.0, line(75.0, 7.0), "after 3 x 7 ns = 21 ns"},
    };
    std::vector<Case> all = cases;
    for (auto [step, top] : {std::pair<double, double>{1.0, 16.0}, {0.1, 20.0}, {0.01, 20.0}}) {
        all.push_back({"shunt 1 pF", step, top, [=](int i, int j, double f) { return fromChain(i, j, 1.0, 0.0, C(0, w * f * 1e-3), 1.0); }, nullptr});
        all.push_back({"series 1 nH", step, top, [=](int i, int j, double f) { return fromChain(i, j, 1.0, C(0, w * f), 0.0, 1.0); }, nullptr});
        all.push_back({"75 ohm, a fifth of the window", step, top, line(75.0, 0.2 / step), nullptr});
        // the echoes of lines of a third, 0.35 and 0.49 of the window land at its end (before time
        // 0, or on the 1 GHz grid, whose samples read the delay as 0.328 ns, beyond the window's
        // three quarters), beyond it and (the reflection) just before time 0, on every grid
        const std::string window = gFormat("S12 outlasts the %g ns window of its %g MHz step: ", 1.0 / step, 1e3 * step);
        all.push_back({"75 ohm, a third of the window", step, top, line(75.0, 0.333 / step), "", window});
        // (on the 1 GHz grid the reflection's echo at 0.7 ns reaches the window's end, read as
        // energy before time 0)
        all.push_back({"75 ohm, 0.35 of the window", step, top, line(75.0, 0.35 / step), "",
                       step == 1.0 ? "S11 outlasts the 1 ns window of its 1000 MHz step: energy at -" : window + "its echo"});
        all.push_back({"75 ohm, 0.49 of the window", step, top, line(75.0, 0.49 / step), "",
                       gFormat("S11 outlasts the %g ns window of its %g MHz step: energy at -", 1.0 / step, 1e3 * step)});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.name + " every " + std::to_string(c.step) + " GHz");
        SparamData d = network(2, grid(0.0, c.step, int(std::round(c.top / c.step)) + 1), c.s);
        ASSERT_TRUE(sparamBuildGrid(d));
        std::vector<SparamNotice> notices;
        EXPECT_EQ(sparamWindowCheck(d, notices, "line.s2p"), c.warned == nullptr);
        if (!c.warned) {
            EXPECT_TRUE(notices.empty()) << notices[0].text;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].code, SparamNotice::WINDOW_SHORT);
        EXPECT_EQ(notices[0].text.rfind("S-parameter file line.s2p: ", 0), 0u) << notices[0].text;
        EXPECT_NE(notices[0].text.find(*c.warned ? std::string(c.warned) : c.part), std::string::npos) << notices[0].text;
        std::printf("%s every %g GHz: %s\n", c.name.c_str(), c.step, notices[0].text.c_str());
    }
}

// A quarter and half a step beyond the last point, each entry against the element its data were
// written from: lines and paths as written and as measured (a noise of some 1e-4 and 1e-3 in each
// part), a 100 ohm line of 0.05 ns whose last point (20 GHz) falls on a zero of S11, lumped
// elements, and a cable as an analyser measures it (white noise of RMS 1e-3 and 3e-3 on an S11 of
// 0.036 at 20 GHz). The grid form's continuation serves wherever a prediction continues the data
// better than the line in magnitude and phase; before, only where it was a millionth of the line's
// error: the 0.05 ns line's S11 was held at 0 (0.059 off at 20.25 GHz), measured lines and paths
// followed the line (0.44 and 0.15 off). It goes no further than the data show near the top: the
// measured cable's continuation stays within 1.5 times the top quarter's largest, its AC up to a
// tenth of the band beyond within 0.008 and 0.026 of the cable; before, a prediction of its noisy
// S11 rose to 25 times that (up to 1 under the fall to 0 the response holds), 0.048 and 0.27 off.
TEST(SparamGrid, ValuesBeyondTheLastPoint)
{
    const double w = 2.0 * kPi;
    struct Case {
        std::string name;
        double step, top, noisy, bound;  // noisy: the noise's scale (1 for some 1e-4)
        std::function<C(int, int, double)> s;
        double white = 0.0;    // a white noise's RMS instead
        double further = 0.0;  // the bound up to a tenth of the band beyond the top (0: bound)
    };
    auto line = [](double z, double tau) { return [=](int i, int j, double f) { return mismatched(i, j, f, z, tau); }; };
    auto paths = [](int i, int j, double f) { return i == j ? C() : 0.6 * delay(f, 2.25) + 0.3 * delay(f, 4.2625); };
    auto shunt = [=](double pF) {
        return [=](int i, int j, double f) { return fromChain(i, j, 1.0, 0.0, C(0, w * f * pF * 1e-3), 1.0); };
    };
    const std::vector<Case> cases = {
        {"100 ohm, 0.05 ns, to 20 GHz", 1.0, 20.0, 0.0, 2e-3, line(100.0, 0.05)},
        {"100 ohm, 0.05 ns, to 16 GHz", 1.0, 16.0, 0.0, 2e-3, line(100.0, 0.05)},
        {"75 ohm, 1.1625 ns", 0.1, 20.0, 0.0, 2e-3, line(75.0, 1.1625)},
        {"two paths", 0.01, 20.0, 0.0, 2e-3, paths},
        {"shunt 1 pF", 1.0, 16.0, 0.0, 2e-3, shunt(1.0)},
        {"shunt 5 pF", 1.0, 20.0, 0.0, 2e-3, shunt(5.0)},
        {"series 1 nH", 1.0, 16.0, 0.0, 2e-3,
         [=](int i, int j, double f) { return fromChain(i, j, 1.0, C(0, w * f), 0.0, 1.0); }},
        {"75 ohm, 1.1625 ns, measured", 0.1, 20.0, 1.0, 1e-3, line(75.0, 1.1625)},
        {"75 ohm, 1.1625 ns, measured roughly", 0.1, 20.0, 10.0, 4e-3, line(75.0, 1.1625)},
        {"75 ohm, 0.1 ns, measured roughly", 1.0, 16.0, 10.0, 4e-3, line(75.0, 0.1)},
        {"two paths, measured roughly", 0.01, 20.0, 10.0, 4e-3, paths},
        // as an analyser measures it: S11 of 0.036 at 20 GHz under a noise of RMS 1e-3 and 3e-3
        {"1 m cable with its launches, measured", 0.01, 20.0, 0.0, 2e-3, cableWithLaunches, 1e-3, 0.015},
        {"1 m cable with its launches, measured roughly", 0.01, 20.0, 0.0, 4e-3, cableWithLaunches, 3e-3, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int K = int(std::round(c.top / c.step));
        SparamData d = network(2, grid(0.0, c.step, K + 1), [&](int i, int j, double f) {
            const C v = c.s(i, j, f) + c.noisy * noise(i, j, f) + (c.white > 0.0 ? whiteNoise(i, j, f, c.white) : C());
            return f == 0.0 ? C(v.real()) : v;
        });
        ASSERT_TRUE(sparamBuildGrid(d));
        double worst = 0.0, further = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = i; j < 2; ++j) {
                for (double x : {0.25, 0.5}) {
                    const double f = c.top + x * c.step;
                    worst = std::max(worst, std::abs(value(d, i, j, f) - c.s(i, j, f)));
                }
                for (double x : {0.02, 0.05, 0.1}) {
                    const double f = c.top * (1.0 + x);
                    further = std::max(further, std::abs(value(d, i, j, f) - c.s(i, j, f)));
                }
            }
        // the continuation the response holds beyond the top (under its fall to 0), against the
        // data's largest over the band's top quarter
        double continued = 0.0, near = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = i; j < 2; ++j) {
                for (int k = K - K / 4; k <= K; ++k)
                    near = std::max(near, std::abs(C(d.re(i, j, k), d.im(i, j, k))));
                for (int q = 1; q <= d.gridExtra; ++q) {
                    double re = 0.0, im = 0.0;
                    sparamGridValue(d, i, j, K + q, re, im);
                    continued = std::max(continued, std::abs(C(re, im)) / std::max(near, 1e-3));
                }
            }
        std::printf("%-48s beyond the last point within %.3g, up to a tenth of the band beyond %.3g; continued up to "
                    "%.3g of the top quarter's largest\n",
                    c.name.c_str(), worst, further, continued);
        EXPECT_LT(worst, c.bound);
        if (c.further > 0.0) {
            EXPECT_LT(further, c.further);
            EXPECT_LT(continued, 2.0);
        }
    }
}

// A response that still falls where the grid form splits its window: a 5 pF shunt's (125 ps
// through the ports) on a 1 GHz grid is warned, naming the entry, its time constant and a step
// that holds it (the same shunt on that step lies within 2e-3 of it between the points); a
// 1 pF shunt, a 1 nH series, lines and paths, as written and as measured, on every grid, are not.
// Before, the 5 pF shunt's AC between the points was 4.8e-3 off (to 20 GHz) and 8.0e-3 (to 16
// GHz), its step's level 1.8 and 2.4 mV, without a word.
TEST(SparamGrid, TailsCutByTheWindowAreWarned)
{
    const double w = 2.0 * kPi;
    struct Case {
        std::string name;
        double step, top, noisy;
        std::function<C(int, int, double)> s;
        const char* warned;  // a part of the notice, or null for none
        bool between = false;  // AC between the points checked against the element
    };
    auto shunt = [=](double pF) {
        return [=](int i, int j, double f) { return fromChain(i, j, 1.0, 0.0, C(0, w * f * pF * 1e-3), 1.0); };
    };
    auto line = [](double z, double tau) { return [=](int i, int j, double f) { return mismatched(i, j, f, z, tau); }; };
    std::vector<Case> cases = {
        {"shunt 5 pF", 1.0, 20.0, 0.0, shunt(5.0),
         "S11 outlasts the 1 ns window of its 1000 MHz step: its response still falls (by e in 0.126 ns) where the "
         "window is cut at 0.75 ns, and the 0.0028 of a step beyond is read as times before 0: AC between the points "
         "may be some 0.0055 off and the transient's levels 0.0028 of a step; a step of 822 MHz or less holds it."},
        {"shunt 5 pF", 1.0, 16.0, 0.0, shunt(5.0), "(by e in 0.125 ns) where the window is cut at 0.688 ns, and the 0.0046 of a step"},
        {"shunt 5 pF", 0.8, 20.0, 0.0, shunt(5.0), nullptr, true},
        {"shunt 5 pF", 0.75, 16.5, 0.0, shunt(5.0), nullptr, true},
    };
    for (auto [step, top] : {std::pair<double, double>{1.0, 16.0}, {0.1, 20.0}, {0.01, 20.0}})
        for (double noisy : {0.0, 10.0}) {
            const std::string as = noisy > 0.0 ? ", measured roughly" : "";
            cases.push_back({"shunt 1 pF" + as, step, top, noisy, shunt(1.0), nullptr});
            cases.push_back({"series 1 nH" + as, step, top, noisy,
                             [=](int i, int j, double f) { return fromChain(i, j, 1.0, C(0, w * f), 0.0, 1.0); }, nullptr});
            cases.push_back({"75 ohm, a fifth of the window" + as, step, top, noisy, line(75.0, 0.2 / step), nullptr});
            const double first = 0.2 / step, second = 0.41 / step;
            cases.push_back({"two paths" + as, step, top, noisy, [=](int i, int j, double f) {
                                 return i == j ? C() : 0.6 * delay(f, first) + 0.3 * delay(f, second);
                             }, nullptr});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " every " + std::to_string(c.step) + " GHz to " + std::to_string(c.top));
        const int K = int(std::round(c.top / c.step));
        SparamData d = network(2, grid(0.0, c.step, K + 1), [&](int i, int j, double f) {
            const C v = c.s(i, j, f) + c.noisy * noise(i, j, f);
            return f == 0.0 ? C(v.real()) : v;
        });
        ASSERT_TRUE(sparamBuildGrid(d));
        std::vector<SparamNotice> notices;
        EXPECT_EQ(sparamTailCheck(d, notices, "shunt.s2p"), c.warned == nullptr);
        if (c.warned) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].code, SparamNotice::WINDOW_SHORT);
            EXPECT_EQ(notices[0].text.rfind("S-parameter file shunt.s2p: ", 0), 0u) << notices[0].text;
            EXPECT_NE(notices[0].text.find(c.warned), std::string::npos) << notices[0].text;
            continue;
        }
        EXPECT_TRUE(notices.empty()) << notices[0].text;
        if (!c.between)
            continue;
        double between = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int j = i; j < 2; ++j)
                for (int k = 0; k < K; k += std::max(1, K / 200))
                    for (double x : {0.25, 0.5})
                        between = std::max(between, std::abs(value(d, i, j, c.step * (k + x)) - c.s(i, j, c.step * (k + x))));
        EXPECT_LT(between, 2e-3);
    }
}

// Networks as an analyser measures them, with a white noise of RMS 1e-3 and 3e-3 on every value:
// a 1 m cable with its launches (from 0 Hz and from 2 GHz), a 10 in board trace with its vias, a 2
// in microstrip thru and the differential mode of a coupled pair (92 ohm, as SDD data in 100 ohm).
// Their responses fit the window: none is named. Before, under the larger noise, the grid form's
// continuation beyond the top (which carried the cable's S11 of 0.03 up to 1 there, see
// ValuesBeyondTheLastPoint) spread the cable's S11 about time 0, named with energy at -0.063 ns
// where its band holds none (numpy:
// 1.3e-5 of S12's energy before 0, less than after), and the noise, read as a tail ringing past
// the window, named the thru's and the pair's S11 with energy up to 17 ns. Named: the cable with
// its S11 0.2 ns ahead of its port (before at -0.017 ns), 1 ns ahead from 2 GHz (before "energy up
// to 99.1 ns", now at -1 ns) and a series RLC of Q 50 at 2 GHz (its AC between the points 0.38
// off).
TEST(SparamGrid, MeasuredDataThatFitTheirWindowAreNotWarned)
{
    const double w = 2.0 * kPi;  // per GHz: nH, nF
    const auto cable = cableWithLaunches;
    struct Case {
        const char* name;
        double from, step;  // GHz, to 20 GHz
        std::function<C(int, int, double)> s;
        const char* named;  // the start of the notice under the larger noise, or null for none
    };
    // the cable with its S11 ahead of its port by tau ns
    auto ahead = [=](double tau) {
        return [=](int i, int j, double f) { return cable(i, j, f) * (i == 0 && j == 0 ? delay(f, -tau) : C(1.0)); };
    };
    const std::vector<Case> cases = {
        {"1 m cable with its launches", 0.0, 0.01, cable, nullptr},
        {"1 m cable with its launches, from 2 GHz", 2.0, 0.01, cable, nullptr},
        {"10 in board trace with its vias", 0.0, 0.01, [=](int i, int j, double f) {
             return (launch(f, 0.15, 1.5e-4) * lossyLine(f, 0.254, 2.0, 8e-4, 360e-9, 119e-12) *
                     launchOut(f, 0.15, 1.5e-4)).s(i, j);
         }, nullptr},
        {"2 in microstrip thru", 0.0, 0.1, [=](int i, int j, double f) {
             return (launch(f, 0.2, 1.5e-4) * lossyLine(f, 0.0508, 3.0, 1e-3, 330e-9, 130e-12) *
                     launchOut(f, 0.2, 1.5e-4)).s(i, j);
         }, nullptr},
        {"differential mode of a coupled pair", 0.0, 0.1, [=](int i, int j, double f) {
             return lossyLine(f, 0.15, 1.5, 7e-4, 320e-9, 150e-12).s(i, j);
         }, nullptr},
        {"1 m cable, S11 0.2 ns ahead of its port", 0.0, 0.01, ahead(0.2),
         "S-parameter file meas.s2p: S11 outlasts the 100 ns window of its 10 MHz step: energy at -0.1"},
        {"1 m cable, S11 1 ns ahead of its port, from 2 GHz", 2.0, 0.01, ahead(1.0),
         "S-parameter file meas.s2p: S11 outlasts the 100 ns window of its 10 MHz step: energy at -"},
        {"series RLC, Q 50 at 2 GHz", 0.0, 0.1, [=](int i, int j, double f) {
             const double l = 50.0 * 100.0 / (w * 2.0), c = 1.0 / (w * 2.0 * w * 2.0 * l);
             return f == 0.0 ? C(i == j ? 1.0 : 0.0) : seriesZ(C(0.0, w * f * l) + 1.0 / C(0.0, w * f * c)).s(i, j);
         }, "S-parameter file meas.s2p: S1"},
    };
    for (const Case& c : cases)
        for (double rms : {1e-3, 3e-3}) {
            SCOPED_TRACE(gFormat("%s, noise %g", c.name, rms));
            SparamData d = network(2, grid(c.from, c.step, int(std::round((20.0 - c.from) / c.step)) + 1),
                                   [&](int i, int j, double f) { return c.s(i, j, f) + whiteNoise(i, j, f, rms); });
            ASSERT_EQ(sparamBuildGrid(d), c.from == 0.0);
            std::vector<SparamNotice> notices;
            EXPECT_EQ(sparamWindowCheck(d, notices, "meas.s2p"), c.named == nullptr);
            if (c.named) {
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_EQ(notices[0].text.rfind(c.named, 0), 0u) << notices[0].text;
            } else {
                EXPECT_TRUE(notices.empty()) << notices[0].text;
            }
        }
}

namespace {

// The window check's verdict on a file whose AC between the points lies off its closed form by
// off: warned beyond 2e-3 (counted in warned), quiet within 1e-3 (in quiet); a warning is one
// notice naming the file and an entry, with the advice given.
void judge(bool fits, const std::vector<SparamNotice>& notices, double off, const std::string& file,
           const std::string& advice, int& warned, int& quiet)
{
    if (off > 2e-3) {
        EXPECT_FALSE(fits) << off;
        ++warned;
    }
    if (off < 1e-3) {
        EXPECT_TRUE(fits) << notices.at(0).text;
        ++quiet;
    }
    if (!fits) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text.rfind("S-parameter file " + file + ": S", 0), 0u) << notices[0].text;
        EXPECT_NE(notices[0].text.find(advice), std::string::npos) << notices[0].text;
    }
}

} // namespace

// Log-spaced data (201 and 2001 points from 10 MHz to 20 GHz, their steps growing to 746 and 76 MHz)
// of matched lines of 0.5 to 2.25 ns, 75 ohm lines and series RLCs, against the closed form between
// the points: every file more than 2e-3 off in AC there is warned, naming the data's own step where
// its points cannot follow the entry (the top step for a delay), and none within 1e-3 is. Before,
// the window check interpolated the points without the entries' bulk delays, unlike the block, and
// asked for a finer step on the median's window: every file of 201 points was warned (the 0.5 ns
// line, exact between the points, "energy up to 56.5 ns needs a step of 13.3 MHz or less"), and so
// was the 5 ns line of 2001 points, 1.7e-13 off.
TEST(SparamGrid, LogSpacedDataAreJudgedOnTheirOwnSteps)
{
    const double w = 2.0 * kPi;
    auto line = [](double z, double tau) {
        return std::function<C(int, int, double)>([=](int i, int j, double f) { return mismatched(i, j, f, z, tau); });
    };
    auto rlc = [=](double f0, double q) {
        const double l = q * 100.0 / (w * f0), c = 1.0 / (w * f0 * w * f0 * l);  // nH, nF
        return std::function<C(int, int, double)>(
            [=](int i, int j, double f) { return seriesZ(C(0.0, w * f * l) + 1.0 / C(0.0, w * f * c)).s(i, j); });
    };
    const struct {
        const char* name;
        std::function<C(int, int, double)> s;
    } cases[] = {{"matched, 0.5 ns", line(50.0, 0.5)}, {"matched, 1 ns", line(50.0, 1.0)},
                 {"matched, 2.25 ns", line(50.0, 2.25)}, {"matched, 5 ns", line(50.0, 5.0)},
                 {"75 ohm, 0.5 ns", line(75.0, 0.5)},     {"75 ohm, 2.25 ns", line(75.0, 2.25)},
                 {"series RLC, Q 10 at 5 GHz", rlc(5.0, 10.0)}, {"series RLC, Q 50 at 2 GHz", rlc(2.0, 50.0)}};
    int warned = 0, quiet = 0;
    for (int points : {201, 2001})
        for (const auto& c : cases) {
            SCOPED_TRACE(gFormat("%s, %d points", c.name, points));
            std::vector<double> f;
            for (int k = 0; k < points; ++k)
                f.push_back(0.01 * std::pow(2000.0, double(k) / (points - 1)));
            SparamData d = network(2, f, c.s);
            sparamBulkDelays(d);
            ASSERT_FALSE(sparamBuildGrid(d));
            std::vector<SparamNotice> notices;
            const bool fits = sparamWindowCheck(d, notices, "log.s2p");
            double off = 0.0;
            for (size_t k = 0; k + 1 < f.size(); ++k)
                for (double u : {0.25, 0.5, 0.75})
                    for (int i = 0; i < 2; ++i)
                        for (int j = i; j < 2; ++j) {
                            const double x = f[k] + u * (f[k + 1] - f[k]);
                            off = std::max(off, std::abs(value(d, i, j, x) - c.s(i, j, x)));
                        }
            judge(fits, notices, off, "log.s2p", "give the data a uniform step (one of ", warned, quiet);
            if (points == 201 && std::string(c.name) == "matched, 2.25 ns")
                EXPECT_EQ(notices.at(0).text.rfind("S-parameter file log.s2p: S12 changes between its points 746 MHz "
                                                   "apart at 20 GHz faster than the block interpolates",
                                                   0),
                          0u)
                    << notices[0].text;
        }
    EXPECT_GT(warned, 6);
    EXPECT_GT(quiet, 4);
}

// Resonators and filters of loaded Q 10 to 100 (a series RLC and a shunt LC between 50 ohm ports, a
// two-pole band-pass) at 0.5 to 5 GHz on grids of 1 GHz, 100 MHz and 10 MHz to 20 GHz: every file
// whose AC between the points lies more than 2e-3 off the closed form (its response ringing past
// the window, aliased into it) is warned, naming an entry, and none that lies within 1e-3 is. Each
// entry is judged on its own energy: before, the window check skipped files of fewer than 64 steps
// and judged an entry's late energy against the largest entry's, so an S11 near 1 hid a ringing S21
// (Q 50 at 2 GHz 0.37 off in AC between the points of a 100 MHz grid, unwarned).
TEST(SparamGrid, ResonancesRingingPastTheWindowAreWarned)
{
    const double w = 2.0 * kPi;  // per GHz
    // series R L C between the ports: loaded Q = w0 L / (R + 100)
    auto seriesRlc = [=](double f0, double q) {
        const double l = q * 100.0 / (w * f0), c = 1.0 / (w * f0 * w * f0 * l);  // nH, nF
        return [=](int i, int j, double f) {
            if (f == 0.0)
                return C(i == j ? 1.0 : 0.0);
            return seriesZ(C(0.0, w * f * l) + 1.0 / C(0.0, w * f * c)).s(i, j);
        };
    };
    // a parallel L C from the through node to ground: loaded Q = 25 w0 C
    auto shuntLc = [=](double f0, double q) {
        const double c = q / (25.0 * w * f0), l = 1.0 / (w * f0 * w * f0 * c);
        return [=](int i, int j, double f) {
            if (f == 0.0)
                return C(i == j ? -1.0 : 0.0);
            return shuntY(C(0.0, w * f * c) + 1.0 / C(0.0, w * f * l)).s(i, j);
        };
    };
    // a two-pole Butterworth band-pass of fractional bandwidth 1 / q: series and shunt resonators
    auto bandPass = [=](double f0, double q) {
        const double g = std::sqrt(2.0), w0 = w * f0, bw = 1.0 / q;
        const double l1 = g * 50.0 / (w0 * bw), c1 = bw / (w0 * g * 50.0);
        const double c2 = g / (w0 * bw * 50.0), l2 = bw * 50.0 / (w0 * g);
        return [=](int i, int j, double f) {
            if (f == 0.0)
                return C(i != j ? 0.0 : i == 0 ? 1.0 : -1.0);  // the series C open, the shunt L a short
            const Chain m = seriesZ(C(0.0, w * f * l1) + 1.0 / C(0.0, w * f * c1)) *
                            shuntY(C(0.0, w * f * c2) + 1.0 / C(0.0, w * f * l2));
            return m.s(i, j);
        };
    };
    struct Family {
        const char* name;
        std::function<std::function<C(int, int, double)>(double, double)> make;
    };
    const Family families[] = {{"series RLC", seriesRlc}, {"shunt LC", shuntLc}, {"two-pole band-pass", bandPass}};
    int warned = 0, quiet = 0;
    std::printf("%-20s %5s %4s %8s %10s %s\n", "network", "f0", "Q", "step", "AC off", "warned");
    for (const Family& family : families)
        for (double f0 : {0.5, 2.0, 5.0})
            for (double q : {10.0, 50.0, 100.0})
                for (double step : {1.0, 0.1, 0.01}) {
                    if (f0 < 2.0 * step)
                        continue;  // a resonance between the first points: no data show it
                    SCOPED_TRACE(gFormat("%s, f0 %g GHz, Q %g, step %g GHz", family.name, f0, q, step));
                    const auto s = family.make(f0, q);
                    SparamData d = network(2, grid(0.0, step, int(std::round(20.0 / step)) + 1), s);
                    ASSERT_TRUE(sparamBuildGrid(d));
                    std::vector<SparamNotice> notices;
                    const bool fits = sparamWindowCheck(d, notices, "ring.s2p");
                    // AC a third and two thirds between the points up to 3 f0
                    double off = 0.0;
                    for (double f = step / 3.0; f < std::min(20.0, 3.0 * f0); f += step / 3.0)
                        for (int i = 0; i < 2; ++i)
                            for (int j = i; j < 2; ++j)
                                off = std::max(off, std::abs(value(d, i, j, f) - s(i, j, f)));
                    std::printf("%-20s %5g %4g %8g %10.3g %s\n", family.name, f0, q, step, off, fits ? "no" : "yes");
                    judge(fits, notices, off, "ring.s2p", " needs a step of ", warned, quiet);
                }
    EXPECT_GT(warned, 5);
    EXPECT_GT(quiet, 5);
}
