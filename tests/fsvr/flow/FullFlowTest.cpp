// Whole solves with the finite-element and the static solver: the external inductance against
// the capacitance, the DC loop resistance, conductor order, refused geometries, stack-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/stackup/StackupFiles.h"
#include "fsvr/stub/FSvrTestInputs.h"

using namespace ORV;
using orvtest::CapturedStdout;
using orvtest::Stamped;
using orvtest::TempDir;

namespace {

constexpr double kC2 = 8.987551787368176e16;

using Matrix = std::vector<std::vector<double>>;

// One frequency point of a result, copied out of the solve.
struct Point {
    int n = 0;
    Matrix R, L, G, C;
    explicit Point(const FSvrRlgc* p) : n(p->n)
    {
        for (auto [from, to] : {std::pair{p->R, &R}, {p->L, &L}, {p->G, &G}, {p->C, &C}})
            for (int i = 0; i < n; ++i) to->emplace_back(from[i], from[i] + n);
    }
};

// A solve through the driver (torn down again: solves come one at a time), its points copied.
struct DriverSolve {
    int32_t code = -1;
    std::string out;
    std::vector<Point> points;
    std::vector<double> freqs;
    DriverSolve(const std::string& text, int32_t form)
    {
        TORVFSvr driver;
        out = CapturedStdout([&] { code = driver.ParseAndSolve(orvtest::SplitLines(text), form); });
        const FSvrResult* res = driver.Root()->fsvrRes;
        for (int32_t k = 0; k < res->count; ++k) points.emplace_back(res->points[k]);
        freqs.assign(res->freqs, res->freqs + res->count);
    }
};

// (L C)(i, j) in SI per metre.
double LcProduct(const Point& p, int i, int j)
{
    double sum = 0.0;
    for (int k = 0; k < p.n; ++k) sum += p.L[i][k] * 1e-7 * p.C[k][j] * 1e-10;
    return sum;
}

// Two lines of a stripline in micrometres (planes at both ends of a 420 um dielectric).
std::string Stripline(double er, const std::string& conductors)
{
    std::ostringstream s;
    s << "LINEARUNITS UM\nNAME STRIP\nSTACK\nTOPPLANE H=17 SIGMA=5.8E7\n"
      << "ILD2 H=210 E=" << er << " TAND=0.01\nILD1 H=210 E=" << er << " TAND=0.01\n"
      << "BACKPLANE H=17 SIGMA=5.8E7\nCONDUCTORS\n" << conductors
      << "ANALYSIS\nFREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nEND\n";
    return s.str();
}

// The input with a GCMODEL section after its conductors and GCTLMODELA 1 before its END.
std::string WithRoughness(std::string input, const std::string& section)
{
    input.insert(input.find("ANALYSIS\n"), section);
    return input.insert(input.rfind("END\n"), "GCTLMODELA 1\n");
}

const std::string kTwoLines = "SIGNAL a X1=-250 Z1=200 X2=-150 Z2=220 SIGMA=5.8E7\n"
                              "SIGNAL b X1=150 Z1=200 X2=250 Z2=220 SIGMA=5.8E7\n";

// The entries of an ".rlc" block (the lines after its title up to the next empty line).
std::vector<double> RlcBlock(const std::string& text, const std::string& title)
{
    std::vector<double> values;
    std::size_t at = text.find(title + "\n");
    if (at == std::string::npos) return values;
    std::istringstream in(text.substr(at + title.size() + 1));
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream row(line);
        double v;
        while (row >> v) values.push_back(v);
    }
    return values;
}

}  // namespace

