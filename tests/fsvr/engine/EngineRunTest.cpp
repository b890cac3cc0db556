// The engine run through the driver, on stand-in solvers: which solves run, at which
// frequencies, with which stack, and what the result record holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/input/FSvrInput.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;
using orvtest::SplitLines;
using orvtest::StriplineInput;

namespace {

constexpr double kC2 = 8.987551787368176e16;

// (L C)(i, j) of a result point, in SI per metre (s^2/m^2).
double LcProduct(const FSvrRlgc* p, int i, int j)
{
    double sum = 0.0;
    for (int k = 0; k < p->n; ++k) sum += p->L[i][k] * 1e-7 * p->C[k][j] * 1e-10;
    return sum;
}

const std::string kMicrostrip =
    "LINEARUNITS UM\nNAME MS\nSTACK\nILD1 H=200 E=4.3 TAND=0.02\nBACKPLANE H=10 SIGMA=5.8E7\n"
    "CONDUCTORS\nSIGNAL a X1=0 Z1=200 X2=100 Z2=210 SIGMA=5.8E7\nSIGNAL b X1=300 Z1=200 X2=400 Z2=210 SIGMA=5.8E7\n"
    "ANALYSIS\nFREQUENCY BEGIN=1 END=5E10 POINTS=3\nEND\n";

int32_t Solve(TORVFSvr& driver, const std::string& text, int32_t form)
{
    int32_t code = -1;
    orvtest::CapturedStdout([&] { code = driver.ParseAndSolve(SplitLines(text), form); });
    return code;
}

}  // namespace

TEST(FsvrEngineRun, HomogeneousStackTakesTheLowSolveCapacitance)
{
    orvtest::StubSolvers stub;
    TORVFSvr driver;
    ASSERT_EQ(Solve(driver, StriplineInput(), FSVR_FORM_RLGC), 0);
    const FSvrResult* res = driver.Root()->fsvrRes;
    ASSERT_EQ(res->count, 2);
    EXPECT_EQ(res->freqs[0], 1e10);
    EXPECT_EQ(res->freqs[1], 1e10);
    EXPECT_EQ(stub.Log().finiteStackEr.size(), 1u);  // no solve in vacuum
    EXPECT_EQ(stub.Log().finiteSolves, 2);
    EXPECT_EQ(stub.Log().solveFrequencies, (std::vector<double>{1.0, 1e10}));
    const FSvrRlgc* high = res->points[1];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(LcProduct(high, i, j), i == j ? 4.3 / kC2 : 0.0, 1e-9 * 4.3 / kC2);
    EXPECT_NEAR(LcProduct(high, 0, 0), 4.784395e-17, 1e-23);
    // Low set: the 1 Hz solve; high set: R at w, C and G of the low solve.
    const FSvrRlgc* low = res->points[0];
    EXPECT_EQ(low->R[0][0], stub.Config().rLow);
    EXPECT_EQ(low->L[0][0], stub.Config().lLow);
    EXPECT_EQ(high->R[0][0], stub.Config().rHigh);
    EXPECT_EQ(high->C[0][1], low->C[0][1]);
    EXPECT_EQ(high->G[1][1], low->G[1][1]);
    EXPECT_GT(low->G[1][1], 0.0);
}

TEST(FsvrEngineRun, InhomogeneousStackSolvesInVacuumAndGetsItsStackBack)
{
    orvtest::StubSolvers stub;
    TORVFSvr driver;
    ASSERT_EQ(Solve(driver, kMicrostrip, FSVR_FORM_RLGC), 0);
    const orvtest::StubLog& log = stub.Log();
    ASSERT_EQ(log.finiteStackEr, (std::vector<double>{4.3, 1.0, 4.3}));
    EXPECT_EQ(log.finiteStacks[0], driver.Stack());
    EXPECT_NE(log.finiteStacks[1], driver.Stack());
    EXPECT_EQ(log.finiteStacks[2], driver.Stack());
    EXPECT_EQ(driver.Root()->stackIn, driver.Stack());
    EXPECT_EQ(log.finiteSolves, 3);
    EXPECT_EQ(log.solveFrequencies, (std::vector<double>{1.0, 5e10, 5e10}));
    const FSvrRlgc* high = driver.Root()->fsvrRes->points[1];
    const double eEff = LcProduct(high, 0, 0) * kC2;
    EXPECT_GT(eEff, 1.0);
    EXPECT_LT(eEff, 4.3);
    EXPECT_NEAR(eEff, (1.0 + 4.3) / 2.0, 1e-9);
}

