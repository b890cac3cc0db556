// The device "ibis" on call records of its own, as the simulator would make them: pin current in
// DC, thresholds, enable and high impedance, commits once per accepted point, reversal, driver
// schedule and submodels, and the teardown of an instance.

#include <gtest/gtest.h>

#include "IbisCallRecord.h"
#include "IbisFixtures.h"
#include "cmlib/core/cmDevice.h"
#include "cmlib/devices/ibis/ibisBuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace ORV;

namespace {

using ibisfix::TInstance;
using ibisfix::ibisFunction;

class TDevice : public ::testing::Test {
protected:
    ibisfix::TWorkDir dir;
    void SetUp() override
    {
        ASSERT_NE(ibisFunction(), nullptr);
        cmClearFatal();
        cmSetReportQuiet(true);
        dir.Write("lin50.ibs", ibisfix::Linear());
    }
    void TearDown() override
    {
        cmClearFatal();
        cmSetReportQuiet(false);
    }
};

} // namespace

TEST_F(TDevice, DcPinCurrentFollowsTheTables)
{
    struct Case {
        const char* name;
        double inp, enb, v;
        double current, conductance;
    };
    // Linear 50 ohm: high I = -(3.3 - V)/50, low I = V/50, disabled or negative input: none.
    const Case cases[] = {
        {"high", 1.0, 1.0, 1.0, -(3.3 - 1.0) / 50, 0.02},
        {"low", 0.0, 1.0, 1.0, 1.0 / 50, 0.02},
        {"high at 0.6 V (time 0 threshold 0.5)", 0.6, 1.0, 2.0, -(3.3 - 2.0) / 50, 0.02},
        {"disabled", 1.0, 0.0, 1.0, 0.0, 0.0},
        {"negative input: high impedance", -1.0, 1.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        for (bool ports : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ports ? "" : ", branches on the pin"));
            std::unique_ptr<TInstance> a =
                ports ? std::make_unique<TInstance>("lin50.ibs", "LIN50")
                      : std::make_unique<TInstance>("lin50.ibs", "LIN50", "typ",
                                                    std::initializer_list<int>{IBIS_PU, IBIS_PD, IBIS_PC, IBIS_GC});
            a->Init();
            for (int it = 0; it < 3; ++it)
                a->Load(MIF_DC, it < 2, 0.0, 0.0, 0.0, c.inp, c.v, c.enb);
            ASSERT_FALSE(cmFatalPending()) << cmFatalText();
            EXPECT_NEAR(a->PinCurrent(), c.current, 1e-15);
            EXPECT_NEAR(a->PinConductance(), c.conductance, 1e-15);
            EXPECT_EQ(a->Output(IBIS_VPU), 3.3);
            EXPECT_EQ(a->Output(IBIS_VPD), 0.0);
        }
    }
}

TEST_F(TDevice, PowerOffTakesTheRailsOutsideAndCountsEachCurrentOnce)
{
    // A pull-up with an offset: its equivalent current is not zero.
    dir.Write("off.ibs", ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n"
                                             "[Voltage Range] 3.3 NA NA\n"
                                             "[Pullup]\n-3.3 56m NA NA\n6.6 -142m NA NA\n"
                                             "[Pulldown]\n-3.3 -66m NA NA\n6.6 132m NA NA\n"
                                             "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"));
    for (const char* power : {"on", "off", "OFF"}) {
        SCOPED_TRACE(power);
        TInstance a("off.ibs", "M");
        a.SetPower(power);
        a.SetInput(IBIS_VPU, 2.5);  // the outside rail when power is off
        a.Init();
        for (int it = 0; it < 2; ++it)
            a.Load(MIF_DC, it == 0, 0.0, 0.0, 0.0, 1.0, 1.0);
        const bool on = std::string(power) == "on";
        const double vpu = on ? 3.3 : 2.5;
        // I(x) = -x/50 - 10 mA at x = Vpu - V.
        EXPECT_NEAR(a.PinCurrent(), -(vpu - 1.0) / 50 - 0.01, 1e-12);
        EXPECT_NEAR(a.PinConductance(), 0.02, 1e-12);
        EXPECT_EQ(a.Output(IBIS_VPU), vpu);
    }
}

TEST_F(TDevice, ThresholdsHaveHysteresisAfterTimeZero)
{
    TInstance a("lin50.ibs", "LIN50");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 0.0, 1.0);
    a.SetLast(0.0, 1.0, 1.0);
    // Input levels held for two long points each: it must pass 0.8 to go high, 0.2 to go low.
    const double levels[] = {0.6, 0.79, 0.81, 0.5, 0.21, 0.19, 0.5};
    const bool high[] = {false, false, true, true, true, false, false};
    double t1 = 0.0, t2 = 0.0, t = 0.0;
    for (size_t i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
        for (int k = 0; k < 2; ++k) {
            t += 10e-9;
            a.Step(t, t1, t2, levels[i], 1.0);
            t2 = t1;
            t1 = t;
        }
        EXPECT_EQ(a.Buffer()->inputHigh, high[i] ? 1 : 0) << i;
        EXPECT_NEAR(a.PinCurrent(), high[i] ? -(3.3 - 1.0) / 50 : 1.0 / 50, 1e-12) << i;
    }
}