TEST(FsvrFullFlow, HomogeneousStriplineInductanceIsTheCapacitanceInverse)
{
    DriverSolve s(Stripline(4.3, kTwoLines), FSVR_FORM_RLGC);
    ASSERT_EQ(s.code, 0) << s.out;
    ASSERT_EQ(s.points.size(), 2u);
    const Point& high = s.points[1];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(LcProduct(high, i, j), i == j ? 4.3 / kC2 : 0.0, 1e-9 * 4.3 / kC2) << i << j;
    EXPECT_NEAR(LcProduct(high, 0, 0), 4.784395e-17, 5e-24);
    // The same through the entry's text, to its nine digits.
    TempDir dir;
    const std::string input = dir.Write("strip.txt", Stamped(Stripline(4.3, kTwoLines)));
    char* text = nullptr;
    CapturedStdout([&] { text = fsvrSolveFile(input.c_str(), "RLC", nullptr, 0); });
    ASSERT_NE(text, nullptr);
    const std::vector<double> lo = RlcBlock(text, "* Lo (H/m) ");
    const std::vector<double> co = RlcBlock(text, "* Co (F/m) ");
    std::free(text);
    ASSERT_EQ(lo.size(), 3u);
    ASSERT_EQ(co.size(), 3u);
    EXPECT_NEAR((lo[0] * co[0] + lo[1] * co[1]) * kC2, 4.3, 4.3 * 2e-8);
}

TEST(FsvrFullFlow, MicrostripEffectivePermittivityLiesBetweenAirAndTheDielectric)
{
    DriverSolve s("LINEARUNITS UM\nSTACK\nILD1 H=200 E=4.3 TAND=0.02\nBACKPLANE H=17 SIGMA=5.8E7\n"
                  "CONDUCTORS\nSIGNAL a X1=0 Z1=200 X2=400 Z2=217 SIGMA=5.8E7\n"
                  "ANALYSIS\nFREQUENCY BEGIN=1 END=1E10 N=3\nEND\n",
                  FSVR_FORM_RLGC);
    ASSERT_EQ(s.code, 0) << s.out;
    ASSERT_EQ(s.points.size(), 2u);
    const double eEff = LcProduct(s.points[1], 0, 0) * kC2;
    EXPECT_GT(eEff, 1.0);
    EXPECT_LT(eEff, 4.3);
}

TEST(FsvrFullFlow, LoopResistanceOfTwoCopperBars)
{
    TempDir dir;
    const std::string input = dir.Write(
        "bars.txt", Stamped("LINEARUNITS UM\nNAME BARS\nSTACK\nILD1 H=400 E=1\nCONDUCTORS\n"
                            "SIGNAL a X1=-200 Z1=200 X2=-100 Z2=235 SIGMA=5.8E7\n"
                            "RETURN b X1=100 Z1=200 X2=200 Z2=235 SIGMA=5.8E7\n"
                            "ANALYSIS\nFREQUENCY BEGIN=1 END=1E9 N=3\nEND\n"));
    std::string out;
    FSvrOutcome outcome = FSvrOutcome::Failed;
    out = CapturedStdout([&] { fsvrSolveFileOutcome(input.c_str(), "rlc", nullptr, 1, &outcome); });
    ASSERT_EQ(outcome, FSvrOutcome::Solved) << out;
    const std::string model = orvtest::ReadFile(dir.File("bars.rlc"));
    // 2 / (sigma w t) per metre.
    EXPECT_NE(model.find("* Ro (ohms/m) \n  9.85221675e+00 \n"), std::string::npos) << model;
}

TEST(FsvrFullFlow, AReturnConductorAnywhereGivesTheSameMatrices)
{
    const std::string s1 = "SIGNAL a X1=-250 Z1=200 X2=-150 Z2=220 SIGMA=5.8E7\n";
    const std::string s2 = "SIGNAL b X1=150 Z1=200 X2=250 Z2=220 SIGMA=5.8E7\n";
    const std::string r = "RETURN g X1=-50 Z1=200 X2=50 Z2=220 SIGMA=5.8E7\n";
    DriverSolve first(Stripline(4.3, r + s1 + s2), FSVR_FORM_RLGC);
    ASSERT_EQ(first.code, 0) << first.out;
    for (const std::string& order : {s1 + r + s2, s1 + s2 + r}) {
        DriverSolve other(Stripline(4.3, order), FSVR_FORM_RLGC);
        ASSERT_EQ(other.code, 0) << other.out;
        ASSERT_EQ(other.points.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const Point& a = first.points[static_cast<std::size_t>(k)];
            const Point& b = other.points[static_cast<std::size_t>(k)];
            ASSERT_EQ(b.n, 2);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    EXPECT_NEAR(b.R[i][j], a.R[i][j], 1e-6 * std::fabs(a.R[0][0])) << order;
                    EXPECT_NEAR(b.L[i][j], a.L[i][j], 1e-6 * std::fabs(a.L[0][0])) << order;
                    EXPECT_NEAR(b.C[i][j], a.C[i][j], 1e-6 * std::fabs(a.C[0][0])) << order;
                }
        }
    }
}

