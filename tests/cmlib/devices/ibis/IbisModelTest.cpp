// Model build of the IBIS buffer: corner strings, reference voltages, tables, the synthetic ramp
// and measured waveforms, coefficient grids and their compression, buffer trees.

#include <gtest/gtest.h>

#include "IbisFixtures.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/ibis/ibisBuffer.h"
#include "cmlib/ibis/kit/TIbsChecker.h"

#include <dirent.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ORV;

namespace {

class TBuild : public ::testing::Test {
protected:
    // Changes the process's working directory when the fixture is constructed, so the relative
    // name t.ibs given to the device means the file that Build has just written. It is destroyed
    // after TearDown, so the buffers are freed while that directory is still current.
    ibisfix::TWorkDir dir;
    // Roots of the buffer trees that TearDown must free. Scheduled stages and submodels are
    // reached through their root and are not entered here. A test that frees a root itself has to
    // clear this list, or TearDown would free the tree a second time.
    std::vector<ibisBuffer*> built;
    void SetUp() override
    {
        // The build works on this shared context, which Build fetches again with cmGetContext, so
        // a test without it cannot go on.
        ASSERT_NE(cmEnsureContext(), nullptr);
        // A fatal report stays until it is cleared. One left by another test would otherwise be
        // taken for a result of this one.
        cmClearFatal();
        cmSetReportQuiet(true);
    }
    void TearDown() override
    {
        for (ibisBuffer* b : built)
            ibisFreeBuffers(b);
        cmClearFatal();
        cmSetReportQuiet(false);
    }
    // The buffer of model in a file of that text, built at the corner; null when the build failed.
    ibisBuffer* Build(const std::string& text, const char* model, const char* corner = "typ",
                      int rise = 2, int fall = 2)
    {
        // Each call overwrites the same t.ibs. Buffers of earlier calls keep what they were built
        // with, so a test may build two texts in turn and compare the results.
        dir.Write("t.ibs", text);
        // The argument "on" makes the buffer use the reference voltages of the file instead of
        // ones supplied from outside. rise and fall are the requested waveform usage: 0 for the
        // ramp, 1 for the first waveform, 2 for up to two.
        ibisBuffer* b = ibisCreateBuffer("t.ibs", model, corner, "on", rise, fall);
        if (!b)
            return nullptr;
        built.push_back(b);  // a failed build may leave tables too
        return ibisBuildModel(cmGetContext(), b) == 0 ? b : nullptr;
    }
};

// The 50 ohm pull-up on 3.3 V drives 50 ohm to ground, so the pin swings 3.3 * 50 / 100 = 1.65 V.
// At the [Ramp] slope of 0.99 V in 0.5 ns, nine tenths of that swing take 0.75 ns. Tests multiply
// by 10/9 to get the whole transition, 0.833 ns.
const double kRampT = 0.5e-9 / 0.99 * 0.9 * 1.65;  // the linear part of the synthetic ramp

} // namespace

// The expected steps are a hundredth of the duration, held between 5 ps and 20 ps. 0.4 ns would
// give 4 ps and gets 5 ps, 1.23 ns gives 12.3 ps, and 5 ns would give 50 ps and gets 20 ps. The
// points include both ends, and a remainder adds one: 7.01 ns / 20 ps = 350.5, so 351 steps and
// 352 points.
TEST(IbisCoefficientGrid, StepAndPointCount)
{
    struct Case {
        double duration, dt;
        int points;
    };
    const Case cases[] = {
        {0.4e-9, 5e-12, 81},   {5e-9, 2e-11, 251},     {1e-9, 1e-11, 101},
        {1.23e-9, 1.23e-11, 101}, {7.01e-9, 2e-11, 352}, {0.1e-9, 5e-12, 21},
    };
    for (const Case& c : cases) {
        double dt = 0.0;
        EXPECT_EQ(ibisCoefficientGrid(c.duration, &dt), c.points) << c.duration;
        // The steps are some 1e-11 s, so a customary tolerance such as 1e-12 would accept nearly
        // any of them.
        EXPECT_NEAR(dt, c.dt, 1e-24) << c.duration;
    }
}