TEST_F(TDevice, CommitsOncePerAcceptedPoint)
{
    TInstance a("lin50.ibs", "LIN50");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 0.0, 0.0);
    const double h = 10e-12;
    double t1 = 0.0, t2 = 0.0;
    auto step = [&](double t, double inp, double out) {
        a.Step(t, t1, t2, inp, out);
        t2 = t1;
        t1 = t;
    };
    for (int i = 1; i <= 5; ++i)
        step(i * h, 0.0, 0.0);
    step(6 * h, 0.9, 0.0);  // the input crosses 0.8 between 50 and 60 ps
    step(7 * h, 1.0, 0.1);  // its first call commits the rising start
    ibisBuffer* b = a.Buffer();
    ASSERT_EQ(b->state, IBIS_RISING);
    const double start = b->start;
    EXPECT_NEAR(start, 5 * h + (0.8 / 0.9) * h, 1e-18);
    // The first attempt at 8h commits at 7h; it is rejected and retried at 7.5h and 7.25h, whose
    // first calls see the values the rejected attempts left.
    a.Load(MIF_TRAN, true, 8 * h, 7 * h, 6 * h, 1.0, 0.1);
    const double old = b->oldVolt[IBIS_OUT];
    const int state = b->state;
    EXPECT_EQ(old, 0.1);
    a.Load(MIF_TRAN, true, 7.5 * h, 7 * h, 6 * h, 0.0, 3.0);
    EXPECT_EQ(b->state, state);
    EXPECT_EQ(b->start, start);
    EXPECT_EQ(b->oldVolt[IBIS_OUT], old);
    a.Load(MIF_TRAN, true, 7.25 * h, 7 * h, 6 * h, 0.1, 2.0);
    EXPECT_EQ(b->state, state);
    EXPECT_EQ(b->start, start);
    EXPECT_EQ(b->oldVolt[IBIS_OUT], old);
}

TEST_F(TDevice, ReversalKeepsThePinCurrentContinuous)
{
    TInstance a("lin50.ibs", "LIN50");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 0.0, 0.5);
    a.SetLast(0.0, 0.5, 1.0);
    const double h = 5e-12, v = 0.5;  // pin held: the current shows only the coefficients
    double t1 = 0.0, t2 = 0.0, before = a.PinCurrent();
    bool rose = false;
    for (double t = h; t < 0.45e-9; t += h) {
        const double inp = t >= 0.05e-9 && t < 0.3e-9 ? 1.0 : 0.0;
        a.Step(t, t1, t2, inp, v);
        const double now = a.PinCurrent();
        EXPECT_NEAR(now, before, 1.5e-3) << t;  // a 5 ps share of a 66 mA swing in 0.83 ns
        rose = rose || a.Buffer()->trialState == IBIS_RISING;
        before = now;
        t2 = t1;
        t1 = t;
    }
    EXPECT_TRUE(rose);
    EXPECT_EQ(a.Buffer()->trialState, IBIS_FALLING);
}

TEST_F(TDevice, DriverScheduleAndNonDrivingSubmodel)
{
    dir.Write("sched.ibs",
              ibisfix::WithModels("[Model] MAIN\nModel_type I/O\nEnable Active-High\nC_comp 1p NA NA\n"
                                  "[Voltage Range] 3.3 NA NA\n"
                                  "[Driver Schedule]\nSTAGE 1n NA NA NA\n"
                                  "[Add Submodel]\nHOLD Non-Driving\n"
                                  "[Model] STAGE\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                                  ibisfix::LinearTables() +
                                  "[Ramp]\ndV/dt_r 0.99/0.5n NA NA\ndV/dt_f 0.99/0.5n NA NA\n"
                                  "[Submodel] HOLD\nSubmodel_type Bus_hold\n"
                                  "[Pullup]\n-3.3 3.3m NA NA\n3.3 -3.3m NA NA\n"
                                  "[Pulldown]\n-3.3 -3.3m NA NA\n3.3 3.3m NA NA\n"
                                  "[Ramp]\ndV/dt_r 1/0.1n NA NA\ndV/dt_f 1/0.1n NA NA\n"));
    TInstance a("sched.ibs", "MAIN");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0);
    a.SetLast(0.0, 1.0, 1.0);
    ASSERT_FALSE(cmFatalPending()) << cmFatalText();
    ibisBuffer* b = a.Buffer();
    ibisBuffer* stage = b->scheduled->buffer;
    ibisBuffer* hold = b->submodels->buffer;
    const double h = 20e-12;
    double t1 = 0.0, t2 = 0.0, stageStart = NOT_GIVEN;
    for (double t = h; t < 3e-9; t += h) {
        a.Step(t, t1, t2, t >= 0.5e-9 ? 1.0 : 0.0, 1.0, 1.0);
        if (cmNotGiven(stageStart) && stage->state == IBIS_RISING)
            stageStart = stage->start;
        // Enabled: the Non-Driving hold contributes nothing.
        EXPECT_EQ(hold->I_sum, 0.0) << t;
        t2 = t1;
        t1 = t;
    }
    ASSERT_FALSE(cmNotGiven(b->start));
    // The stage starts at the first commit at least 1 ns after the main buffer's start.
    ASSERT_FALSE(cmNotGiven(stageStart));
    EXPECT_GE(stageStart, b->start + 1e-9 - 1e-14);
    EXPECT_LT(stageStart, b->start + 1e-9 + 2 * h);
    // Disabled: the hold acts on the pin.
    for (double t = 3e-9; t < 4e-9; t += h) {
        a.Step(t, t1, t2, 1.0, 1.0, 0.0);
        t2 = t1;
        t1 = t;
    }
    EXPECT_EQ(b->enabled, 0);
    EXPECT_EQ(b->trialEnabled, 0);
    EXPECT_NE(hold->I_sum, 0.0);
}