TEST(FsvrFullFlow, GeometriesTheSolversRefuseFailWithAMessage)
{
    // Values no board holds, and geometries the solvers cannot take, are refused as the input is
    // read, naming the line.
    const struct {
        const char* name;
        std::string input;
        const char* message;
    } cases[] = {
        {"a zero-size conductor", Stripline(4.3, "SIGNAL a X1=0 Z1=200 X2=0 Z2=200\n"),
         "line 10 (SIGNAL a): X1 \"0\", X2 \"0\": the width is not above 0"},
        {"a permittivity below 1", Stripline(0.5, kTwoLines),
         "line 7 (ILD1): E \"0.5\" is not a relative permittivity from 1 to 1000"},
        {"a conductor outside the planes", Stripline(4.3, "SIGNAL a X1=0 Z1=400 X2=100 Z2=500 SIGMA=5.8E7\n"),
         "line 10 (SIGNAL a): reaches 80 UM into TOPPLANE (line 5), whose face lies at 420 UM"},
        {"a conductor without conductivity", Stripline(4.3, "SIGNAL a X1=0 Z1=200 X2=100 Z2=220\n"),
         "line 10 (SIGNAL a): gives no SIGMA= (a conductivity from 1000 to 1e+08 S/m)"},
        {"a rectangle under a wider top's overhang",
         Stripline(4.3, "SIGNAL A X1=0 Z1=200 X2=100 Z2=200 X3=110 Z3=210 X4=-10 Z4=210 SIGMA=5.8E7\n"
                        "SIGNAL B X1=105 Z1=205 X2=150 Z2=210 SIGMA=5.8E7\n"),
         "/line.txt, line 11 (SIGNAL B): overlaps SIGNAL A (line 10), 3.53553 UM deep"},
        {"a return inside a wider top's overhang",
         Stripline(4.3, "SIGNAL A X1=0 Z1=200 X2=100 Z2=200 X3=110 Z3=210 X4=-10 Z4=210 SIGMA=5.8E7\n"
                        "RETURN R X1=-6 Z1=207 X2=-2 Z2=209 SIGMA=5.8E7\n"),
         "/line.txt, line 11 (RETURN R): overlaps SIGNAL A (line 10)"},
        {"the roughness sweep without its section", WithRoughness(Stripline(4.3, kTwoLines), ""),
         "/line.txt, line 14 (GCTLMODELA): GCTLMODELA 1 sweeps the table"},
        {"roughness version 1",
         WithRoughness(Stripline(4.3, kTwoLines), "GCMODEL\nSIGMA=5.8E7\nSRMS=0.8\nREFFREQ=1E9\nVER=1\n"),
         "/line.txt, line 16 (GCMODEL VER): VER \"1\" is a version this solver does not sweep (MKL_ONLY_MODE)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string input = dir.Write("line.txt", Stamped(c.input));
        FSvrOutcome outcome = FSvrOutcome::Solved;
        const std::string out =
            CapturedStdout([&] { fsvrSolveFileOutcome(input.c_str(), "TAB", nullptr, 1, &outcome); });
        EXPECT_EQ(outcome, FSvrOutcome::Failed) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("FAILED.\n"), std::string::npos) << c.name;
        EXPECT_EQ(orvtest::ListFolder(dir.Path()), std::vector<std::string>{"line.txt"}) << c.name;
    }
}