// A point between two others is dropped when the slope hardly changes there; the first and last
// points are kept in each case. The limit lies at 0.5 %: slopes 1 and 1.004 merge into one
// segment, while slopes 1 and 1.006 keep the point at t = 1. The peak case has slopes +1 and -1,
// so a comparison of magnitudes alone would lose its top.
TEST(IbisCoefficientGrid, CompressionKeepsBendsAndPeaks)
{
    struct Case {
        const char* name;
        std::vector<double> k;
        std::vector<double> kept;  // times kept (t = index)
    };
    const Case cases[] = {
        {"straight line", {0, 1, 2, 3, 4, 5}, {0, 5}},
        {"one bend", {0, 1, 2, 2.5, 3, 3.5}, {0, 2, 5}},
        {"peak of equal slopes", {0, 1, 2, 1, 0}, {0, 2, 4}},
        {"change within 0.5 %", {0, 1, 2.004, 3.008}, {0, 3}},
        {"change above 0.5 %", {0, 1, 2.006, 3.012}, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<double> t(c.k.size());
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = double(i);
        // The output arrays have the size of the input, enough for the case that no point is
        // dropped. The returned count tells how many entries are filled, and the rest must not be
        // read.
        std::vector<double> tOut(t.size()), kOut(t.size());
        const int n = ibisCompressCoefficients(t.data(), c.k.data(), int(t.size()), tOut.data(), kOut.data());
        // Just the kept times are compared; they show which points survived.
        EXPECT_EQ(std::vector<double>(tOut.begin(), tOut.begin() + n), c.kept) << c.name;
    }
}

// Names are matched in any case, and a name that is not known, such as "abc", gets the string of
// "slow" instead of an error.
TEST(IbisCornerString, NamesSelectTheirStrings)
{
    struct Case {
        const char* name;
        const char* corner;
    };
    const Case cases[] = {
        {"typ", "TTTTTTTTTTTTTTTTTTTT"}, {"TYP", "TTTTTTTTTTTTTTTTTTTT"},
        {"Min", "MMMMMMMMMMMMMMMMMMMM"}, {"Max", "XXXXXXXXXXXXXXXXXXXX"},
        {"fast", "FMXXXMXMXXXMXXXXXXXX"}, {"slow", "SXMMMXMXMMMXMMMMMMMM"},
        {"abc", "SXMMMXMXMMMXMMMMMMMM"},  {"", "SXMMMXMXMMMXMMMMMMMM"},
    };
    for (const Case& c : cases) {
        // One place more than the corner's letters, for the terminating zero that the comparison
        // as a C string needs.
        char out[IBIS_CORNER_ROOM + 1];
        ibisCornerString(c.name, out);
        EXPECT_STREQ(out, c.corner) << c.name;
    }
}

TEST_F(TBuild, LinearBufferRampCoefficients)
{
    // The text defines LIN50, and the request in lower case must find it as well.
    ibisBuffer* b = Build(ibisfix::Linear(), "lin50");
    ASSERT_NE(b, nullptr) << cmFatalText();
    EXPECT_EQ(b->modelType, IBIS_OUTPUT);
    EXPECT_DOUBLE_EQ(b->Vpu, 3.3);
    EXPECT_DOUBLE_EQ(b->Vpd, 0.0);
    EXPECT_DOUBLE_EQ(b->Vpc, 3.3);
    EXPECT_DOUBLE_EQ(b->Vgc, 0.0);
    // LIN50 states no Vinl or Vinh, so these two are the defaults of the build. The receiver
    // further down states the same values itself.
    EXPECT_EQ(b->Vinl, 0.8);
    EXPECT_EQ(b->Vinh, 2.0);
    EXPECT_EQ(b->riseUsage, 0);  // no waveforms: the synthetic ramp
    EXPECT_NEAR(b->riseDuration, kRampT * 10.0 / 9.0, 1e-18);
    EXPECT_NEAR(b->fallDuration, kRampT * 10.0 / 9.0, 1e-18);
    // The lookups below read these tables, so a missing one has to end the test here.
    ASSERT_TRUE(b->riseKu && b->riseKd && b->fallKu && b->fallKd);
    // Serves the falling tables too: both ramps have the same slope, so both transitions last
    // equally long.
    const double D = b->riseDuration;
    EXPECT_NEAR(interpTableValue(b->riseKu, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(interpTableValue(b->riseKd, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(interpTableValue(b->riseKu, D), 1.0, 1e-12);
    EXPECT_NEAR(interpTableValue(b->fallKd, D), 1.0, 1e-12);
    // With the ramp's own load the modelled pin current balances the load at every point.
    for (double f : {0.2, 0.4, 0.5, 0.7}) {
        // Leaving out the C_comp current, the balance at pin voltage V is ku * (3.3 - V) - kd * V
        // = V, each side divided by 50 ohm. With ku + kd = 1 this becomes V = 1.65 * ku, so the
        // pin stands at 0.825 V when both coefficients are 0.5.
        const double ku = interpTableValue(b->riseKu, f * D), kd = interpTableValue(b->riseKd, f * D);
        EXPECT_NEAR(ku + kd, 1.0, 1e-9) << f;
    }
    ibisBuffer* r = Build(ibisfix::Linear(), "RCV");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Vinl, 0.8);
    EXPECT_EQ(r->Vinh, 2.0);
    // An Input model drives nothing, so it has neither pull tables nor switching coefficients.
    EXPECT_EQ(r->pullup, nullptr);
    EXPECT_EQ(r->riseKu, nullptr);
}

// The load decides the swing, and the swing at a fixed slope decides the duration. 100 ohm gives
// 3.3 * 100 / 150 = 2.2 V and 1.11 ns, 25 ohm gives 3.3 * 25 / 75 = 1.1 V and 0.56 ns. Without an
// R_load entry 50 ohm is taken.
TEST_F(TBuild, RampUsesTheFilesLoad)
{
    struct Case {
        const char* load;
        double swing;  // of the pin into the load from ground
    };
    const Case cases[] = {{"R_load = 50", 1.65}, {"", 1.65}, {"R_load = 100", 2.2}, {"R_load = 25", 1.1}};
    for (const Case& c : cases) {
        ibisBuffer* b = Build(ibisfix::Linear(c.load), "LIN50");
        ASSERT_NE(b, nullptr) << c.load;
        const double T = 0.5e-9 / 0.99 * 0.9 * c.swing;
        EXPECT_NEAR(b->riseDuration, T * 10.0 / 9.0, 1e-18) << c.load;
    }
}

TEST_F(TBuild, CornersChooseColumnsAndTablesAreAscending)
{
    // The pull-up rows are written from high to low voltage and the middle one has NA in its min
    // column, so the corners differ in row count as well as in values.
    const std::string model = ibisfix::WithModels(
        "[Model] M\nModel_type I/O\nC_comp 1p 2p 3p\n[Voltage Range] 3.3 3.0 3.6\n"
        "[Pullup]\n6.6 -132m -100m -150m\n0 0 NA 0\n-3.3 66m 50m 70m\n"
        "[Pulldown]\n-3.3 -66m NA NA\n3.3 66m NA NA\n"
        "[Ramp]\ndV/dt_r 1/1n 0.5/1n 2/1n\ndV/dt_f 1/1n NA NA\n");
    struct Case {
        const char* corner;
        double vpu, cComp;
        int pullupRows;
    };
    // "fast" and "slow" mix columns. "fast" takes the max voltage and pull-up table but the min
    // C_comp, 2p, since a small capacitance switches faster; "slow" does the reverse. Corners that
    // read the min pull-up column lose the NA row and keep two.
    const Case cases[] = {{"typ", 3.3, 1e-12, 3}, {"min", 3.0, 2e-12, 2}, {"max", 3.6, 3e-12, 3},
                          {"fast", 3.6, 2e-12, 3}, {"slow", 3.0, 3e-12, 2}};
    for (const Case& c : cases) {
        ibisBuffer* b = Build(model, "M", c.corner);
        ASSERT_NE(b, nullptr) << c.corner;
        EXPECT_EQ(b->Vpu, c.vpu) << c.corner;
        EXPECT_EQ(*b->view->C_comp, c.cComp) << c.corner;
        ASSERT_NE(b->pullup, nullptr);
        EXPECT_EQ(b->pullup->count, c.pullupRows) << c.corner;
        EXPECT_EQ(b->pullup->x[0], -3.3) << c.corner;  // reversed to ascending voltage
        EXPECT_EQ(b->pullup->x[b->pullup->count - 1], 6.6) << c.corner;
    }
}

// Vpu is the [Pullup Reference], or else the [Voltage Range]; Vpd is the [Pulldown Reference], or
// else 0 V. A clamp without its own reference follows its pull side and not the range: with a
// range of 3.3 and a pull-up reference of 2.5, Vpc is 2.5.
TEST_F(TBuild, ReferenceVoltagesFallBack)
{
    struct Case {
        const char* name;
        std::string keywords;
        double vpu, vpd, vpc, vgc;
    };
    const Case cases[] = {
        {"range only", "[Voltage Range] 3.3 NA NA\n", 3.3, 0.0, 3.3, 0.0},
        {"pull-up reference", "[Voltage Range] 3.3 NA NA\n[Pullup Reference] 2.5 NA NA\n", 2.5, 0.0, 2.5, 0.0},
        {"pull-down reference", "[Voltage Range] 3.3 NA NA\n[Pulldown Reference] 0.2 NA NA\n", 3.3, 0.2, 3.3, 0.2},
        {"clamp references",
         "[Voltage Range] 3.3 NA NA\n[Pulldown Reference] 0.2 NA NA\n[POWER Clamp Reference] 3.5 NA NA\n"
         "[GND Clamp Reference] -0.1 NA NA\n",
         3.3, 0.2, 3.5, -0.1},
    };
    for (const Case& c : cases) {
        ibisBuffer* b = Build(ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n" + c.keywords +
                                                  ibisfix::LinearTables() +
                                                  "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"),
                              "M");
        ASSERT_NE(b, nullptr) << c.name << cmFatalText();
        EXPECT_EQ(b->Vpu, c.vpu) << c.name;
        EXPECT_EQ(b->Vpd, c.vpd) << c.name;
        EXPECT_EQ(b->Vpc, c.vpc) << c.name;
        EXPECT_EQ(b->Vgc, c.vgc) << c.name;
    }
    // Without either voltage the build stops with a report instead of using a missing value.
    EXPECT_EQ(Build(ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n" +
                                        ibisfix::LinearTables() + "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"),
                    "M"),
              nullptr);
    // Looks for a part of the message, so the words around it may change without breaking the
    // test.
    EXPECT_NE(std::string(cmFatalText()).find("neither [Voltage Range] nor [Pullup Reference]"),
              std::string::npos);
}

// In an ECL output both tables refer to the same rail, so the build adds them into the pull-up and
// leaves no pull-down. The merged table spans both ranges: -1 to 2 and 0 to 3 give -1 to 3.
TEST_F(TBuild, EclPullTablesMergeIntoOne)
{
    ibisBuffer* b = Build(ibisfix::WithModels("[Model] E\nModel_type Output_ECL\nC_comp 1p NA NA\n"
                                              "[Voltage Range] 0 NA NA\n"
                                              "[Pullup]\n-1 1m NA NA\n2 -2m NA NA\n"
                                              "[Pulldown]\n0 0 NA NA\n3 6m NA NA\n"
                                              "[Ramp]\ndV/dt_r 0.5/1n NA NA\ndV/dt_f 0.5/1n NA NA\n"),
                          "E");
    ASSERT_NE(b, nullptr) << cmFatalText();
    EXPECT_TRUE(b->ecl);
    EXPECT_EQ(b->Vpd, b->Vpu);
    EXPECT_EQ(b->pulldown, nullptr);
    ASSERT_NE(b->pullup, nullptr);
    EXPECT_EQ(b->pullup->count, 101);
    EXPECT_DOUBLE_EQ(b->pullup->x[0], -1.0);
    EXPECT_DOUBLE_EQ(b->pullup->x[100], 3.0);
    // The sum of both lines: pull-up -x mA, pull-down 2x mA.
    EXPECT_NEAR(interpTableValue(b->pullup, 1.0), 1e-3, 1e-15);
    // At 2 V the pull-up gives -2 mA and the pull-down 4 mA, together 2 mA.
    EXPECT_NEAR(interpTableValue(b->pullup, 2.0), 2e-3, 1e-15);
    // -1 V lies below the first pull-down row, so that line is extended: 1 mA from the pull-up and
    // -2 mA from the pull-down make -1 mA.
    EXPECT_NEAR(interpTableValue(b->pullup, -1.0), -1e-3, 1e-15);
}

TEST_F(TBuild, WaveformsAndTheirUsage)
{
    // Makes a waveform that rests at v0 until 0.2 ns, goes straight to v1 by 0.7 ns and rests
    // there until 2 ns. The fixture is 50 ohm to the given voltage.
    auto wave = [](const char* kind, double v0, double v1, double fixture) {
        std::string w = std::string("[") + kind + "]\nR_fixture = 50\nV_fixture = " + std::to_string(fixture) + "\n";
        w += "0 " + std::to_string(v0) + " NA NA\n";
        w += "0.2n " + std::to_string(v0) + " NA NA\n";
        w += "0.7n " + std::to_string(v1) + " NA NA\n";
        w += "2n " + std::to_string(v1) + " NA NA\n";
        return w;
    };
    // The [Ramp] differs from the waveforms in length, 0.833 ns against 0.7 ns, so the resulting
    // duration shows which of them was used.
    const std::string body = "[Model] W\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                             ibisfix::LinearTables() + "[Ramp]\ndV/dt_r 0.99/0.5n NA NA\ndV/dt_f 0.99/0.5n NA NA\n";
    // Two loads give two equations for Ku and Kd. At the end the pin is at 1.65 V with the ground
    // load, so Ku - Kd = 1, and at 3.3 V with the other, so Kd = 0; hence Ku = 1.
    const std::string two = body + wave("Rising Waveform", 0, 1.65, 0) + wave("Rising Waveform", 1.65, 3.3, 3.3) +
                            wave("Falling Waveform", 1.65, 0, 0);
    // The second waveform repeats the load and voltages of the first, so its equation adds nothing
    // and the two coefficients cannot be solved from the pair.
    const std::string same = body + wave("Rising Waveform", 0, 1.65, 0) + wave("Rising Waveform", 0, 1.65, 0) +
                             wave("Falling Waveform", 1.65, 0, 0);
    struct Case {
        const char* name;
        std::string text;
        // What is asked for; riseUsage below is what the build really used, which is less when the
        // file has fewer usable waveforms. The single falling waveform shows this too: 2 is asked
        // for and 1 used.
        int rampRise;
        int riseUsage, fallUsage;
        double riseDuration;
    };
    const Case cases[] = {
        {"two waveforms", two, 2, 2, 1, 0.7e-9},
        {"identical loads fall back to one", same, 2, 1, 1, 0.7e-9},
        {"first waveform only", two, 1, 1, 1, 0.7e-9},
        {"ramp although waveforms exist", two, 0, 0, 1, kRampT * 10.0 / 9.0},
    };
    for (const Case& c : cases) {
        ibisBuffer* b = Build(ibisfix::WithModels(c.text), "W", "typ", c.rampRise, 2);
        ASSERT_NE(b, nullptr) << c.name << cmFatalText();
        EXPECT_EQ(b->riseUsage, c.riseUsage) << c.name;
        EXPECT_EQ(b->fallUsage, c.fallUsage) << c.name;
        // The resting part after 0.7 ns is cut off, while the first 0.2 ns of rest still count, so
        // a waveform of 2 ns gives 0.7 ns.
        EXPECT_NEAR(b->riseDuration, c.riseDuration, 1e-18) << c.name;
        // Two waveforms give the coefficients that meet both loads: at the end Ku = 1, Kd = 0.
        EXPECT_NEAR(interpTableValue(b->riseKu, b->riseDuration), 1.0, 1e-12) << c.name;
        EXPECT_NEAR(interpTableValue(b->riseKd, b->riseDuration), 0.0, 1e-12) << c.name;
    }
    // Flat waveforms still give a usable (instant) transition.
    ibisBuffer* flat = Build(ibisfix::WithModels(body + wave("Rising Waveform", 1, 1, 0)), "W", "typ", 1, 0);
    ASSERT_NE(flat, nullptr) << cmFatalText();
    // The duration must stay above zero although the pin never moves, and at most 1 ps keeps the
    // transition practically instant.
    EXPECT_GT(flat->riseDuration, 0.0);
    EXPECT_LE(flat->riseDuration, 1e-12);
}

TEST_F(TBuild, DriverScheduleAndSubmodelBuffers)
{
    // MAIN has no pull tables, since its scheduled STAGE does the driving. Its own clamp and a
    // ramp of another slope are there to show what passes from parent to stage and what does not.
    const std::string text = ibisfix::WithModels(
        "[Model] MAIN\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n"
        "[GND Clamp]\n-1 -10m NA NA\n0 0 NA NA\n3.3 0 NA NA\n"
        "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"
        "[Driver Schedule]\nSTAGE 1n NA NA 1n\n"
        "[Add Submodel]\nHOLD Non-Driving\n"
        "[Model] STAGE\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
        ibisfix::LinearTables() + "[Ramp]\ndV/dt_r 0.99/0.5n NA NA\ndV/dt_f 0.99/0.5n NA NA\n"
        "[Submodel] HOLD\nSubmodel_type Bus_hold\n[Pullup]\n-1 1m NA NA\n1 -1m NA NA\n"
        "[Pulldown]\n-1 -1m NA NA\n1 1m NA NA\n[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"
        "[Submodel Spec]\nV_trigger_r 2.0 NA NA\nV_trigger_f 0.8 NA NA\n");
    ibisBuffer* b = Build(text, "main");
    ASSERT_NE(b, nullptr) << cmFatalText();
    // No tables of the stage are copied up into the parent.
    EXPECT_EQ(b->pullup, nullptr);
    EXPECT_EQ(b->pulldown, nullptr);
    EXPECT_NE(b->gndClamp, nullptr);
    ASSERT_NE(b->scheduled, nullptr);
    ibisBuffer* s = b->scheduled->buffer;
    EXPECT_STREQ(s->modelName, "STAGE");
    EXPECT_NE(s->pullup, nullptr);
    EXPECT_EQ(s->gndClamp, nullptr);  // the parent's clamps served the fit only
    // Comes from the stage's own ramp of 0.99 V in 0.5 ns. The parent's 1 V in 1 ns would give
    // 1.65 ns.
    EXPECT_NEAR(s->riseDuration, kRampT * 10.0 / 9.0, 1e-18);
    EXPECT_DOUBLE_EQ(b->scheduled->riseOnDelay, 1e-9);
    // An NA delay must stay marked as not given; a zero would mean an immediate switch-off.
    EXPECT_EQ(b->scheduled->riseOffDelay, NOT_GIVEN);
    ASSERT_NE(b->submodels, nullptr);
    ibisBuffer* h = b->submodels->buffer;
    EXPECT_EQ(b->submodels->mode, IBIS_NON_DRIVING);
    EXPECT_EQ(b->submodels->type, IBIS_BUS_HOLD);
    EXPECT_EQ(*h->view->V_trigger_r, 2.0);
    // HOLD states no voltage of its own and takes the 3.3 V of the model that adds it.
    EXPECT_EQ(h->Vpu, 3.3);
    EXPECT_NE(h->pullup, nullptr);
    // Freeing the root also empties the stage and the submodel. The buffer records themselves can
    // still be read afterwards, which the checks below use to see that the table pointers are
    // null.
    ibisFreeBuffers(b);
    EXPECT_EQ(s->pullup, nullptr);
    EXPECT_EQ(h->pullup, nullptr);
    EXPECT_EQ(b->gndClamp, nullptr);
    // The tree is already freed, so TearDown must not find it here.
    built.clear();
}

// Refusals come from three steps: the search for the name (F3001), the check of the file (F0001)
// and the build itself (F0000). A [Ramp] with no dV/dt_r passes the check and is caught by the
// build, while a missing [Ramp] already fails the check.
TEST_F(TBuild, ModelsTheDeviceCannotUseAreReported)
{
    struct Case {
        const char* name;
        std::string text;
        const char* model;
        const char* report;
    };
    // A file without faults, so that the "absent" case fails for its name alone.
    const std::string lin = ibisfix::Linear();
    const Case cases[] = {
        {"absent", lin, "NOPE", "[F3001] model name t.ibs : NOPE is not found in the ibis file."},
        {"submodel of another type",
         ibisfix::WithModels("[Model] M\nModel_type Input\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n"
                             "[Add Submodel]\nFB All\n[Submodel] FB\nSubmodel_type Fall_back\n"),
         "M", "[F3001] model name t.ibs : FB is not found"},
        {"differential type",
         ibisfix::WithModels("[Model] D\nModel_type I/O_diff\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                             ibisfix::LinearTables() + "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"),
         "D",
         "[F0000] model t.ibs : D of Model_type I/O_diff cannot be simulated."},
        {"file with errors", ibisfix::WithModels("[Model] M\nModel_type Input\n"), "M",
         "[F0001] Device status error. model M: ERROR (t.ibs, line 10) - [Model] M has no C_comp"},
        {"transition of milliseconds",
         ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                             ibisfix::LinearTables() + "[Ramp]\ndV/dt_r 1/1m NA NA\ndV/dt_f 1/1n NA NA\n"),
         "M", "[F0000] model M: a rising transition of 0.00165 s (from its [Ramp]) cannot be fitted"},
        {"no ramp for the synthetic waveform",
         ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                             ibisfix::LinearTables()),
         "M", "[F0001] Device status error. model M: ERROR (t.ibs, line 10) - [Model] M of Model_type Output has no [Ramp]"},
        {"no dV/dt_r for the synthetic waveform",
         ibisfix::WithModels("[Model] M\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                             ibisfix::LinearTables() + "[Ramp]\ndV/dt_f 1/1n NA NA\n"),
         "M", "[F0000] model M has no [Ramp] dV/dt_r for its synthetic waveform."},
    };
    for (const Case& c : cases) {
        // Without this, a report left by the case before could satisfy the search below.
        cmClearFatal();
        EXPECT_EQ(Build(c.text, c.model), nullptr) << c.name;
        EXPECT_NE(std::string(cmFatalText()).find(c.report), std::string::npos) << c.name << ": " << cmFatalText();
    }
}

// Seed and crash inputs of the whole-build fuzz target build (or are refused) without a fault.
TEST_F(TBuild, FuzzInputsReplay)
{
    int seen = 0;
    for (const char* sub : {"seeds", "crashes"}) {
        const std::string from = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/cmlib/" + sub + "/IbisBuild";
        DIR* d = opendir(from.c_str());
        // One missing folder is passed over; the count at the end makes the test fail when neither
        // gives an input.
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            // Skips the entries "." and ".." along with hidden files.
            if (e->d_name[0] == '.')
                continue;
            const std::string text = orvtest::ReadFile(from + "/" + e->d_name);
            ibisfix::TWorkDir scratch;
            // The first [Model] of the file, or of an input of odd size its first [Model Selector],
            // as the fuzz target takes them.
            TIbsChecker check;
            check.CheckText("t.ibs", text);
            const TIbsFile* parse = check.Current();
            // Stands in when the text gives no parsed file or one without models.
            std::string model = "X";
            if (parse && text.size() % 2 == 1 && !parse->modelSelectors.empty())
                model = parse->modelSelectors[0].name;
            else if (parse && !parse->models.empty())
                model = parse->models[0].name;
            cmClearFatal();
            Build(text, model.c_str(), "typ", seen % 3, 2);
            ++seen;
        }
        closedir(d);
    }
    EXPECT_GT(seen, 0);
}

// An IBIS 5.0 model that splits C_comp by rail (every model of a vendor DDR4 file does) builds
// with the sum of its parts as the die capacitance, corner by corner (a part's missing min or
// max counts as its typ); the linear buffer of 0.5p + 0.5p fits the same switching
// coefficients as with C_comp 1p.
TEST_F(TBuild, SplitCCompIsTheSumOfItsParts)
{
    const std::string plain = ibisfix::Linear();
    const std::string cComp = "C_comp 1p NA NA\n[Voltage Range] 3.3 3.0 3.6\n";
    // The text replaced includes the LIN50 voltage range with its three values. The receiver has
    // the same C_comp entry but another range, so it stays as it is.
    std::string split = plain;
    split.replace(split.find(cComp), cComp.size(),
                  "C_comp_pullup 0.5p 0.4p NA\nC_comp_pulldown 0.5p NA 0.7p\n[Voltage Range] 3.3 3.0 3.6\n");
    ASSERT_NE(split, plain);
    struct Case {
        const char* corner;
        double cComp;
    };
    // min is 0.4p + 0.5p = 0.9p, with the typ of the pull-down part in place of its NA; max is
    // 0.5p + 0.7p = 1.2p, with the typ of the pull-up part.
    for (const Case& c : {Case{"typ", 1e-12}, Case{"min", 0.9e-12}, Case{"max", 1.2e-12}}) {
        cmClearFatal();
        ibisBuffer* b = Build(split, "lin50", c.corner);
        ASSERT_NE(b, nullptr) << c.corner << ": " << cmFatalText();
        ASSERT_NE(b->view->C_comp, nullptr);
        EXPECT_NEAR(*b->view->C_comp, c.cComp, 1e-24) << c.corner;
    }
    ibisBuffer* a = Build(plain, "lin50");
    ibisBuffer* b = Build(split, "lin50");
    ASSERT_TRUE(a && b) << cmFatalText();
    // The loop reads both tables by the same index, so a different count has to end the test
    // first.
    ASSERT_EQ(a->riseKu->count, b->riseKu->count);
    for (int i = 0; i < a->riseKu->count; ++i) {
        EXPECT_NEAR(a->riseKu->y[i], b->riseKu->y[i], 1e-12) << i;
        EXPECT_NEAR(a->fallKd->y[i], b->fallKd->y[i], 1e-12) << i;
    }
}

// Files that IBIS forbids pass no more: the device refuses the model with the check's first
// error, naming the model, the file and line and the cause, instead of simulating nonsense or
// stopping with "Device status error." alone.
TEST_F(TBuild, BrokenFilesAreRefusedNamingModelAndCause)
{
    const std::string ramp = "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n";
    const std::string head = "[Model] M\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n";
    // The expected causes count rows of this text: seven of header, the [Pin] keyword and one row
    // for the model put [Model] M on the tenth. A row added to the header or to the tables moves
    // the places named in the cases below.
    const std::string good = ibisfix::WithModels(head + ibisfix::LinearTables() + ramp);
    // Replaces the first match. A pattern that is not found is reported and leaves the text
    // unchanged; ASSERT cannot be used here because the lambda returns a value.
    auto edit = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Shows that the text builds before it is edited, so each refusal below is due to its edit
    // alone.
    ASSERT_NE(Build(good, "M"), nullptr) << cmFatalText();
    struct Case {
        const char* name;
        std::string text;
        const char* cause;
    };
    const Case cases[] = {
        {"no [Package]", edit(good, "[Package]\nR_pkg 0 NA NA\nL_pkg 0 NA NA\nC_pkg 0 NA NA\n", ""),
         "line 2) - [Component] C has no [Package]"},
        {"its own [Pin] row too short", edit(good, "1 s1 M\n", "1 s1 M\n2 s2\n"),
         "line 10) - [Pin] row needs a pin, a signal and a model name"},
        {"Output without [Pulldown]", edit(good, "[Pulldown]\n-3.3 -66m NA NA\n0 0 NA NA\n6.6 132m NA NA\n", ""),
         "line 10) - [Model] M of Model_type Output has no [Pulldown]"},
        {"empty [Pulldown]", edit(good, "[Pulldown]\n-3.3 -66m NA NA\n0 0 NA NA\n6.6 132m NA NA\n", "[Pulldown]\n"),
         "line 18) - [Model] M: [Pulldown] has no rows"},
        {"[Voltage Range] 0 0 0", edit(good, "[Voltage Range] 3.3 NA NA", "[Voltage Range] 0 0 0"),
         "line 13) - [Model] M: [Voltage Range] of 0 V"},
        {"I-V voltages out of order", edit(good, "0 0 NA NA\n6.6 -132m", "0 0 NA NA\n-1 -20m NA NA\n6.6 -132m"),
         "line 17) - [Model] M: voltage -1 does not follow 0 in [Pullup]"},
        {"V-T times going back",
         edit(good, "[End]", "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0 NA NA\n2n 1 NA NA\n1n 1.5 NA NA\n[End]"),
         "line 30) - [Model] M: time 1e-09 does not follow 2e-09 in [Rising Waveform]"},
        {"cut inside a table", good.substr(0, good.find("6.6 132m") + 4), "line 21) - [Model] M: table row needs 4 columns, found 1"},
    };
    for (const Case& c : cases) {
        cmClearFatal();
        EXPECT_EQ(Build(c.text, "M"), nullptr) << c.name;
        const std::string report = cmFatalText();
        // The common start and the cause are looked for separately; the start ends just before the
        // place in the file, with which each cause begins.
        EXPECT_NE(report.find("[F0001] Device status error. model M: ERROR (t.ibs, "), std::string::npos)
            << c.name << ": " << report;
        EXPECT_NE(report.find(c.cause), std::string::npos) << c.name << ": " << report;
    }
}

// Faults of other parts of a file that fails the check leave the model usable: the check still
// reports them (in its log), the model builds as it would in a file without them.
TEST_F(TBuild, FaultsElsewhereInTheFileLeaveTheModelUsable)
{
    const std::string ramp = "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n";
    const std::string m = "[Model] M\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                          ibisfix::LinearTables() + ramp;
    // Has the same C_comp entry as M. The case that drops it therefore edits this text before
    // joining the two, since edit would otherwise hit M first.
    const std::string in = "[Model] IN\nModel_type Input\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n";
    auto edit = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a [Pin] row naming a model not defined",
         edit(ibisfix::WithModels(m), "1 s1 M\n", "1 s1 M\n2 s2 NOTHERE\n")},
        {"another model without C_comp", ibisfix::WithModels(m + edit(in, "C_comp 1p NA NA\n", ""))},
        {"NA typ rows of another model",
         ibisfix::WithModels(m + in + "[GND Clamp]\n-1 -0.1 NA NA\n0.846 NA 0 0\n1.8 NA 0 0\n")},
        {"a selector naming no model",
         edit(ibisfix::WithModels(m), "[Model] M", "[Model Selector] SEL\nM full\nGONE half\n[Model] M")},
    };
    // The reference for all cases: M in a file without faults.
    ibisBuffer* clean = Build(ibisfix::WithModels(m), "M");
    ASSERT_NE(clean, nullptr) << cmFatalText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmClearFatal();
        TIbsChecker check;
        check.CheckText("t.ibs", c.text);
        // Makes sure the case really holds an error; if the checker accepted the text, a
        // successful build would prove nothing.
        EXPECT_GT(check.Errors(), 0);
        ibisBuffer* b = Build(c.text, "M");
        ASSERT_NE(b, nullptr) << cmFatalText();
        ASSERT_TRUE(b->riseKu && clean->riseKu);
        EXPECT_EQ(b->riseKu->count, clean->riseKu->count);
        // Compared without tolerance, because the same model must go through the same arithmetic.
        EXPECT_EQ(b->riseDuration, clean->riseDuration);
    }
}