TEST_F(TDevice, TeardownFreesTheDeletedInstancesOwnTables)
{
    TInstance a("lin50.ibs", "LIN50"), b("lin50.ibs", "LIN50");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 1.0, 1.0);
    b.Init();
    b.Load(MIF_DC, true, 0.0, 0.0, 0.0, 1.0, 1.0);  // b is now the current instance
    ASSERT_NE(a.Buffer()->pullup, nullptr);
    ASSERT_NE(b.Buffer()->pullup, nullptr);
    a.Destroy();
    EXPECT_EQ(a.Buffer()->pullup, nullptr);
    EXPECT_EQ(a.Buffer()->riseKu, nullptr);
    ASSERT_NE(b.Buffer()->pullup, nullptr);  // the instance in use keeps its tables
    b.Load(MIF_DC, false, 0.0, 0.0, 0.0, 1.0, 1.0);
    EXPECT_NEAR(b.PinCurrent(), -(3.3 - 1.0) / 50, 1e-15);
    // The device's own deletion entry is the simulator's standard one.
    SPICEdev** table = cmDeviceTable();
    for (int i = 0; i < cmDeviceCount(); ++i)
        if (std::strcmp(table[i]->DEVpublic.name, "ibis") == 0) {
            EXPECT_EQ(std::string(table[i]->DEVpublic.description), "Ibis interface");
            EXPECT_EQ(table[i]->DEVpublic.num_conn, 12);
        }
}

TEST_F(TDevice, TerminatorOnlyDrivesItsReferences)
{
    dir.Write("term.ibs", ibisfix::WithModels("[Model] T\nModel_type Terminator\nC_comp 1p NA NA\n"
                                              "[Voltage Range] 1.8 NA NA\n[GND Clamp]\n-1 -1 NA NA\n1 1 NA NA\n"));
    TInstance a("term.ibs", "T");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 1.0, 0.5);
    ASSERT_FALSE(cmFatalPending()) << cmFatalText();
    EXPECT_EQ(a.Output(IBIS_VPU), 1.8);
    EXPECT_EQ(a.PinCurrent(), 0.0);
}

TEST_F(TDevice, LongNamesAreRefused)
{
    struct Case {
        std::string file, model;
        const char* report;
    };
    const Case cases[] = {{"lin50.ibs", std::string(255, 'M'), "[F3002] model name MMM"},
                          {std::string(255, 'f'), "LIN50", "[F3003] file name fff"}};
    for (const Case& c : cases) {
        cmClearFatal();
        TInstance a(c.file, c.model);
        a.Init();
        EXPECT_EQ(a.Buffer(), nullptr);
        EXPECT_NE(std::string(cmFatalText()).find(c.report), std::string::npos) << cmFatalText();
    }
}

// A pin current that overflows (the steepest tables allowed, a pin far off in a failing iteration)
// stops the run naming the model, where the simulator would only stop with "Timestep too small".
TEST_F(TDevice, APinCurrentThatIsNotFiniteStopsTheRunNamingTheModel)
{
    dir.Write("steep.ibs", ibisfix::WithModels("[Model] S\nModel_type Output\nC_comp 1p NA NA\n"
                                               "[Voltage Range] 3.3 NA NA\n[Pullup]\n0 0 NA NA\n1m -1M NA NA\n"
                                               "[Pulldown]\n0 0 NA NA\n1m 1M NA NA\n"
                                               "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"));
    struct Case {
        double v;
        const char* report;  // null: none
    };
    const Case cases[] = {{3.3, nullptr}, {-1e3, nullptr}, {1e300, "[F0000] model S: its pin current is not finite at 0 s "
                                                                   "(pin at 1e+300 V)."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        cmClearFatal();
        TInstance a("steep.ibs", "S");
        a.Init();
        a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 1.0, c.v);
        a.Load(MIF_DC, false, 0.0, 0.0, 0.0, 1.0, c.v);
        if (!c.report) {
            EXPECT_FALSE(cmFatalPending()) << cmFatalText();
            EXPECT_TRUE(std::isfinite(a.PinCurrent()));
        } else {
            EXPECT_NE(std::string(cmFatalText()).find(c.report), std::string::npos) << cmFatalText();
        }
    }
}
