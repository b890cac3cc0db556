#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/input/FSvrInput.h"
#include "fsvr/stub/FSvrParsedInput.h"

using namespace ORV;

namespace {

// The records of one parse of a text.
struct Parsed : orvtest::ParsedInput {
    explicit Parsed(const std::string& text) { Apply(orvtest::TrimmedLines(text)); }
    const FSvrConductor& c(std::size_t k) const { return *conductors.at(k); }
};

}  // namespace

TEST(FsvrInput, LinearUnitsGiveTheUnitFactor)
{
    const struct {
        const char* line;
        double factor;
    } cases[] = {{"linearunits mm", 0.001}, {"LINEARUNITS UM", 1e-6}, {"LINEARUNITS CM", 0.01},
                 {"LINEARUNITS M", 1.0},    {"LINEARUNITS INCH", 0.0254}, {"LINEARUNITS mil", 2.54e-5},
                 {"LINEARUNITS MICROMETRE", 1.0}, {"LINEARUNITS", 1.0}, {"LINEARUNITS   MM  ", 0.001}};
    for (const auto& c : cases) {
        Parsed p(std::string(c.line) + "\nEND\n");
        EXPECT_DOUBLE_EQ(p.root.unitFactor, c.factor) << c.line;
    }
}

TEST(FsvrInput, StackLinesApplyLastFirstWithPlanesOncePerSection)
{
    Parsed p("LINEARUNITS MM\nSTACK\n"
             "TOPPLANE H=3 SIGMA=1\n"
             "TOPPLANE H=2 SIGMA=2\n"
             "ILD1 Z=5 H=1 E=3 TAND=0.01 SIGMA=7 H=9\n"
             "ILM2 H=2 E=4\n"
             "ILD3 E=5\n"
             "SUBSTRATE SIGMA=9 H=0\n"
             "BACKPLANE SIGMA=5.8E7\n"
             "END\n");
    ASSERT_EQ(p.stack->layerCount, 3);
    // Layers in reverse order of their lines: the lowest first.
    EXPECT_DOUBLE_EQ(p.stack->layers[0].er, 5.0);
    EXPECT_DOUBLE_EQ(p.stack->layers[0].thickness, 0.0);
    EXPECT_DOUBLE_EQ(p.stack->layers[1].er, 4.0);
    EXPECT_DOUBLE_EQ(p.stack->layers[1].thickness, 0.002);
    EXPECT_DOUBLE_EQ(p.stack->layers[2].thickness, 0.001);  // the first H= of the line
    EXPECT_DOUBLE_EQ(p.stack->layers[2].tand, 0.01);
    EXPECT_DOUBLE_EQ(p.stack->layers[2].sigma, 7.0);
    // Two TOPPLANE lines: the lower one counts.
    ASSERT_NE(p.stack->top, nullptr);
    EXPECT_DOUBLE_EQ(p.stack->top->thickness, 0.002);
    EXPECT_DOUBLE_EQ(p.stack->top->sigma, 2.0);
    // H=0 drops the plane whatever its SIGMA=; a plane without H= has thickness 0.
    EXPECT_EQ(p.stack->substrate, nullptr);
    ASSERT_NE(p.stack->back, nullptr);
    EXPECT_DOUBLE_EQ(p.stack->back->thickness, 0.0);
    EXPECT_DOUBLE_EQ(p.stack->back->sigma, 5.8e7);
}

TEST(FsvrInput, StackBeforeLinearUnitsHasNoThicknessAndNoPlanes)
{
    Parsed p("STACK\nTOPPLANE H=2\nILD1 H=4 E=4\nLINEARUNITS MM\nEND\n");
    EXPECT_EQ(p.stack->top, nullptr);
    ASSERT_EQ(p.stack->layerCount, 1);
    EXPECT_DOUBLE_EQ(p.stack->layers[0].thickness, 0.0);
    EXPECT_DOUBLE_EQ(p.root.unitFactor, 0.001);
}