TEST(FsvrEngineRun, HighSolveAtTheStopFrequencyRaisedToOneGigahertz)
{
    const struct {
        const char* frequency;
        double w;
    } cases[] = {{"FREQUENCY BEGIN=1 END=5E8 N=3\n", 1e9}, {"FREQUENCY BEGIN=1 END=5E10 N=3\n", 5e10},
                 {"", 1e9}};
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        TORVFSvr driver;
        ASSERT_EQ(Solve(driver, StriplineInput(
                                    "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n", 4.3, c.frequency),
                        FSVR_FORM_RLGC),
                  0)
            << c.frequency;
        EXPECT_EQ(stub.Log().solveFrequencies.back(), c.w) << c.frequency;
        EXPECT_EQ(driver.Root()->fsvrRes->freqs[0], c.w);
    }
}

TEST(FsvrEngineRun, TableFormSweepsThePointsOfTheSettings)
{
    orvtest::StubSolvers stub;
    TORVFSvr driver;
    ASSERT_EQ(Solve(driver, StriplineInput(), FSVR_FORM_TABLE), 0);
    const FSvrResult* res = driver.Root()->fsvrRes;
    ASSERT_EQ(res->count, 5);
    EXPECT_EQ(res->freqs[0], 1.0);
    EXPECT_NEAR(res->freqs[4], 1e10, 1e-3);
    EXPECT_STREQ(driver.Root()->settings->sweepScale, "LOG");
    // The last point has the high solve's R; a static solver whose L does not change with
    // frequency gives the same L at every point.
    EXPECT_NEAR(res->points[4]->R[0][0], stub.Config().rHigh, 1e-9);
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(res->points[k]->L[0][0], res->points[4]->L[0][0], 1e-12) << k;
}

