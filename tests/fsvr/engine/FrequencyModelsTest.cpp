/*
 * Checks the frequency-dependent corrections for line loss: a dielectric model that turns L, C and
 * G into permittivity at a frequency, and a roughness factor that multiplies conductor loss.
 * Expected values come from closed forms, a numeric mean or known limits, so the tests do not
 * depend on a field solve. The dielectric model keeps state between calls: point index 0 computes
 * averages that later indices reuse, so a test must begin with index 0 to be independent of
 * earlier ones. Printed output is captured to check error messages and the optional trace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kC2 = 89875517873681760.0;

// One line with relative permittivity er and loss tangent tand: C 1 pF/cm, L er / (1e-17 c^2).
struct OneLine {
    // Owned by this struct: allocated in the constructor and released in the destructor.
    FSvrRlgc* s = nullptr;
    OneLine(double er, double tand)
    {
        fsvrNewRlgc(1, &s);
        s->C[0][0] = 1.0;
        // Inverts er = L C c^2 with C = 1, where 1e-17 converts nH/cm times pF/cm to SI units. For
        // er = 4, L is about 4.45 nH/cm.
        s->L[0][0] = er / (1e-17 * kC2);
        // Conductance per hertz, tand * 2 pi * C with C = 1e-12 F/cm, so multiplying by a
        // frequency gives the conductance there.
        s->G[0][0] = tand * 2.0 * kPi * 1e-12;
    }
    ~OneLine() { fsvrFreeRlgc(s); }
};

// Lengths here are in micrometres. Fields not set stay zero, including evalFreq, nodules and
// noduleRadius, which tests fill in when a model needs them.
FSvrGcModel Copper(int32_t version)
{
    FSvrGcModel gc{};
    gc.sigma = 5.8e7;
    gc.srms = 1.0;
    gc.pw = 9.4;
    gc.ph = 4.5;
    gc.refFreq = 1e9;
    gc.version = version;
    return gc;
}

}  // namespace

TEST(FsvrDielectricModel, DebyeBandAroundTheReferenceFrequency)
{
    OneLine line(4.0, 0.02);
    // One decade above the reference the real part is 4 (1 - (2 * 0.02 / pi) ln 10) = 3.88273, and
    // one decade below it is higher by the same amount. The imaginary part stays at 4 * 0.02 =
    // 0.08.
    const struct {
        double f, real;
    } cases[] = {{1e8, 4.117270}, {1e9, 4.0}, {1e10, 3.882730}};
    for (const auto& c : cases) {
        double e = 0, t = 0, re = 0, im = 0;
        ASSERT_EQ(fsvrDielectricModel(0, 1, line.s->L, line.s->C, line.s->G, c.f, 1e9, &e, &t, &re, &im), 0);
        EXPECT_NEAR(e, 4.0, 1e-12);
        EXPECT_NEAR(t, 0.02, 1e-12);
        EXPECT_NEAR(re, c.real, 5e-7) << c.f;
        EXPECT_NEAR(im, 0.080000, 5e-7) << c.f;
    }
}

// The model's real part falls as e (1 - (2 t / pi) ln(f / fRef)) between its corners, so it stays
// above 0 up to fTop for loss tangents below pi / (2 ln(fTop / fRef)); none below fRef.
TEST(FsvrDielectricModel, LossTangentLimitIsWhereTheRealPartReachesZero)
{
    for (double fRef : {1e6, 1e9, 1e10})
        for (double top : {2e9, 1e10, 2e10, 5e10, 1e11, 1e12}) {
            const double limit = fsvrDielectricTandLimit(top, fRef);
            // With no band above the reference the logarithm is zero or negative and the closed
            // form gives no usable bound, so an infinite or huge limit is expected.
            if (top <= fRef) {
                EXPECT_TRUE(std::isinf(limit) || limit > 1e6) << fRef << " " << top << ": " << limit;
                continue;
            }
            // For example, a top of 1e10 with a reference of 1e9 gives pi / (2 ln 10), about
            // 0.682.
            EXPECT_NEAR(limit, kPi / (2.0 * std::log(top / fRef)), 1e-6 * limit) << fRef << " " << top;
            // Brackets the limit by 0.1 percent on each side: the real part at the top is about 4
            // * 0.001 below it and -4 * 0.001 above it, so the sign must flip.
            for (double share : {0.999, 1.001}) {
                OneLine line(4.0, share * limit);
                double e = 0, t = 0, re = 0, im = 0;
                ASSERT_EQ(fsvrDielectricModel(0, 1, line.s->L, line.s->C, line.s->G, top, fRef, &e, &t, &re, &im), 0);
                EXPECT_EQ(re > 0.0, share < 1.0) << fRef << " " << top << " " << share << ": " << re;
            }
        }
}

TEST(FsvrDielectricModel, LaterPointsReuseTheAveragesOfPointZero)
{
    OneLine first(4.0, 0.02);
    OneLine other(2.0, 0.001);
    double e = 0, t = 0, re = 0, im = 0;
    ASSERT_EQ(fsvrDielectricModel(0, 1, first.s->L, first.s->C, first.s->G, 1e9, 1e9, &e, &t, &re, &im), 0);
    // Index 3 passes matrices of a line with permittivity 2, yet 4 must come back, because only
    // index 0 replaces the stored averages.
    ASSERT_EQ(fsvrDielectricModel(3, 1, other.s->L, other.s->C, other.s->G, 1e9, 1e9, &e, &t, &re, &im), 0);
    EXPECT_NEAR(e, 4.0, 1e-12);
    EXPECT_NEAR(re, 4.0, 1e-9);
    ASSERT_EQ(fsvrDielectricModel(0, 1, other.s->L, other.s->C, other.s->G, 1e9, 1e9, &e, &t, &re, &im), 0);
    EXPECT_NEAR(e, 2.0, 1e-12);
}

TEST(FsvrDielectricModel, RefusesWhatGivesNoPermittivity)
{
    OneLine line(4.0, 0.02);
    FSvrRlgc* two = nullptr;
    fsvrNewRlgc(2, &two);  // all zero: L is singular
    // Left unset because each call below must fail and nothing reads the outputs.
    double e, t, re, im;
    std::string out = orvtest::CapturedStdout([&] {
        EXPECT_EQ(fsvrDielectricModel(0, 2, two->L, two->C, two->G, 1e9, 1e9, &e, &t, &re, &im),
                  FSvrCode::RLGC_INPUT);
        // The matrices are valid here; the zero reference frequency alone causes the refusal.
        EXPECT_EQ(fsvrDielectricModel(0, 1, line.s->L, line.s->C, line.s->G, 1e9, 0.0, &e, &t, &re, &im),
                  FSvrCode::RLGC_INPUT);
        line.s->C[0][0] = 0.0;  // loss tangent 0 / 0
        EXPECT_EQ(fsvrDielectricModel(0, 1, line.s->L, line.s->C, line.s->G, 1e9, 1e9, &e, &t, &re, &im),
                  FSvrCode::RLGC_INPUT);
    });
    EXPECT_NE(out.find("Input error in evaluating GC TLine model"), std::string::npos);
    fsvrFreeRlgc(two);
}

TEST(FsvrRoughness, HammerstadFactorAtItsEvaluationFrequency)
{
    FSvrGcModel gc = Copper(1);
    gc.evalFreq = -2.0;  // the frequency itself
    // k f = 1 at f = 1 / (1.4 pi mu0 sigma SRMS^2): factor 1.5.
    const double k = 5.8e7 * 5.52697846461004e-6 * 1e-12;
    EXPECT_NEAR(fsvrRoughnessFactor(1.0 / k, &gc, 1e10), 1.5, 1e-12);
    EXPECT_NEAR(1.0 / k, 3.1195e9, 0.0001e9);
    // Version 11 must follow the same arctangent law. At 1e12 Hz k f is about 320.6, so the factor
    // is about 1.998, close to the law's ceiling of 2.
    gc.version = 11;
    EXPECT_NEAR(fsvrRoughnessFactor(1e12, &gc, 1e10), 1.0 + 2.0 / kPi * std::atan(k * 1e12), 1e-12);
    // A positive evaluation frequency gives the same factor at every frequency.
    gc.evalFreq = 2e9;
    // With k * 2e9 about 0.641 the factor is about 1.363, whatever frequency is passed in.
    const double fixed = fsvrRoughnessFactor(1e6, &gc, 1e10);
    EXPECT_DOUBLE_EQ(fsvrRoughnessFactor(5e10, &gc, 1e10), fixed);
    EXPECT_NEAR(fixed, 1.0 + 2.0 / kPi * std::atan(k * 2e9), 1e-12);
}

TEST(FsvrRoughness, BandAverageFactorEqualsTheMeanOverTheBand)
{
    FSvrGcModel gc = Copper(1);  // evaluation frequency 0: the band average
    const double fMax = 2e10;
    const double k = 5.8e7 * 5.52697846461004e-6 * 1e-12;
    // Mean of 1 + (2/pi) atan(k f) over 0..fMax by the midpoint rule.
    const int steps = 200000;
    double sum = 0.0;
    // Each step covers 1e5 Hz and is sampled at its middle, 5e4 Hz for the first.
    for (int i = 0; i < steps; ++i) sum += 1.0 + 2.0 / kPi * std::atan(k * (i + 0.5) * fMax / steps);
    // The frequency argument, 123 Hz, is arbitrary: the band average depends on fMax instead.
    EXPECT_NEAR(fsvrRoughnessFactor(123.0, &gc, fMax), sum / steps, 1e-9);
}

TEST(FsvrRoughness, DegenerateInputsAndOtherVersionsGiveOne)
{
    // Each row starts from the valid copper model and changes what its name says, so the neutral
    // factor can be traced to that input. The comparison is exact because 1 must leave the
    // resistance unchanged.
    const struct {
        const char* name;
        int32_t version;
        void (*change)(FSvrGcModel&);
        double fMax;
    } cases[] = {
        {"version 0", 0, [](FSvrGcModel&) {}, 1e10},
        {"unknown version", 7, [](FSvrGcModel&) {}, 1e10},
        {"H-J sigma 0", 1, [](FSvrGcModel& g) { g.sigma = 0; }, 1e10},
        {"H-J SRMS 0", 1, [](FSvrGcModel& g) { g.srms = 0; }, 1e10},
        {"H-J fmax 0", 1, [](FSvrGcModel&) {}, 0.0},
        {"nodules PW 0", 2, [](FSvrGcModel& g) { g.pw = 0; }, 1e10},
        {"nodules PH 0", 21, [](FSvrGcModel& g) { g.ph = 0; }, 1e10},
        {"nodules sigma 0", 2, [](FSvrGcModel& g) { g.sigma = 0; }, 1e10},
        {"closed form without radius", 3, [](FSvrGcModel& g) { g.nodules = 5; }, 1e10},
        {"closed form PW 0", 3, [](FSvrGcModel& g) { g.pw = 0; g.noduleRadius = 1e-6; }, 1e10},
    };
    for (const auto& c : cases) {
        FSvrGcModel gc = Copper(c.version);
        c.change(gc);
        for (double f : {1.0, 1e9, 5e10})
            EXPECT_EQ(fsvrRoughnessFactor(f, &gc, c.fMax), 1.0) << c.name << " at " << f;
    }
}

TEST(FsvrRoughness, NoduleModelsRaiseTheLossWithFrequency)
{
    FSvrGcModel gc = Copper(2);
    // Starting at 1 also makes the first comparison check that roughness never lowers the loss.
    double previous = 1.0;
    for (double f : {1e7, 1e8, 1e9, 1e10, 5e10}) {
        const double factor = fsvrRoughnessFactor(f, &gc, 5e10);
        EXPECT_TRUE(std::isfinite(factor)) << f;
        EXPECT_GE(factor, previous) << f;
        previous = factor;
    }
    EXPECT_GT(previous, 1.0);
    // Closed form: 1 + 6 N pi r^2 / PW^2 / (1 + d/r + d^2 / (2 r^2)), d the skin depth.
    gc = Copper(3);
    gc.nodules = 4;
    // The radius is in metres, unlike pw, which is in micrometres and becomes 9.4e-6 in the
    // expected value below.
    gc.noduleRadius = 1e-6;
    const double f = 1e9;
    const double d = 1.0 / (2.0 * kPi) / std::sqrt(5.8e7 * f * 1e-7);
    EXPECT_NEAR(d, 2.0898e-6, 1e-10);
    // The area term is about 0.853 and the skin-depth divisor about 5.273, giving a factor of
    // about 1.162.
    const double expected =
        1.0 + 6.0 * 4 * kPi * 1e-12 / (9.4e-6 * 9.4e-6) / (1.0 + d / 1e-6 + d * d / 2e-12);
    EXPECT_NEAR(fsvrRoughnessFactor(f, &gc, 5e10), expected, 1e-12);
}

TEST(FsvrFrequencyModels, TraceLinesOnlyWithTheEnvironmentVariable)
{
    FSvrGcModel gc = Copper(1);
    gc.evalFreq = -2.0;
    OneLine line(4.0, 0.02);
    double e, t, re, im;
    const auto run = [&] {
        fsvrRoughnessFactor(1e9, &gc, 1e10);
        fsvrDielectricModel(0, 1, line.s->L, line.s->C, line.s->G, 1e9, 1e9, &e, &t, &re, &im);
    };
    // A value inherited from the shell would switch the trace on and break the silent case.
    unsetenv("ORV_GCMODEL");
    EXPECT_EQ(orvtest::CapturedStdout(run), "");
    setenv("ORV_GCMODEL", "", 1);
    const std::string out = orvtest::CapturedStdout(run);
    // Removed before the checks so that later tests in this process run without the trace.
    unsetenv("ORV_GCMODEL");
    // At 1 GHz k f is about 0.321, so the factor is about 1.198 and its printed digits begin with
    // 1.1.
    EXPECT_NE(out.find("1.000000e+09\t1.1"), std::string::npos) << out;
    EXPECT_NE(out.find("\t \t 4.000000e+00 \t 0.080000\n"), std::string::npos) << out;
}