TEST(FsvrInput, ConductorFieldsApplyInTheirLineOrder)
{
    Parsed p("LINEARUNITS MM\nCONDUCTORS\n"
             "SIGNAL a X1=2 X2=10 Z1=5 Z2=6 SIGMA=5.8E7 LAYER=top\n"
             "SIGNAL b X2=10 X1=2 Z1=5 Z2=6\n"
             "RETURN gnd\n"
             "FLOAT f X1=0 Y1=1 Y2=4 Z1=0 Z3=1 X3=4.5 X4=0.5 Z2=0 X1=99\n"
             "SIGNAL c X1=0 X2=5 LAYER=ABCDEFGHIJKL\n"
             "OTHER x X1=1\n"
             "END\n");
    ASSERT_EQ(p.conductors.size(), 5u);
    const FSvrConductor& a = p.c(0);
    EXPECT_STREQ(a.shape, "RECTANGLE");
    EXPECT_DOUBLE_EQ(a.x1, 0.002);
    EXPECT_DOUBLE_EQ(a.width, 0.008);
    EXPECT_DOUBLE_EQ(a.z1, 0.005);
    EXPECT_DOUBLE_EQ(a.thickness, 0.001);
    EXPECT_DOUBLE_EQ(a.sigma, 5.8e7);
    EXPECT_STREQ(a.layer, "TOP");
    // X2 before X1: x1 is still 0 when the width is taken.
    EXPECT_DOUBLE_EQ(p.c(1).width, 0.01);
    // A kind and a name only: a conductor of zero size.
    const FSvrConductor& g = p.c(2);
    EXPECT_STREQ(g.shape, "RECTANGLE");
    EXPECT_EQ(g.width, 0.0);
    EXPECT_EQ(g.thickness, 0.0);
    // Trapezoid: X3 held for X4; Z2 after Z3 still counts (another prefix); a second X1 is ignored.
    const FSvrConductor& f = p.c(3);
    EXPECT_STREQ(f.shape, "TRAPEZOIDAL");
    EXPECT_DOUBLE_EQ(f.topWidth, 0.004);
    EXPECT_DOUBLE_EQ(f.topOffset, 0.0005);
    EXPECT_DOUBLE_EQ(f.thickness, 0.0);
    EXPECT_DOUBLE_EQ(f.x1, 0.0);
    EXPECT_DOUBLE_EQ(f.yExtent, 0.003);
    // Layer names longer than 9 characters are cut.
    EXPECT_STREQ(p.c(4).layer, "ABCDEFGHI");
    // Ranks among the SIGNAL conductors; RETURN and FLOAT 0; indices count every kind.
    const int expectedSignal[] = {1, 2, 0, 0, 3};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(p.c(k).signal, expectedSignal[k]) << k;
        EXPECT_EQ(p.c(k).index, static_cast<int32_t>(k));
    }
}

TEST(FsvrInput, SectionsOpenOnceAndApplyWhenTheNextOpens)
{
    Parsed p("ORVFSvr 2015.12.01\n"  // before the first section: ignored
             "\n* comment\nlinearunits\tum\n"
             "NAME  my   line\n"
             "STACK\nILD1 H=1 E=2\n"
             "NAME again\n"  // NAME has been seen: an ordinary STACK line
             "MODE +12abc\n"
             "GCTLMODELA 1\n"
             "CONDUCTORS\nSIGNAL a X1=1 X2=2\n");  // no END: CONDUCTORS is never applied
    EXPECT_DOUBLE_EQ(p.root.unitFactor, 1e-6);
    EXPECT_STREQ(p.settings.modelName, "MY LINE");
    EXPECT_EQ(p.stack->layerCount, 1);
    EXPECT_EQ(p.settings.mode, 12);
    EXPECT_EQ(p.settings.gcTlModel, 1);
    EXPECT_TRUE(p.conductors.empty());

    Parsed bare("NAME\nMODE x\nEND\n");
    EXPECT_STREQ(bare.settings.modelName, "NAME");
    EXPECT_EQ(bare.settings.mode, 0);
    Parsed negative("MODE -3\nEND\n");
    EXPECT_EQ(negative.settings.mode, -3);
}

TEST(FsvrInput, AnalysisGivesTheSweepTheOutputAndTheLengthBound)
{
    Parsed p("LINEARUNITS MM\nANALYSIS\n"
             "FREQUENCY BEGIN=1 END=2 NUMBEROFPOINTS=3\n"
             "Frequency  Begin=1E6  End=5e9 numberOfPoints=47\n"
             "SOLVER static\nOUTPUT rlc\nEND\n");
    EXPECT_DOUBLE_EQ(p.settings.fStart, 1e6);
    EXPECT_DOUBLE_EQ(p.settings.fStop, 5e9);
    EXPECT_EQ(p.settings.points, 47);
    EXPECT_DOUBLE_EQ(p.root.lengthBound, 3e8 / 5e9 / 0.001);
    EXPECT_EQ(p.settings.outputForm, FSVR_FORM_RLGC);

    const struct {
        const char* value;
        int32_t form;
    } outputs[] = {{"TAB", FSVR_FORM_TABLE}, {"rlc", FSVR_FORM_RLGC}, {"RLCX", -1}, {"", -1}};
    for (const auto& o : outputs) {
        Parsed q(std::string("ANALYSIS\nOUTPUT ") + o.value + "\nEND\n");
        EXPECT_EQ(q.settings.outputForm, o.form) << o.value;
    }
}