TEST(FsvrEngineRun, FailuresReturnTheirCodesAndLeaveNoResult)
{
    const struct {
        const char* name;
        void (*configure)(orvtest::StubSolvers&);
        int32_t form;
        int32_t code;
    } cases[] = {
        {"finite solve fails", [](orvtest::StubSolvers& s) { s.Config().finiteSolve = FSvrCode::INVALID_MESH; },
         FSVR_FORM_TABLE, FSvrCode::INVALID_MESH},
        {"a line without capacitance", [](orvtest::StubSolvers& s) { s.Config().zeroCapacitanceRow = 1; },
         FSVR_FORM_RLGC, FSvrCode::RLGCMAT_SPACE_ERR},
        {"a singular capacitance matrix", [](orvtest::StubSolvers& s) { s.Config().singularCapacitance = true; },
         FSVR_FORM_RLGC, FSvrCode::TLINE_ERR},
        {"no output form", [](orvtest::StubSolvers&) {}, -1, FSvrCode::UNKNOWN_OUTREQCODE},
        {"the stack refused", [](orvtest::StubSolvers& s) { s.Config().staticSetStack = FSvrCode::PARTIAL_PLANE_ERR; },
         FSVR_FORM_TABLE, FSvrCode::PARTIAL_PLANE_ERR},
        {"a conductor refused", [](orvtest::StubSolvers& s) { s.Config().staticAddConductor = FSvrCode::COND_INCOMP; },
         FSVR_FORM_TABLE, FSvrCode::COND_INCOMP},
        {"the settings refused", [](orvtest::StubSolvers& s) { s.Config().finiteSetSettings = FSvrCode::INDUCT_UNSUPPORTED; },
         FSVR_FORM_TABLE, FSvrCode::INDUCT_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        c.configure(stub);
        TORVFSvr driver;
        std::string out;
        int32_t code = 0;
        out = orvtest::CapturedStdout([&] { code = driver.ParseAndSolve(SplitLines(StriplineInput()), c.form); });
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(driver.Root()->fsvrRes->count, 0) << c.name;
        EXPECT_NE(out.find(fsvrErrorName(c.code)), std::string::npos) << c.name << ": " << out;
    }
}

TEST(FsvrEngineRun, AFailedVacuumSolveStillGivesTheStackBack)
{
    orvtest::StubSolvers stub;
    stub.Config().onFiniteSolve = [&stub] {
        if (stub.Log().finiteSolves == 3) stub.Config().finiteSolve = FSvrCode::INVALID_MESH;
    };
    TORVFSvr driver;
    EXPECT_EQ(Solve(driver, kMicrostrip, FSVR_FORM_TABLE), FSvrCode::INVALID_MESH);
    EXPECT_EQ(driver.Root()->stackIn, driver.Stack());
    ASSERT_EQ(stub.Log().finiteStacks.size(), 3u);
    EXPECT_EQ(stub.Log().finiteStacks.back(), driver.Stack());
}

TEST(FsvrEngineRun, OverlappingConductorsAreRefusedBeforeAnySolve)
{
    orvtest::StubSolvers stub;
    TORVFSvr driver;
    try {
        driver.ParseAndSolve(SplitLines(StriplineInput("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n"
                                                       "SIGNAL b X1=150 Z1=205 X2=300 Z2=220 SIGMA=5.8E7\n")),
                             FSVR_FORM_TABLE);
        ADD_FAILURE() << "the overlap was not refused";
    } catch (const FSvrInputError& e) {
        EXPECT_EQ(e.Line(), 10);
        EXPECT_NE(std::string(e.what()).find("(SIGNAL b): overlaps SIGNAL a (line 9)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(stub.Log().finiteSolves, 0);
    EXPECT_EQ(stub.Log().staticSolves, 0);
}

TEST(FsvrEngineRun, ASolverThrowingInVacuumStillGivesTheStackBack)
{
    orvtest::StubSolvers stub;
    stub.Config().onFiniteSolve = [&stub] {
        if (stub.Log().finiteSolves == 3) throw std::runtime_error("vacuum mesh");
    };
    TORVFSvr driver;
    testing::internal::CaptureStdout();
    EXPECT_THROW(driver.ParseAndSolve(SplitLines(kMicrostrip), FSVR_FORM_TABLE), std::runtime_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(driver.Root()->stackIn, driver.Stack());
    EXPECT_EQ(stub.Log().finiteStacks.back(), driver.Stack());
    EXPECT_EQ(driver.Root()->fsvrRes->count, 0);
}

namespace {

// Two traces 100 um wide and t um thick over a plane; a LOG table of `points` points from 1 Hz to
// 20 GHz.
std::string TraceInput(double t, int points)
{
    const std::string top = std::to_string(100 + t);
    return "LINEARUNITS UM\nNAME MS\nSTACK\nILD1 H=100 E=4 TAND=0.02\nBACKPLANE H=17 "
           "SIGMA=5.8E7\nCONDUCTORS\nSIGNAL a X1=0 Z1=100 X2=100 Z2=" + top +
           " SIGMA=5.8E7\nSIGNAL b X1=300 Z1=100 X2=400 Z2=" + top +
           " SIGMA=5.8E7\nANALYSIS\nFREQUENCY BEGIN=1 END=2E10 POINTS=" + std::to_string(points) +
           "\nEND\n";
}

// The frequencies of the static solves of R (kind 0), in order.
std::vector<double> ResistanceSolves(const orvtest::StubLog& log)
{
    std::vector<double> f;
    for (std::size_t k = 0; k < log.staticKinds.size(); ++k)
        if (log.staticKinds[k] == 0) f.push_back(log.staticFrequencies[k]);
    return f;
}

}  // namespace

// A table of conductors thinner than ten skin depths at w gets static solves at its own
// frequencies below w, from the top down, until every R entry, off the diagonal too, is within
// 0.5% of sqrt(R_ii R_jj) at DC from its DC value (none at or below 2 Hz); a thick one, or a
// two-point model, gets none; the settings' frequencies are w again afterwards.
TEST(FsvrEngineRun, ThinConductorsGetStaticSolvesAtTheTableFrequenciesBelowW)
{
    const double r = std::pow(2e10, 0.25);  // the ratio of a 5-point table
    const std::vector<double> all = {r * r * r, r * r, r};
    using RFunction = std::function<double(int32_t, int32_t, double)>;
    const struct {
        const char* name;
        double t;  // um; 10 skin depths at 20 GHz are 4.7 um
        RFunction R;  // ohm/cm at f
        int32_t form;
        std::vector<double> further;  // the solves after the low and the high one
    } cases[] = {
        {"thin, near DC at once", 1.0,
         [](int32_t i, int32_t j, double f) { return i != j ? 0.01 : f <= 1.0 ? 0.05 : 0.05024; },
         FSVR_FORM_TABLE, {all[0]}},
        {"thin, never near DC", 4.0,
         [](int32_t i, int32_t j, double f) { return i != j ? 0.01 : f <= 1.0 ? 0.05 : 1.0; },
         FSVR_FORM_TABLE, all},
        {"thin, only the mutual resistance away from DC", 1.0,
         [](int32_t i, int32_t j, double f) { return i == j ? 0.05 : f <= 1.0 ? 0.001 : 0.02; },
         FSVR_FORM_TABLE, all},
        {"thick", 35.0, nullptr, FSVR_FORM_TABLE, {}},
        {"thin, two-point model", 1.0, nullptr, FSVR_FORM_RLGC, {}},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        stub.Config().rHigh = 1.0;
        stub.Config().staticR = c.R;
        TORVFSvr driver;
        ASSERT_EQ(Solve(driver, TraceInput(c.t, 5), c.form), 0) << c.name;
        const std::vector<double> f = ResistanceSolves(stub.Log());
        ASSERT_EQ(f.size(), 2u + c.further.size()) << c.name;
        EXPECT_EQ(f[0], 1.0) << c.name;
        EXPECT_EQ(f[1], 2e10) << c.name;
        for (std::size_t k = 0; k < c.further.size(); ++k)
            EXPECT_NEAR(f[2 + k], c.further[k], 1e-9 * c.further[k]) << c.name << " " << k;
        EXPECT_EQ(driver.Root()->settings->fStop, 2e10) << c.name;
        EXPECT_EQ(driver.Root()->settings->fStart, 2e10) << c.name;
    }
}

// A table denser than 2^(1/8) per point is solved at every point that lies 2^(1/8) or more below
// the last solve: 1000 points at a ratio of 2e10^(1/999) give a solve at every fourth point.
TEST(FsvrEngineRun, ADenseTableIsSolvedAtAnEighthOfAnOctaveAtMost)
{
    orvtest::StubSolvers stub;
    stub.Config().rHigh = 1.0;
    TORVFSvr driver;
    ASSERT_EQ(Solve(driver, TraceInput(1.0, 1000), FSVR_FORM_TABLE), 0);
    const std::vector<double> f = ResistanceSolves(stub.Log());
    const double ratio = std::pow(2e10, 1.0 / 999.0);
    // Points 995, 991, ... down to 31 (2.08 Hz; point 27 lies at 1.89 Hz).
    ASSERT_EQ(f.size(), 2u + 242u);
    for (std::size_t k = 2; k < f.size(); ++k) {
        const double point = std::pow(ratio, 995.0 - 4.0 * static_cast<double>(k - 2));
        EXPECT_NEAR(f[k], point, 1e-9 * point) << k;
    }
    EXPECT_EQ(driver.Root()->fsvrRes->count, 1000);
}

// Where the solves run, the table holds what they gave, off the diagonal too: a mutual resistance
// that falls below its DC value and stays away from it long after the self resistances reached
// theirs is followed, within 1% of sqrt(R_ii R_jj), down to DC.
TEST(FsvrEngineRun, TheThinConductorTableFollowsEveryEntryOfTheSolves)
{
    auto R = [](int32_t i, int32_t j, double f) {
        const double f2 = f * f;
        if (i == j) return 0.05 + 1.0 * f / (f + 1e8);
        return 0.004 - 0.003 * f2 / (f2 + 1e6) + 0.02 * f2 / (f2 + 1e16);
    };
    orvtest::StubSolvers stub;
    stub.Config().staticR = R;
    TORVFSvr driver;
    ASSERT_EQ(Solve(driver, TraceInput(1.0, 47), FSVR_FORM_TABLE), 0);
    const FSvrResult* res = driver.Root()->fsvrRes;
    ASSERT_EQ(res->count, 47);
    for (int32_t k = 0; k < res->count; ++k) {
        const double f = res->freqs[k];
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j) {
                const double scale = std::sqrt(R(i, i, f) * R(j, j, f));
                EXPECT_NEAR(res->points[k]->R[i][j], R(i, j, f), 0.01 * scale)
                    << "R" << i + 1 << j + 1 << " at " << f << " Hz";
            }
    }
}

// The table's L follows the static solver's own L(f) at every point, within 1% of sqrt(L_ii L_jj)
// (its excess over the value at w; the value at w is the external inductance and the internal one):
// the curve is solved where it bends and interpolated where it does not, in sparse and dense
// tables, with and without the solves of R of thin conductors.
TEST(FsvrEngineRun, TheTableInductanceFollowsTheStaticSolvesAtEveryPoint)
{
    // nH/cm: the return current spreading out in the plane below some 100 kHz, the skin effect above.
    auto L = [](int32_t i, int32_t j, double f) {
        const double spread = 1.0 / (1.0 + std::pow(f / 1e5, 0.9));
        if (i != j) return 0.9 + 1.5 * spread;
        return 4.2 + 2.0 * spread + 0.5 / (1.0 + std::sqrt(f / 1e3)) + 0.09 * std::sqrt(1e9 / (f + 1e7));
    };
    const struct {
        const char* name;
        double t;
        int points;
        std::size_t mostSolves;
    } cases[] = {
        {"10 points", 35.0, 10, 8},
        {"47 points", 35.0, 47, 30},
        {"1000 points", 35.0, 1000, 70},
        {"47 points, thin", 1.0, 47, 30},
        {"2 points", 35.0, 2, 0},
    };
    for (const auto& c : cases) {
        orvtest::StubSolvers stub;
        stub.Config().staticL = L;
        TORVFSvr driver;
        ASSERT_EQ(Solve(driver, TraceInput(c.t, c.points), FSVR_FORM_TABLE), 0) << c.name;
        const FSvrResult* res = driver.Root()->fsvrRes;
        ASSERT_EQ(res->count, c.points) << c.name;
        const FSvrRlgc* top = res->points[res->count - 1];
        const double w = res->freqs[res->count - 1];
        for (int32_t k = 0; k < res->count; ++k) {
            const double f = res->freqs[k];
            for (int32_t i = 0; i < 2; ++i)
                for (int32_t j = 0; j <= i; ++j) {
                    const double want = L(i, j, f) - L(i, j, w);
                    const double scale = std::sqrt(L(i, i, f) * L(j, j, f));
                    EXPECT_NEAR(res->points[k]->L[i][j] - top->L[i][j], want, 0.01 * scale)
                        << c.name << ": L" << i + 1 << j + 1 << " at " << f << " Hz";
                }
        }
        std::size_t solves = 0;
        for (int32_t kind : stub.Log().staticKinds) solves += kind == FSVR_SOLVE_FIRST_SYSTEM;
        EXPECT_LE(solves, c.mostSolves) << c.name;
        EXPECT_EQ(driver.Root()->settings->fStart, 2e10) << c.name;
    }
}