// A table row whose typ entry is NA gives no typ point: the typ corner skips it with a warning
// naming the file and line; the corners of the other columns use it, silently.
TEST_F(TBuild, RowsWithoutTypAreSkippedByTheTypCorner)
{
    const std::string text = ibisfix::WithModels(
        "[Model] IN\nModel_type Input\nC_comp 1p NA NA\n[Voltage Range] 1.8 1.7 1.9\n"
        "[GND Clamp]\n-1.8 -0.4 -0.3 -0.5\n-0.5 -0.01 -0.008 -0.012\n0 0 0 0\n"
        "846.00000000E-3 NA 0 1u\n1.8 NA 0 2u\n"
        "[POWER Clamp]\n-1.8 0.4 0.3 0.5\n0 0 0 0\n1.8 NA 0 0\n");
    struct Case {
        const char* corner;
        int gndRows, powerRows;
        std::vector<std::string> warnings;
    };
    const std::string w = "[W0000] model IN: WARNING (t.ibs, line ";
    // The typ corner loses two of five ground clamp rows and one of three power clamp rows. The
    // warnings are expected in file order.
    const Case cases[] = {
        {"typ", 3, 2,
         {w + "18) - [Model] IN: [GND Clamp] row of 846.00000000E-3 has NA in its typ column; the typ corner skips the row",
          w + "19) - [Model] IN: [GND Clamp] row of 1.8 has NA in its typ column; the typ corner skips the row",
          w + "23) - [Model] IN: [POWER Clamp] row of 1.8 has NA in its typ column; the typ corner skips the row"}},
        {"min", 5, 3, {}},
        {"max", 5, 3, {}},
        {"fast", 5, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        // Warnings have to be printed to be captured. The capture is closed and quiet mode
        // restored before the first ASSERT, since leaving the loop with a capture still open would
        // disturb the next one.
        cmSetReportQuiet(false);
        testing::internal::CaptureStdout();
        ibisBuffer* b = Build(text, "in", c.corner);
        const std::string out = testing::internal::GetCapturedStdout();
        cmSetReportQuiet(true);
        ASSERT_NE(b, nullptr) << cmFatalText();
        ASSERT_NE(b->gndClamp, nullptr);
        EXPECT_EQ(b->gndClamp->count, c.gndRows);
        ASSERT_NE(b->powerClamp, nullptr);
        EXPECT_EQ(b->powerClamp->count, c.powerRows);
        std::string expected;
        for (const std::string& line : c.warnings)
            expected += line + "\n";
        // Compares the whole output, so an extra warning fails too, and the other corners are
        // shown to print nothing.
        EXPECT_EQ(out, expected);
    }
}

// The IBIS files of the tests that stand for vendor files (a DDR2 memory's, the example
// receiver's) go through the device, not only through the check: every model of each builds at
// every corner.
TEST_F(TBuild, EveryVendorFileOfTheTestsBuildsThroughTheDevice)
{
    int models = 0;
    for (const std::string& folder : {std::string(ORV_SOURCE_DIR) + "/tests/cmlib/devices/ibis/data",
                                      std::string(ORV_SOURCE_DIR) + "/examples"}) {
        DIR* d = opendir(folder.c_str());
        // Here a missing folder is a failure, unlike in the replay of the fuzz inputs, because its
        // models would silently go untested.
        ASSERT_NE(d, nullptr) << folder;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length is tested first: for a name shorter than four characters the subtraction
            // would wrap round and compare would throw.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ibs") != 0)
                continue;
            const std::string text = orvtest::ReadFile(folder + "/" + name);
            TIbsChecker check;
            check.CheckText(name, text);
            ASSERT_NE(check.Current(), nullptr) << name;
            for (const TIbsModel& m : check.Current()->models)
                for (const char* corner : {"typ", "min", "max", "fast", "slow"}) {
                    cmClearFatal();
                    // An EXPECT lets the loop go on, so one run lists each model and corner that
                    // fails.
                    EXPECT_NE(Build(text, m.name.c_str(), corner), nullptr)
                        << name << " " << m.name << " " << corner << ": " << cmFatalText();
                    ++models;
                }
        }
        closedir(d);
    }
    // The counter goes up once per model and corner, so 25 stands for five models at five corners.
    // It guards against folders that have become empty.
    EXPECT_GE(models, 5 * 5);
}