TEST(FsvrInput, RefusesWhatTheLanguageCannotHold)
{
    const struct {
        const char* text;
        bool inputError;  // else: a number that does not read
    } cases[] = {
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2\nEND\n", true},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2 N=3 M=4\nEND\n", true},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END 2 N=3\nEND\n", true},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2 N=10001\nEND\n", true},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=x N=3\nEND\n", false},
        {"GCMODEL\nREFFREQ=0\nEND\n", true},
        {"GCMODEL\nREFFREQ=-1E9\nEND\n", true},
        {"GCMODEL\nSIGMA\nEND\n", false},
        {"LINEARUNITS MM\nSTACK\nILD1 H=abc\nEND\n", false},
        {"LINEARUNITS MM\nCONDUCTORS\nSIGNAL a X1=1e999\nEND\n", false},
        {"SOLUTIONSETTING\nINDUCTMAXREGRID many\nEND\n", false},
    };
    for (const auto& c : cases) {
        bool inputError = false, number = false;
        try {
            Parsed p(c.text);
        } catch (const FSvrInputError&) {
            inputError = true;
        } catch (const std::string&) {
            number = true;
        }
        EXPECT_EQ(inputError, c.inputError) << c.text;
        EXPECT_EQ(number, !c.inputError) << c.text;
    }
}

TEST(FsvrInput, RoughnessAndInductanceSettingsTakeTheLastLine)
{
    Parsed p("GCMODEL\nsigma=1\nsigma=5.8E7\nph=4.5\npw=9.4\nsrms= 0.8 \nreffreq=1E9\nver=2\n"
             "SOLUTIONSETTING\nSOLVER fdev3d\nSOLVER induct:sfem\nINDUCTPRECOND diagonal\n"
             "INDUCTMAXREGRID 5\nINDUCTRESIDERROR 0.01\nINDUCTREGRIDTHRESH 0.02\n"
             "INDUCTREGRIDFAC 0.3\nEND\n");
    EXPECT_DOUBLE_EQ(p.root.gc.sigma, 5.8e7);
    EXPECT_DOUBLE_EQ(p.root.gc.ph, 4.5);
    EXPECT_DOUBLE_EQ(p.root.gc.pw, 9.4);
    EXPECT_DOUBLE_EQ(p.root.gc.srms, 0.8);
    EXPECT_DOUBLE_EQ(p.root.gc.refFreq, 1e9);
    EXPECT_EQ(p.root.gc.version, 2);
    EXPECT_STREQ(p.settings.solver, "INDUCT:SFEM");
    EXPECT_STREQ(p.settings.inductPrecond, "DIAGONAL");
    EXPECT_EQ(p.settings.inductMaxRegrid, 5);
    EXPECT_DOUBLE_EQ(p.settings.inductResidError, 0.01);
    EXPECT_DOUBLE_EQ(p.settings.inductRegridThresh, 0.02);
    EXPECT_DOUBLE_EQ(p.settings.inductRegridFac, 0.3);
}

TEST(FsvrInput, LinesAreTrimmedCollapsedAndUpperCased)
{
    EXPECT_EQ(fsvrInputLine("  signal\ta   X1=1\t\tx2=2  "), "SIGNAL A X1=1 X2=2");
    EXPECT_EQ(fsvrInputLine("* STACK"), "");
    EXPECT_EQ(fsvrInputLine("   "), "");
    // Tab-separated fields read like blank-separated ones.
    Parsed p("LINEARUNITS\tMM\nSTACK\nILD1\tH=2\tE=4\nEND\n");
    ASSERT_EQ(p.stack->layerCount, 1);
    EXPECT_DOUBLE_EQ(p.stack->layers[0].thickness, 0.002);
    EXPECT_DOUBLE_EQ(p.stack->layers[0].er, 4.0);
}
