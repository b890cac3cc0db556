// Phase detector and lock detector of the clock recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "stages/cdr/TCDRLoop.h"
#include "stages/dfe/ReferenceDfe.h"

namespace ORV {
namespace {

const double kUI = 1e-10;

TCDRLoop makeLoop(int lock, int loclen, double delta, double alpha, double loctol)
{
    TCDRLoop loop;
    loop.Setup(lock, loclen, kUI);
    TCDRLoop::TUpdateSettings s;
    s.delta = delta;
    s.alpha = alpha;
    s.loctol = loctol;
    s.loclen = loclen;
    loop.SetUpdateSettings(s);
    return loop;
}

TEST(CdrLoop, PhaseDetectorCorrectionBySignPattern)
{
    struct Case {
        double s0, s1, s2;
        double steps;  // expected correction in units of DELTA ps
    };
    const std::vector<Case> cases = {
        {0.5, 0.7, 0.2, 0},     // no transition
        {-0.5, -0.1, -0.9, 0},  // no transition
        {0.5, 0.3, -0.4, +1},   // boundary still on the old side: late
        {0.5, -0.3, -0.4, -1},  // boundary already on the new side: early
        {-0.5, -0.3, 0.4, +1},
        {-0.5, 0.3, 0.4, -1},
        {0.5, 0.0, -0.4, -1},   // a zero boundary sample is not on the old side
        {0.0, 0.0, 0.0, 0},
        {0.0, 0.0, 0.3, +1},    // 0 -> + is a transition; boundary sign equals the old one
    };
    for (const Case& c : cases) {
        // ALPHA 0: the phase stays 0 and the period is the unit interval plus the correction.
        TCDRLoop loop = makeLoop(8, 10, 2.0, 0.0, 1.0);
        const TCDRLoop::TResult r = loop.Update(c.s0, c.s1, c.s2);
        EXPECT_DOUBLE_EQ(r.period, kUI + c.steps * 2e-12) << c.s0 << " " << c.s1 << " " << c.s2;
        EXPECT_EQ(loop.CorrectionHistory().back(), c.steps * 2e-12);
    }
}

TEST(CdrLoop, PhaseBuildsOnTheOldestOfLockEntries)
{
    // LOCK 4, ALPHA 0.5: the first four phases are h*ALPHA; the fifth builds on the first. The
    // period is the unit interval plus h plus the mean of the four phases held after the update.
    TCDRLoop loop = makeLoop(4, 10, 1.0, 0.5, 1.0);
    const double g = 1e-12;
    const std::vector<double> late = {0.5, 0.3, -0.4};  // +g
    const std::vector<double> early = {0.5, -0.3, -0.4};  // -g
    const std::vector<std::vector<double>> seq = {late, late, early, late, late};
    std::vector<double> periods;
    for (const auto& s : seq)
        periods.push_back(loop.Update(s[0], s[1], s[2]).period);
    // Phase history after each update (oldest first):
    //   [0, 0, 0, .5g] [0, 0, .5g, .5g] [0, .5g, .5g, -.5g] [.5g, .5g, -.5g, .5g] [.5g, -.5g, .5g, g]
    const std::vector<double> means = {0.125 * g, 0.25 * g, 0.125 * g, 0.25 * g, 0.375 * g};
    const std::vector<double> hs = {g, g, -g, g, g};
    for (std::size_t i = 0; i < seq.size(); ++i)
        EXPECT_NEAR(periods[i], means[i] + kUI + hs[i], 1e-24) << i;
    ASSERT_EQ(loop.PhaseHistory().size(), 4u);
    EXPECT_NEAR(loop.PhaseHistory().back(), g, 1e-24);
}

// LOCK 1, ALPHA 0, LOCTOL 1: the test passes for an update without transition (|0/g| < 1) and
// fails for one with a transition (|g/g| = 1 is not below 1).
TEST(CdrLoop, LockHysteresisOverTenTests)
{
    TCDRLoop loop = makeLoop(1, 10, 1.0, 0.0, 1.0);
    int lockedAt = 0;
    for (int u = 1; u <= 12 && !lockedAt; ++u)
        if (loop.Update(0.5, 0.5, 0.5).locked)
            lockedAt = u;
    EXPECT_EQ(lockedAt, 9);  // 9 of the last 10 tests passed
    int unlockedAt = 0;
    for (int u = 1; u <= 12 && !unlockedAt; ++u)
        if (!loop.Update(0.5, 0.3, -0.5).locked)
            unlockedAt = u;
    EXPECT_EQ(unlockedAt, 9);  // 1 of the last 10 passed: below 2
}

TEST(CdrLoop, SettingsThatNeverLock)
{
    struct Case {
        const char* what;
        int lock, loclen;
        double delta;
        bool setupOk;
    };
    const std::vector<Case> cases = {
        {"zero step", 8, 10, 0.0, true},
        {"no lock history", 8, 0, 1.0, true},
        {"lock 0", 0, 10, 1.0, false},
        {"negative lock", -3, 10, 1.0, false},
        {"negative lock length", 8, -1, 1.0, false},
    };
    for (const Case& c : cases) {
        TCDRLoop loop;
        EXPECT_EQ(loop.Setup(c.lock, c.loclen, kUI), c.setupOk) << c.what;
        TCDRLoop::TUpdateSettings s;
        s.delta = c.delta;
        s.loctol = 1.0;
        s.loclen = c.loclen;
        loop.SetUpdateSettings(s);
        TCDRLoop::TResult r{0, false};
        for (int u = 0; u < 50; ++u) {
            r = loop.Update(0.5, 0.5, 0.5);
            ASSERT_TRUE(std::isfinite(r.period)) << c.what;
        }
        EXPECT_FALSE(r.locked) << c.what;
        EXPECT_EQ(r.period, kUI) << c.what;
    }
}

// The frequency term integrates ALPHA / LOCK of each step and is held within 1/8 of the unit
// interval: with the step at its bound (1/8) the period stays within a quarter of the unit
// interval, reaches its ends under corrections all one way and leaves them at once when they
// turn; a history that repeats its oldest entry keeps its mean.
TEST(CdrLoop, PeriodStaysWithinAQuarterOfTheUnitInterval)
{
    const double step = TCDRLoop::MAX_STEP_UI * kUI;
    const std::vector<double> late = {0.5, 0.3, -0.4}, early = {0.5, -0.3, -0.4};
    for (int lock : {1, 8, 64}) {
        SCOPED_TRACE(lock);
        const double alpha = TCDRLoop::MAX_ALPHA_PER_LOCK * lock;
        TCDRLoop loop = makeLoop(lock, 8, step * 1e12, alpha, 2.0);
        // Each late correction adds alpha / lock x step to the mean: 1/8 of the unit interval
        // after 8 x 8 updates (64), then held there.
        double period = 0.0;
        for (int u = 1; u <= 200; ++u) {
            period = loop.Update(late[0], late[1], late[2]).period;
            const double mean = std::min(u * TCDRLoop::MAX_ALPHA_PER_LOCK * step,
                                         TCDRLoop::MAX_FREQUENCY_UI * kUI);
            ASSERT_NEAR(period, kUI + mean + step, 1e-24 * u) << u;
        }
        EXPECT_NEAR(period, 1.25 * kUI, 1e-24);
        // Turned: the step changes sign at once and the mean comes down as it went up.
        period = loop.Update(early[0], early[1], early[2]).period;
        EXPECT_NEAR(period, kUI + 0.125 * kUI - TCDRLoop::MAX_ALPHA_PER_LOCK * step - step, 1e-23);
        for (int u = 0; u < 400; ++u)
            period = loop.Update(early[0], early[1], early[2]).period;
        EXPECT_NEAR(period, 0.75 * kUI, 1e-24);
        // Corrections at random never leave the bounds.
        std::mt19937 random{unsigned(lock)};
        for (int u = 0; u < 100000; ++u) {
            const std::vector<double>& s = (random() % 3 == 0) ? early : late;
            period = loop.Update(s[0], s[1], s[2]).period;
            ASSERT_GE(period, 0.75 * kUI * (1 - 1e-15)) << u;
            ASSERT_LE(period, 1.25 * kUI * (1 + 1e-15)) << u;
        }
    }
}

TEST(CdrLoop, SecondSetupKeepsHistoryAndLock)
{
    TCDRLoop loop = makeLoop(2, 10, 1.0, 1.0, 1.0);
    for (int u = 0; u < 12; ++u)
        loop.Update(0.5, 0.5, 0.5);
    ASSERT_TRUE(loop.Locked());
    loop.Update(0.5, 0.3, -0.5);  // phase +g
    ASSERT_TRUE(loop.Setup(2, 10, kUI));
    EXPECT_TRUE(loop.Locked());
    ASSERT_EQ(loop.PhaseHistory().size(), 2u);
    EXPECT_NEAR(loop.PhaseHistory().front(), 1e-12, 1e-24);  // the newest phase shifted down
    EXPECT_EQ(loop.PhaseHistory().back(), 0.0);
    EXPECT_EQ(loop.LockHistory().size(), 10u);
}

// Corrections alternating late and early keep their mean at 0, so the phase variance alone
// decides the lock test, and the two interleaved sets of phases drifting apart carry it from
// well below LOCTOL to beyond it: each test agrees with the direct form's summed variance on
// the way, on either side of the crossing and at it.
TEST(CdrLoop, PhaseVarianceDecidesAsTheSummedFormAcrossLoctol)
{
    struct TCase {
        int lock;
        double delta, alpha, loctol;
    };
    const TCase cases[] = {
        {8, 0.5, 0.01, 1e-13}, {8, 0.5, 0.01, 3e-12}, {64, 0.5, 1.0, 2e-11},
        {64, 1e-3, 0.01, 1e-16}, {16, 12.5, 0.125, 1e-9}, {2, 12.5, 0.125, 1e-10},
    };
    for (const TCase& c : cases) {
        TCDRLoop loop = makeLoop(c.lock, 1, c.delta, c.alpha, c.loctol);
        reference::TCdrLoop direct;
        direct.Setup(c.lock, 1, kUI);
        direct.SetUpdateSettings(loop.UpdateSettings());
        int passes = 0, fails = 0;
        for (int i = 0; i < 20000; ++i) {
            // (+, +, -) is late, (+, -, -) early.
            const double s1 = i % 2 ? -0.5 : 0.5;
            const bool locked = loop.Update(0.5, s1, -0.5).locked;
            ASSERT_EQ(locked, direct.Update(0.5, s1, -0.5).locked)
                << "LOCK " << c.lock << " LOCTOL " << c.loctol << " update " << i;
            ++(locked ? passes : fails);
        }
        EXPECT_GT(passes, 0) << "LOCTOL " << c.loctol;
        EXPECT_GT(fails, 0) << "LOCTOL " << c.loctol;
    }
}

}  // namespace
}  // namespace ORV