// A rectangle beside a steep trapezoid's slant, apart from it, is solved as a conductor of its
// own, although the static solver's rectangle of the trapezoid (its width at mid height) reaches
// over its centre: the DC resistances are 1 / (sigma A) of each (the trapezoid's mean width).
TEST(FsvrFullFlow, AConductorBesideASlantIsSolvedAsAConductorOfItsOwn)
{
    DriverSolve s(Stripline(4.3, "SIGNAL A X1=0 Z1=200 X2=100 Z2=200 X3=60 Z3=210 X4=40 SIGMA=5.8E7\n"
                                 "SIGNAL B X1=69 Z1=208 X2=89 Z2=210 SIGMA=5.8E7\n"),
                  FSVR_FORM_RLGC);
    ASSERT_EQ(s.code, 0) << s.out;
    ASSERT_EQ(s.points.size(), 2u);
    const Point& dc = s.points[0];
    EXPECT_NEAR(dc.R[0][0] * 100.0, 1.0 / (5.8e7 * 60e-6 * 10e-6), 0.01 * 1.0 / (5.8e7 * 60e-6 * 10e-6));
    EXPECT_NEAR(dc.R[1][1] * 100.0, 1.0 / (5.8e7 * 20e-6 * 2e-6), 0.01 * 1.0 / (5.8e7 * 20e-6 * 2e-6));
    EXPECT_GT(s.points[1].C[1][1], 0.0);
    EXPECT_LT(s.points[1].C[0][1], 0.0);
}

// A thin coating over a back plane alone (er 3.3, 100 um over the plane) with a 100 x 35 um trace
// 0.2 um above its bottom is refused naming the layer and the thickness it meshes from, and at
// that thickness (the trace where it was) it solves: 0.2 um thick, the trace on it, refused before
// meshing; 0.5 um, the trace in it, where the estimate fits but the mesher stops at its bound
// (there the refusal named the layer's own thickness rounded up, 0.51 um, which stops there too).
TEST(FsvrFullFlow, AThinCoatingSolvesAtTheThicknessItsRefusalNames)
{
    auto coating = [](double d) {
        std::ostringstream s;
        s << "LINEARUNITS UM\nNAME COAT\nSTACK\nILD3 H=" << 35.2 - d << " E=1 TAND=0\nILD2 H=" << d
          << " E=3.3 TAND=0.02\nILD1 H=100 E=4.3 TAND=0.02\nBACKPLANE H=18 SIGMA=5.8E7\nCONDUCTORS\n"
             "SIGNAL a X1=0 Z1=100.2 X2=100 Z2=135.2 SIGMA=5.8E7\nANALYSIS\n"
             "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nEND\n";
        return s.str();
    };
    const struct {
        double d;     // um
        bool meshed;  // refused after the mesher's own line, else before meshing
    } cases[] = {{0.2, false}, {0.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        const DriverSolve refused(coating(c.d), FSVR_FORM_TABLE);
        EXPECT_NE(refused.code, 0);
        EXPECT_EQ(refused.out.find("mesh refinement stopped at 100000 added points") != std::string::npos, c.meshed)
            << refused.out;
        EXPECT_NE(refused.out.find("(layer 2 from the bottom) is too thin to mesh"), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("It is " + std::to_string(int(c.d * 10)) + "e-07 m thick"), std::string::npos)
            << refused.out;
        const std::string from = "it meshes from ";
        const std::size_t at = refused.out.find(from);
        ASSERT_NE(at, std::string::npos) << refused.out;
        const double least = std::stod(refused.out.substr(at + from.size())) * 1e6;  // um
        EXPECT_GT(least, c.d);
        EXPECT_LT(least, 1.5);
        const DriverSolve thick(coating(least), FSVR_FORM_TABLE);
        EXPECT_EQ(thick.code, 0) << least << " um: " << thick.out;
    }
}

TEST(FsvrFullFlow, AStackupBecomesATableModelBesideIt)
{
    TempDir dir;
    const std::string fsv = orvtest::MicrostripStackup();
    const std::string input = dir.Write("board.fsv", Stamped(fsv.substr(fsv.find('\n') + 1)));
    FSvrOutcome outcome = FSvrOutcome::Failed;
    const std::string out =
        CapturedStdout([&] { fsvrSolveFileOutcome(input.c_str(), "TAB", nullptr, 1, &outcome); });
    ASSERT_EQ(outcome, FSvrOutcome::Solved) << out;
    const std::string model = orvtest::ReadFile(dir.File("board.tab"));
    EXPECT_NE(model.find(".MODEL TL1 W MODELTYPE=TABLE N=1\n"), std::string::npos);
    EXPECT_NE(model.find("+ DATA=46\n"), std::string::npos);
}

namespace {

// The entries of a table model's block (".MODEL ORVC_..." up to the next model): every number of
// its "+" lines, frequencies included.
std::vector<double> TableBlock(const std::string& model, const std::string& card)
{
    std::vector<double> values;
    const std::size_t from = model.find(".MODEL " + card);
    if (from == std::string::npos) return values;
    std::istringstream in(model.substr(from, model.find(".MODEL", from + 1) - from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "+ ") != 0) continue;
        std::istringstream row(line.substr(2));
        double v;
        if (row >> v) values.push_back(v);
    }
    return values;
}

}  // namespace