// A pool that gives no memory while a model is built: the fatal report names the model and what
// had no memory, as the other reports of the build do.
TEST_F(TBuild, MemoryFailureNamesTheModel)
{
    cmContext* ctx = cmGetContext();
    struct Case {
        const char* name;
        bool built;  // built once at the typical corner before the pool fails
        const char* report;
    };
    const Case cases[] = {
        {"first corner", false, "[F0002] model LIN50: Memory allocation error for iv curves"},
        {"another corner", true, "[F0002] model LIN50: Memory allocation error for skew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("t.ibs", ibisfix::Linear());
        // Created directly and not through Build, which would run the whole build while the pool
        // still works.
        ibisBuffer* b = ibisCreateBuffer("t.ibs", "lin50", "typ", "on", 2, 2);
        ASSERT_NE(b, nullptr) << cmFatalText();
        built.push_back(b);
        // Brings the buffer to the state from which the failure is wanted. Loading the model tree
        // alone leaves the I-V curves as the next thing to allocate; a complete build leaves just
        // the change of corner.
        ASSERT_EQ(c.built ? ibisBuildModel(ctx, b) : ibisLoadModelTree(ctx, b), 0) << cmFatalText();
        // Asks for a corner other than the one built, so that the second build has work to do and
        // needs memory.
        ibisCornerString("max", b->corner);
        cmPool* pool = ctx->pool;
        // Takes the pool away for this one call. The saved pointer is put back before any check,
        // because the context is shared with the next case and the tests after it.
        ctx->pool = nullptr;
        const int rc = ibisBuildModel(ctx, b);
        ctx->pool = pool;
        EXPECT_NE(rc, 0);
        EXPECT_NE(std::string(cmFatalText()).find(c.report), std::string::npos) << cmFatalText();
        cmClearFatal();
    }
}

// A [Model Selector] given as the model drives the model it offers first, its default, as an IBIS
// tool shows it before the user picks another; a warning names both. Faults of that model or of
// the selector refuse it, faults of its other models do not.
TEST_F(TBuild, AModelSelectorDrivesItsFirstModel)
{
    const std::string ramp = "[Ramp]\ndV/dt_r 0.99/0.5n NA NA\ndV/dt_f 0.99/0.5n NA NA\n";
    const std::string lin = "[Model] LIN50\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                            ibisfix::LinearTables() + ramp;
    // A negative C_comp is an error of this model alone, so it shows whether a fault counts by the
    // model's place in the selector.
    const std::string bad = "[Model] BAD\nModel_type Output\nC_comp -1p NA NA\n[Voltage Range] 3.3 NA NA\n" +
                            ibisfix::LinearTables() + ramp;
    ibisBuffer* plain = Build(ibisfix::WithModels(lin), "lin50");
    ASSERT_NE(plain, nullptr) << cmFatalText();
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // null: builds as LIN50
    };
    const Case cases[] = {
        {"first of two", ibisfix::WithModels("[Model Selector] Sel\nlin50 full\nBAD half\n" + lin + bad), nullptr},
        {"the first is faulty", ibisfix::WithModels("[Model Selector] SEL\nBAD half\nLIN50 full\n" + lin + bad),
         "ERROR (t.ibs, line 31) - [Model] BAD: C_comp typ \"-1p\" must be from 0 F to 1e-6 F"},
        {"an entry names no model", ibisfix::WithModels("[Model Selector] SEL\nLIN50 full\nGONE half\n" + lin),
         "ERROR (t.ibs, line 12) - [Model Selector] SEL names model GONE, which no [Model] defines"},
        {"a model of the selector's name", ibisfix::WithModels("[Model Selector] SEL\nLIN50 full\n" + lin +
                                                               "[Model] sel\nModel_type Input\nC_comp 1p NA NA\n"),
         "ERROR (t.ibs, line 11) - [Model Selector] SEL has the name of a [Model] (line 28)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmClearFatal();
        cmSetReportQuiet(false);
        testing::internal::CaptureStdout();
        // The selector is asked for in lower case, whatever spelling the file uses.
        ibisBuffer* b = Build(c.text, "sel");
        const std::string out = testing::internal::GetCapturedStdout();
        cmSetReportQuiet(true);
        if (c.refusal) {
            EXPECT_EQ(b, nullptr);
            EXPECT_NE(std::string(cmFatalText()).find("[F0001] Device status error. model SEL: " + std::string(c.refusal)),
                      std::string::npos)
                << cmFatalText();
            // A refused case has no buffer, so the checks that read one are skipped.
            continue;
        }
        ASSERT_NE(b, nullptr) << cmFatalText();
        EXPECT_EQ(out, "[W0000] model SEL is a [Model Selector] of t.ibs: its first model, LIN50, the default, is "
                       "driven\n");
        // The buffer keeps the name of the selector, in capitals, and not that of the model it
        // drives; the electrical values below are those of LIN50.
        EXPECT_STREQ(b->modelName, "SEL");
        EXPECT_EQ(b->modelType, IBIS_OUTPUT);
        EXPECT_EQ(b->Vpu, plain->Vpu);
        EXPECT_EQ(b->riseDuration, plain->riseDuration);
        ASSERT_TRUE(b->riseKu && b->fallKd);
        EXPECT_EQ(b->riseKu->count, plain->riseKu->count);
    }
}

// [Add Submodel] finds its [Submodel] in any case, as [Pin] rows and selectors find models.
TEST_F(TBuild, SubmodelNamesMatchInAnyCase)
{
    // The definition is spelled hOLD, so none of the three spellings matches it letter by letter.
    for (const char* written : {"HOLD", "hold", "Hold"}) {
        SCOPED_TRACE(written);
        const std::string text = ibisfix::WithModels(
            "[Model] MAIN\nModel_type Output\nC_comp 1p NA NA\n[Voltage Range] 3.3 NA NA\n" + ibisfix::LinearTables() +
            "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n[Add Submodel]\n" + written + " Non-Driving\n"
            "[Submodel] hOLD\nSubmodel_type Bus_hold\n[Pullup]\n-1 1m NA NA\n1 -1m NA NA\n"
            "[Pulldown]\n-1 -1m NA NA\n1 1m NA NA\n[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n"
            "[Submodel Spec]\nV_trigger_r 2.0 NA NA\nV_trigger_f 0.8 NA NA\n");
        cmClearFatal();
        ibisBuffer* b = Build(text, "main");
        ASSERT_NE(b, nullptr) << cmFatalText();
        ASSERT_NE(b->submodels, nullptr);
        EXPECT_EQ(b->submodels->type, IBIS_BUS_HOLD);
        // A non-null table shows that the submodel was not just found by name but also built.
        EXPECT_NE(b->submodels->buffer->pullup, nullptr);
    }
}