// A stack-up's table is swept with the wideband dielectric model, whose real part falls as
// 1 - (2 tand / pi) ln(f / 1 GHz): a homogeneous stripline whose loss tangent takes C to 0 or
// below by TOFREQ is refused, naming the file and the layer's line; one just inside the range
// keeps C positive in every row, its INFINITY row (at TOFREQ) against a row in the band as the
// closed form gives.
TEST(FsvrFullFlow, AStackupsCapacitanceStaysPositiveOverItsSweep)
{
    auto board = [](const std::string& tand, const std::string& tofreq) {
        return orvtest::StackupText({"0, TOP, 17, 5.8e7, x, 1, 0, 0, y, PLANE",
                                     "1, D1, 200, 0, x, 4.3, " + tand + ", 0, y, MEDIUM",
                                     "2, SIG, 17, 5.8e7, x, 4.3, " + tand + ", 100, y, SIGNAL",
                                     "3, D2, 200, 0, x, 4.3, " + tand + ", 0, y, MEDIUM",
                                     "4, GND, 17, 5.8e7, x, 1, 0, 0, y, PLANE"},
                                    {"0, SE, 100, 0, 150, 0, a, b, SIG"},
                                    "UNIT = UM\nMODEL = SL\nTOFREQ = " + tofreq + "\nNUMPTS = 11\n");
    };
    const struct {
        const char* tand;
        const char* tofreq;
        bool solves;
    } cases[] = {{"1", "50E9", false}, {"0.5", "2E10", true}, {"0.6", "2E10", false}, {"0.2", "1E12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tand) + " to " + c.tofreq);
        TempDir dir;
        const std::string fsv = board(c.tand, c.tofreq);
        const std::string input = dir.Write("sl.fsv", Stamped(fsv.substr(fsv.find('\n') + 1)));
        char* text = nullptr;
        const std::string out = CapturedStdout([&] { text = fsvrSolveFile(input.c_str(), "TAB", nullptr, 0); });
        if (!c.solves) {
            EXPECT_EQ(text, nullptr);
            EXPECT_NE(out.find("/sl.fsv, line 8: LAYER_1's LOSSTANGENT (field 7) \"" + std::string(c.tand) +
                               "\" is beyond the wideband dielectric model"),
                      std::string::npos)
                << out;
            std::free(text);
            continue;
        }
        ASSERT_NE(text, nullptr) << out;
        const std::vector<double> cap = TableBlock(text, "ORVC_SL");
        std::free(text);
        ASSERT_EQ(cap.size(), 2u + 2u * 10u);  // DC, INFINITY, then 10 points of frequency and C
        for (double v : cap) EXPECT_GT(v, 0.0);
        // Against the first row at 1 MHz or above (the model's lower corner lies at 10 Hz).
        std::size_t k = 2;
        while (k + 2 < cap.size() && cap[k] < 1e6) k += 2;
        const double a = 2.0 * std::stod(c.tand) / M_PI;
        EXPECT_NEAR(cap[1] / cap[k + 1],
                    (1.0 - a * std::log(std::stod(c.tofreq) / 1e9)) / (1.0 - a * std::log(cap[k] / 1e9)), 1e-6);
    }
}

namespace {

// A copper trace 100 um wide and t um thick, 100 um over a plane; a LOG table from 1 Hz to end.
std::string Trace(double t, const std::string& end, int points)
{
    std::ostringstream s;
    s << "LINEARUNITS UM\nNAME THIN\nSTACK\nILD1 H=100 E=4 TAND=0.02\nBACKPLANE H=17 SIGMA=5.8E7\n"
      << "CONDUCTORS\nSIGNAL a X1=0 Z1=100 X2=100 Z2=" << 100 + t << " SIGMA=5.8E7\n"
      << "ANALYSIS\nFREQUENCY BEGIN=1 END=" << end << " POINTS=" << points << "\nEND\n";
    return s.str();
}

// R(0, 0) of a table at f, log-log between the points around it.
double TableR(const DriverSolve& s, double f)
{
    const std::vector<double>& freqs = s.freqs;
    std::size_t k = 1;
    while (k + 1 < freqs.size() && freqs[k] < f) ++k;
    const double x = std::log(f / freqs[k - 1]) / std::log(freqs[k] / freqs[k - 1]);
    const double r0 = s.points[k - 1].R[0][0], r1 = s.points[k].R[0][0];
    return r0 * std::pow(r1 / r0, x);
}

}  // namespace

// A trace a few skin depths thick at the solve frequency is solved again below it: its table
// meets direct solves at 1 and 5 GHz, where the skin-effect law from 20 GHz gave R_DC at 1 GHz
// (172 against 234 ohm/m).
TEST(FsvrFullFlow, ThinTraceTableMeetsDirectSolvesBelowTheSolveFrequency)
{
    DriverSolve table(Trace(1.0, "2E10", 47), FSVR_FORM_TABLE);
    ASSERT_EQ(table.code, 0) << table.out;
    ASSERT_EQ(table.points.size(), 47u);
    for (const char* f : {"1E9", "5E9"}) {
        DriverSolve direct(Trace(1.0, f, 2), FSVR_FORM_TABLE);
        ASSERT_EQ(direct.code, 0) << direct.out;
        EXPECT_NEAR(TableR(table, std::stod(f)) / direct.points.back().R[0][0], 1.0, 0.03) << f;
    }
    // Near DC the table comes down to the DC resistance, 1 / (sigma w t).
    EXPECT_NEAR(table.points.front().R[0][0] * 100.0, 1.0 / (5.8e7 * 1e-4 * 1e-6), 1.0);
}

// A trace many skin depths thick keeps the skin-effect law from its one solve.
TEST(FsvrFullFlow, ThickTraceTableKeepsTheSkinEffectLaw)
{
    DriverSolve table(Trace(35.0, "1E9", 11), FSVR_FORM_TABLE);
    ASSERT_EQ(table.code, 0) << table.out;
    ASSERT_EQ(table.points.size(), 11u);
    const double high = table.points.back().R[0][0], dc = table.points.front().R[0][0];
    for (std::size_t k = 0; k < 11; ++k) {
        EXPECT_NEAR(table.points[k].R[0][0], std::max(std::sqrt(table.freqs[k] / 1e9) * high, dc),
                    1e-9 * high)
            << table.freqs[k];
    }
}
