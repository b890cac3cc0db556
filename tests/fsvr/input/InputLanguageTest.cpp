/*
 * Pins down how solver input text becomes records and which text is refused, down to the line
 * number and wording of the refusal. A text is parsed in the constructor of Parsed, and the early
 * tests then read the units, stack, conductors and settings straight from it. The later tests edit
 * one known stripline board with Board and Replaced and pass the result to Refusal, which parses,
 * optionally sets the output form, runs Check and returns the message or an empty string. Parsing
 * has to come first, because Check judges the records the parse has filled. The geometry test also
 * measures shared area with its own polygon clipping, so its table of cases does not rest on the
 * code under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/input/FSvrInput.h"
#include "fsvr/stub/FSvrParsedInput.h"

using namespace ORV;

namespace {

// The records of one parse of a text.
struct Parsed : orvtest::ParsedInput {
    // Parsing happens in the constructor, so a refused line throws FSvrInputError from here and no
    // Parsed object comes to exist; tests that expect a refusal build it inside a try block. Check
    // is not run here: sizes of 0 and missing fields can still be read from the records.
    explicit Parsed(const std::string& text) { Apply(orvtest::TrimmedLines(text)); }
    // The at() call throws on an index past the end, so a conductor that was not read ends the
    // test instead of reading stray memory.
    const FSvrConductor& c(std::size_t k) const { return *conductors.at(k); }
};

}  // namespace

// The factor is metres per input unit. A word that is not a known unit (MICROMETRE) and a missing
// word both give 1.0, that is metres, without a refusal.
TEST(FsvrInput, LinearUnitsGiveTheUnitFactor)
{
    const struct {
        const char* line;
        double factor;
    } cases[] = {{"linearunits mm", 0.001}, {"LINEARUNITS UM", 1e-6}, {"LINEARUNITS CM", 0.01},
                 {"LINEARUNITS M", 1.0},    {"LINEARUNITS INCH", 0.0254}, {"LINEARUNITS mil", 2.54e-5},
                 {"LINEARUNITS MICROMETRE", 1.0}, {"LINEARUNITS", 1.0}, {"LINEARUNITS   MM  ", 0.001}};
    for (const auto& c : cases) {
        // The END line closes the LINEARUNITS section, and a section takes effect only when it is
        // closed.
        Parsed p(std::string(c.line) + "\nEND\n");
        EXPECT_DOUBLE_EQ(p.root.unitFactor, c.factor) << c.line;
    }
}

// Stack lines are written from the top down but applied from the last to the first, which decides
// both the layer order and which of two lines for the same plane counts.
TEST(FsvrInput, StackLinesApplyLastFirstWithPlanesOncePerSection)
{
    // Lengths are in mm, so H=2 is expected as 0.002 m. The odd lines each test one rule: a
    // repeated plane, a repeated H=, a layer without H= and a plane with H=0.
    Parsed p("LINEARUNITS MM\nSTACK\n"
             "TOPPLANE H=3 SIGMA=1\n"
             "TOPPLANE H=2 SIGMA=2\n"
             "ILD1 Z=5 H=1 E=3 TAND=0.01 SIGMA=7 H=9\n"
             "ILM2 H=2 E=4\n"
             "ILD3 E=5\n"
             "SUBSTRATE SIGMA=9 H=0\n"
             "BACKPLANE SIGMA=5.8E7\n"
             "END\n");
    // ILD and ILM lines both make layers, and the plane lines are not counted. The assertion stops
    // the test here on a wrong count, since the lines below index the array.
    ASSERT_EQ(p.stack->layerCount, 3);
    // Layers in reverse order of their lines: the lowest first.
    EXPECT_DOUBLE_EQ(p.stack->layers[0].er, 5.0);
    // A layer without H= is read with thickness 0 and not refused at this stage; it takes Check to
    // refuse a thickness that is not above 0.
    EXPECT_DOUBLE_EQ(p.stack->layers[0].thickness, 0.0);
    EXPECT_DOUBLE_EQ(p.stack->layers[1].er, 4.0);
    EXPECT_DOUBLE_EQ(p.stack->layers[1].thickness, 0.002);
    EXPECT_DOUBLE_EQ(p.stack->layers[2].thickness, 0.001);  // the first H= of the line
    EXPECT_DOUBLE_EQ(p.stack->layers[2].tand, 0.01);
    EXPECT_DOUBLE_EQ(p.stack->layers[2].sigma, 7.0);
    // Two TOPPLANE lines: the lower one counts.
    ASSERT_NE(p.stack->top, nullptr);
    // Going from the last line up, H=2 is met before H=3, and the plane once set is not replaced;
    // SIGMA=2 shows that the whole line is taken, not a mix of the two.
    EXPECT_DOUBLE_EQ(p.stack->top->thickness, 0.002);
    EXPECT_DOUBLE_EQ(p.stack->top->sigma, 2.0);
    // H=0 drops the plane whatever its SIGMA=; a plane without H= has thickness 0.
    EXPECT_EQ(p.stack->substrate, nullptr);
    // A missing H= differs from H=0 here: the plane is kept with thickness 0, so its conductivity
    // can still be read.
    ASSERT_NE(p.stack->back, nullptr);
    EXPECT_DOUBLE_EQ(p.stack->back->thickness, 0.0);
    EXPECT_DOUBLE_EQ(p.stack->back->sigma, 5.8e7);
}

// The order of sections matters because lengths are scaled when their section is applied. STACK
// closes as LINEARUNITS opens, before a unit is known, so H=4 becomes 0 and the plane with H=2 is
// dropped just as one with H=0 would be.
TEST(FsvrInput, StackBeforeLinearUnitsHasNoThicknessAndNoPlanes)
{
    Parsed p("STACK\nTOPPLANE H=2\nILD1 H=4 E=4\nLINEARUNITS MM\nEND\n");
    EXPECT_EQ(p.stack->top, nullptr);
    ASSERT_EQ(p.stack->layerCount, 1);
    EXPECT_DOUBLE_EQ(p.stack->layers[0].thickness, 0.0);
    // The unit itself is still read correctly; it only comes too late for the stack.
    EXPECT_DOUBLE_EQ(p.root.unitFactor, 0.001);
}

// Widths and thicknesses are differences taken at the moment a field is met, so the same fields in
// another order can give another size.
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
    // Six lines give five conductors: OTHER is not a conductor kind and its line is passed over
    // without a refusal.
    ASSERT_EQ(p.conductors.size(), 5u);
    const FSvrConductor& a = p.c(0);
    EXPECT_STREQ(a.shape, "RECTANGLE");
    // In mm, X1=2 and X2=10 give a left edge of 0.002 m and a width of (10 - 2) mm = 0.008 m. Z1=5
    // and Z2=6 give the thickness of 0.001 m in the same way.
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
    // Without coordinates the shape is still set to RECTANGLE, so the conductor can be told from a
    // trapezoid although it has no size.
    EXPECT_STREQ(g.shape, "RECTANGLE");
    EXPECT_EQ(g.width, 0.0);
    EXPECT_EQ(g.thickness, 0.0);
    // Trapezoid: X3 held for X4; Z2 after Z3 still counts (another prefix); a second X1 is ignored.
    const FSvrConductor& f = p.c(3);
    EXPECT_STREQ(f.shape, "TRAPEZOIDAL");
    // The top width is X3 - X4 = 4.5 - 0.5 = 4 mm. X3 comes before X4 on the line, so it has to be
    // remembered until X4 arrives.
    EXPECT_DOUBLE_EQ(f.topWidth, 0.004);
    EXPECT_DOUBLE_EQ(f.topOffset, 0.0005);
    // Z3=1 would give 1 mm over Z1=0, but the later Z2=0 sets the thickness again, to 0 - 0.
    EXPECT_DOUBLE_EQ(f.thickness, 0.0);
    EXPECT_DOUBLE_EQ(f.x1, 0.0);
    // Y2 - Y1 = 4 - 1 = 3 mm.
    EXPECT_DOUBLE_EQ(f.yExtent, 0.003);
    // Layer names longer than 9 characters are cut.
    EXPECT_STREQ(p.c(4).layer, "ABCDEFGHI");
    // Ranks among the SIGNAL conductors; RETURN and FLOAT 0; indices count every kind.
    const int expectedSignal[] = {1, 2, 0, 0, 3};
    // The signal rank numbers the SIGNAL conductors from 1, so conductor c is the third signal
    // although its index is 4. A rank of 0 marks a conductor that is not a signal.
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(p.c(k).signal, expectedSignal[k]) << k;
        EXPECT_EQ(p.c(k).index, static_cast<int32_t>(k));
    }
}

// A section keyword opens its section once; lines are gathered until the next section opens or END
// comes, and only then applied.
TEST(FsvrInput, SectionsOpenOnceAndApplyWhenTheNextOpens)
{
    // The text mixes a header line, a blank line, a comment and a tab with real sections, so a
    // reader that trips over one of them shows up in the values below.
    Parsed p("ORVFSvr 2015.12.01\n"  // before the first section: ignored
             "\n* comment\nlinearunits\tum\n"
             "NAME  my   line\n"
             "STACK\nILD1 H=1 E=2\n"
             "NAME again\n"  // NAME has been seen: an ordinary STACK line
             "MODE +12\n"
             "GCTLMODELA 1\n"
             "CONDUCTORS\nSIGNAL a X1=1 X2=2\n");  // no END: CONDUCTORS is never applied
    EXPECT_DOUBLE_EQ(p.root.unitFactor, 1e-6);
    // The name is upper-cased and its inner blanks collapse to one. It also stays MY LINE after
    // the second NAME line, which did not reopen the section.
    EXPECT_STREQ(p.settings.modelName, "MY LINE");
    // The line NAME again sits inside STACK and adds no layer.
    EXPECT_EQ(p.stack->layerCount, 1);
    EXPECT_EQ(p.settings.mode, 12);
    EXPECT_EQ(p.settings.gcTlModel, 1);
    // The stack was applied because MODE opened after it, while nothing follows CONDUCTORS to
    // close it, so its SIGNAL line leaves no record.
    EXPECT_TRUE(p.conductors.empty());

    Parsed bare("NAME\nEND\n");
    // With no text after the keyword, the keyword itself becomes the model name.
    EXPECT_STREQ(bare.settings.modelName, "NAME");
    Parsed negative("MODE -3\nEND\n");
    EXPECT_EQ(negative.settings.mode, -3);
    // A mode is a whole number, as the library reads numbers ("+12abc" was 12, "x" 0).
    const struct {
        const char* text;
        const char* what;
    } refused[] = {{"MODE +12abc\nEND\n",
                    "line 1: MODE \"+12abc\" is not an integer from -2147483648 to 2147483647 (text \"abc\" after \"+12\")"},
                   {"MODE x\nEND\n", "line 1: MODE \"x\" is not an integer from -2147483648 to 2147483647"},
                   {"MODE\nEND\n", "line 1: MODE \"\" is empty"},
                   {"GCTLMODELA 1.5\nEND\n", "line 1: GCTLMODELA \"1.5\" is not an integer from -2147483648 to 2147483647"}};
    // These messages are compared whole. If no exception comes, the string stays empty and the
    // comparison fails, so a value that is silently accepted is caught too.
    for (const auto& r : refused) {
        std::string what;
        try {
            Parsed p(r.text);
        } catch (const FSvrInputError& e) {
            what = e.what();
        }
        EXPECT_EQ(what, r.what) << r.text;
    }
}

// Covers the ANALYSIS section: the second FREQUENCY line replaces the first, and its fields are
// read whatever the case of their names.
TEST(FsvrInput, AnalysisGivesTheSweepTheOutputAndTheLengthBound)
{
    Parsed p("LINEARUNITS MM\nANALYSIS\n"
             "FREQUENCY BEGIN=1 END=2 NUMBEROFPOINTS=3\n"
             "Frequency  Begin=1E6  End=5e9 numberOfPoints=47\n"
             "SOLVER static\nOUTPUT rlc\nEND\n");
    EXPECT_DOUBLE_EQ(p.settings.fStart, 1e6);
    EXPECT_DOUBLE_EQ(p.settings.fStop, 5e9);
    EXPECT_EQ(p.settings.points, 47);
    // The bound is one wavelength in vacuum at the stop frequency, in input units: 3e8 / 5e9 =
    // 0.06 m, which is 60 in mm. It takes the rounded 3e8, so a more exact speed of light would
    // break the equality.
    EXPECT_DOUBLE_EQ(p.root.lengthBound, 3e8 / 5e9 / 0.001);
    EXPECT_EQ(p.settings.outputForm, FSVR_FORM_RLGC);

    const struct {
        const char* value;
        int32_t form;
    } outputs[] = {{"TAB", FSVR_FORM_TABLE}, {"rlc", FSVR_FORM_RLGC}, {"RLCX", -1}, {"", -1}};
    // An unknown or missing output form is stored as -1 and does not throw. RLCX shows that the
    // word has to match as a whole and not just begin with a known one.
    for (const auto& o : outputs) {
        Parsed q(std::string("ANALYSIS\nOUTPUT ") + o.value + "\nEND\n");
        EXPECT_EQ(q.settings.outputForm, o.form) << o.value;
    }
}

TEST(FsvrInput, RefusesWhatTheLanguageCannotHold)
{
    // Each refusal names the line (as the input counts it) and what it holds.
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2\nEND\n", "line 2: FREQUENCY needs three fields NAME=number"},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2 N=3 M=4\nEND\n", "line 2: FREQUENCY needs three fields"},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END 2 N=3\nEND\n", "line 2: FREQUENCY needs three fields"},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=2 N=10001\nEND\n", "line 2 (FREQUENCY): N \"10001\" is not an integer from 1 to 10000"},
        {"ANALYSIS\nFREQUENCY BEGIN=1 END=x N=3\nEND\n", "line 2 (FREQUENCY): END \"x\" is not a number"},
        {"GCMODEL\nREFFREQ=0\nEND\n", "line 2: REFFREQ \"0\" is not a frequency above 0 Hz"},
        {"GCMODEL\nREFFREQ=-1E9\nEND\n", "line 2: REFFREQ \"-1E9\" is not a frequency above 0 Hz"},
        {"GCMODEL\nSIGMA\nEND\n", "line 2: SIGMA has no \"=\" and value"},
        {"LINEARUNITS MM\n\nSTACK\nILD1 H=abc\nEND\n", "line 4 (ILD1): H \"abc\" is not a number"},
        {"LINEARUNITS MM\nCONDUCTORS\n* a comment\nSIGNAL a X1=1e999\nEND\n", "line 4 (SIGNAL a): X1 \"1e999\" is too large for a double"},
        {"SOLUTIONSETTING\nINDUCTMAXREGRID many\nEND\n", "line 2: INDUCTMAXREGRID \"many\" is not an integer"},
    };
    for (const auto& c : cases) {
        std::string what;
        try {
            Parsed p(c.text);
        } catch (const FSvrInputError& e) {
            what = e.what();
        }
        // Only the start of the message is compared. A text that is accepted leaves an empty
        // string, in which the search finds nothing, so the case fails as it should.
        EXPECT_EQ(what.find(c.what), 0u) << c.text << "\n" << what;
    }
}

// A repeated setting overwrites the earlier one: sigma=1 gives way to 5.8E7, and SOLVER fdev3d to
// induct:sfem.
TEST(FsvrInput, RoughnessAndInductanceSettingsTakeTheLastLine)
{
    Parsed p("GCMODEL\nsigma=1\nsigma=5.8E7\nph=4.5\npw=9.4\nsrms= 0.8 \nreffreq=1E9\nver=2\n"
             "SOLUTIONSETTING\nSOLVER fdev3d\nSOLVER induct:sfem\nINDUCTPRECOND diagonal\n"
             "INDUCTMAXREGRID 5\nINDUCTRESIDERROR 0.01\nINDUCTREGRIDTHRESH 0.02\n"
             "INDUCTREGRIDFAC 0.3\nEND\n");
    EXPECT_DOUBLE_EQ(p.root.gc.sigma, 5.8e7);
    // The roughness lengths are kept as written, in um, and are not turned into metres like the
    // stack's lengths.
    EXPECT_DOUBLE_EQ(p.root.gc.ph, 4.5);
    EXPECT_DOUBLE_EQ(p.root.gc.pw, 9.4);
    // The blanks around the value in "srms= 0.8 " do not spoil the number.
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

// Later matching of keywords and fields relies on this form: single blanks, no blanks at the ends,
// upper case. Comment lines and blank lines both come out as an empty string.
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

namespace {

// A stripline in micrometres, line by line: planes 10 um thick, a 100 x 10 um trace.
const char* const kBoard =
    "LINEARUNITS UM\n"                                    // 1
    "NAME T\n"                                            // 2
    "STACK\n"                                             // 3
    "TOPPLANE H=10 SIGMA=5.8E7\n"                         // 4
    "ILD2 H=210 E=4.3 TAND=0.01\n"                        // 5
    "ILD1 H=200 E=4.3 TAND=0.01\n"                        // 6
    "BACKPLANE H=10 SIGMA=5.8E7\n"                        // 7
    "CONDUCTORS\n"                                        // 8
    "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n"  // 9
    "ANALYSIS\n"                                          // 10
    "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\n"             // 11
    "END\n";

// The board with the first `from` replaced by `to`.
std::string Board(const std::string& from, const std::string& to)
{
    // A fresh copy is edited on every call, so one case cannot leak into the next.
    std::string t = kBoard;
    // Only the first match is replaced, so a text that occurs more than once needs some context
    // with it: "Z2=210 SIGMA=5.8E7" reaches the trace, while a bare SIGMA=5.8E7 would change the
    // top plane.
    const std::size_t at = t.find(from);
    // A pattern that no longer occurs in the board would leave it unchanged, and a case expecting
    // acceptance would then pass without testing anything. This makes such a case fail.
    EXPECT_NE(at, std::string::npos) << from;
    // The guard is needed because replace() throws when the position is npos; the unchanged text
    // lets the remaining cases run.
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
}

// The text with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Works on any text, so it can be stacked on Board or on itself when a case needs several
    // edits.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The refusal of the text as read and checked (for the output form given, as the driver sets it
// after the parse), or "" when it is accepted.
std::string Refusal(const std::string& text, int32_t form = 0)
{
    // The parse and Check share one try block, so a caller need not know which of the two refuses
    // a value.
    try {
        Parsed p(text);
        // A form of 0 keeps what the parse has set. The form has to be in place before Check,
        // because the sweep settings are checked for a table but not for an RLGC model.
        if (form != 0) p.settings.outputForm = form;
        p.Check();
    } catch (const FSvrInputError& e) {
        return e.what();
    }
    return std::string();
}

// A text and the start of its refusal ("": accepted).
struct RefusalCase {
    // The name goes into the failure message, as many of the texts differ by one value only.
    const char* name;
    std::string text;
    const char* refusal;
};

// The refusal against the start it should have ("": accepted).
void ExpectRefusal(const std::string& refusal, const char* start, const std::string& name)
{
    // Searching for an empty string succeeds at position 0 of any text, so without this branch a
    // case that should be accepted would pass on any refusal.
    if (*start == '\0')
        EXPECT_EQ(refusal, "") << name;
    else
        EXPECT_EQ(refusal.find(start), 0u) << name << ": " << refusal;
}

// n conductors 10 x 10 um in a row, or n layers of 1 um (each a line).
std::string Conductors(int n)
{
    std::string t;
    // Conductor k spans 20k to 20k + 10 um, which leaves gaps of 10 um: c0 is at 0 to 10, c1 at 20
    // to 30. Neighbours neither touch nor overlap, so the count is the only thing that can be
    // refused.
    for (int k = 0; k < n; ++k)
        t += "SIGNAL c" + std::to_string(k) + " X1=" + std::to_string(20 * k) + " Z1=200 X2=" +
             std::to_string(20 * k + 10) + " Z2=210 SIGMA=5.8E7\n";
    return t;
}
// Layers are numbered downwards because the top line of a stack is its highest layer. Each is 410
// / n um thick, so 200 layers of 2.05 um keep the board's height of 410 um and the trace at 200 um
// stays inside.
std::string Layers(int n)
{
    std::string t;
    for (int k = n; k > 0; --k) t += "ILD" + std::to_string(k) + " H=" + std::to_string(410.0 / n) + " E=4 TAND=0\n";
    return t;
}

}  // namespace

// Values a board's cross-section does not hold are refused as the input is read (counts, the
// sweep) or checked (sizes, materials, the extent), naming the line, the field and the value as
// written; the values at each bound are accepted.
TEST(FsvrInput, ValuesABoardDoesNotHoldAreRefusedByLine)
{
    // This has to match the board's two layer lines exactly, including the line break between
    // them, for Board to find it.
    const std::string layerLines = "ILD2 H=210 E=4.3 TAND=0.01\nILD1 H=200 E=4.3 TAND=0.01\n";
    const RefusalCase cases[] = {
        {"the board", kBoard, ""},
        // The sweep.
        {"a negative start", Board("BEGIN=1E6", "BEGIN=-1E6"),
         "line 11 (FREQUENCY): BEGIN \"-1E6\" is not a frequency above 0 Hz and at most 1e+12 Hz"},
        {"a start of 0", Board("BEGIN=1E6", "BEGIN=0"), "line 11 (FREQUENCY): BEGIN \"0\" is not a frequency above 0 Hz"},
        {"a start that is no number", Board("BEGIN=1E6", "BEGIN=nan"), "line 11 (FREQUENCY): BEGIN \"nan\" is not a finite number"},
        {"a stop past the bound", Board("END=1E10", "END=1.5e12"), "line 11 (FREQUENCY): END \"1.5e12\" is not a frequency"},
        {"a stop of 1e300", Board("END=1E10", "END=1E300"), "line 11 (FREQUENCY): END \"1E300\" is not a frequency"},
        {"a stop at the bound", Board("END=1E10", "END=1E12"), ""},
        {"a stop below the start", Board("END=1E10", "END=1E5"), "line 11 (FREQUENCY): END \"1E5\" lies below BEGIN \"1E6\""},
        {"no points", Board("POINTS=5", "POINTS=0"), "line 11 (FREQUENCY): POINTS \"0\" is not an integer from 1 to 10000"},
        {"negative points", Board("POINTS=5", "POINTS=-5"), "line 11 (FREQUENCY): POINTS \"-5\" is not an integer from 1 to 10000"},
        {"one point", Board("POINTS=5", "POINTS=1"), ""},
        {"the most points", Board("POINTS=5", "POINTS=10000"), ""},
        // Counts, refused at the line past the bound.
        {"the most conductors", Board("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n", Conductors(32)), ""},
        {"one conductor too many", Board("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n", Conductors(33)),
         "line 41: the CONDUCTORS section holds more than 32 conductors"},
        {"the most layers", Board(layerLines, Layers(200)), ""},
        {"one layer too many", Board(layerLines, Layers(201)), "line 5: the STACK section holds more than 200 layers"},
        // The extent against the smallest feature (10 um: the planes, the trace's thickness).
        {"a conductor 1e12 um wide", Board("X2=200", "X2=1e12"),
         "line 9 (SIGNAL a): reaches 1e+12 UM from the origin, 1e+11 times the cross-section's smallest feature "
         "(the 10 UM thickness of TOPPLANE, line 4; at most 1e+06 times it)"},
        {"a conductor at 1e12 um", Board("X1=100 Z1=200 X2=200", "X1=1e12 Z1=200 X2=1000000000100"),
         "line 9 (SIGNAL a): reaches 1e+12 UM from the origin"},
        {"a conductor within 1e6 features", Board("X1=100 Z1=200 X2=200", "X1=9999800 Z1=200 X2=9999900"), ""},
        {"a conductor just past them", Board("X1=100 Z1=200 X2=200", "X1=9999800 Z1=200 X2=10000100"),
         "line 9 (SIGNAL a): reaches 1.00001e+07 UM"},
        {"a plane 1e12 um thick", Board("BACKPLANE H=10", "BACKPLANE H=1e12"), "line 7 (BACKPLANE): reaches 1e+12 UM"},
        {"a layer 1e-12 um thin", Board("ILD2 H=210", "ILD2 H=1e-12"),
         "line 4 (TOPPLANE): reaches 210 UM from the origin, 2.1e+14 times the cross-section's smallest feature "
         "(the 1e-12 UM thickness of ILD2, line 5"},
        // Sizes and materials.
        {"a layer without thickness", Board("ILD1 H=200", "ILD1 H=0"), "line 6 (ILD1): H \"0\" is not a thickness above 0"},
        {"a layer thickness that is no number", Board("ILD1 H=200", "ILD1 H=nan"), "line 6 (ILD1): H \"nan\" is not a finite number"},
        {"a plane without H=", Board("BACKPLANE H=10", "BACKPLANE"), "line 7 (BACKPLANE): gives no H= (a thickness above 0)"},
        {"a permittivity below 1", Board("ILD1 H=200 E=4.3", "ILD1 H=200 E=0.5"),
         "line 6 (ILD1): E \"0.5\" is not a relative permittivity from 1 to 1000"},
        {"a permittivity of 1e308", Board("ILD2 H=210 E=4.3", "ILD2 H=210 E=1e308"), "line 5 (ILD2): E \"1e308\" is not"},
        {"the largest permittivity", Board("ILD2 H=210 E=4.3", "ILD2 H=210 E=1000"), ""},
        {"a layer without E=", Board("ILD2 H=210 E=4.3", "ILD2 H=210"), "line 5 (ILD2): gives no E= (a relative permittivity"},
        {"a negative loss tangent", Board("TAND=0.01\nILD1", "TAND=-0.1\nILD1"), "line 5 (ILD2): TAND \"-0.1\" is not a loss tangent from 0 to 1"},
        {"a loss tangent of 1e308", Board("TAND=0.01\nILD1", "TAND=1e308\nILD1"), "line 5 (ILD2): TAND \"1e308\" is not"},
        {"a conductivity of 1e30", Board("Z2=210 SIGMA=5.8E7", "Z2=210 SIGMA=1e30"),
         "line 9 (SIGNAL a): SIGMA \"1e30\" is not a conductivity from 1000 to 1e+08 S/m"},
        {"a conductivity of 0", Board("Z2=210 SIGMA=5.8E7", "Z2=210 SIGMA=0"), "line 9 (SIGNAL a): SIGMA \"0\" is not"},
        {"no conductivity", Board("Z2=210 SIGMA=5.8E7", "Z2=210"), "line 9 (SIGNAL a): gives no SIGMA= (a conductivity"},
        {"a plane of 1e-300 S/m", Board("BACKPLANE H=10 SIGMA=5.8E7", "BACKPLANE H=10 SIGMA=1e-300"),
         "line 7 (BACKPLANE): SIGMA \"1e-300\" is not a conductivity"},
        {"a conductor of no width", Board("X2=200", "X2=100"), "line 9 (SIGNAL a): X1 \"100\", X2 \"100\": the width is not above 0"},
        {"a conductor of no thickness", Board("Z2=210", "Z2=200"), "line 9 (SIGNAL a): Z1 \"200\", Z2 \"200\": the thickness is not above 0"},
        {"a trapezoid of negative top width", Board("Z2=210 SIGMA", "Z2=210 X3=150 Z3=210 X4=160 SIGMA"),
         "line 9 (SIGNAL a): X3 \"150\", X4 \"160\": the top width is below 0"},
        {"a coordinate that is no number", Board("X1=100", "X1=inf"), "line 9 (SIGNAL a): X1 \"inf\" is not a finite number"},
        // The roughness model.
        {"a roughness of 1e308 um", Board("ANALYSIS\n", "GCMODEL\nph=1e308\nANALYSIS\n"),
         "line 11 (GCMODEL PH): PH \"1e308\" is not a roughness length from 0 to 100 um"},
        {"a negative roughness", Board("ANALYSIS\n", "GCMODEL\nsrms=-1\nANALYSIS\n"), "line 11 (GCMODEL SRMS): SRMS \"-1\" is not"},
        {"a roughness conductivity of 0", Board("ANALYSIS\n", "GCMODEL\nsigma=0\nANALYSIS\n"), "line 11 (GCMODEL SIGMA): SIGMA \"0\" is not"},
        {"a reference frequency past the bound", Board("ANALYSIS\n", "GCMODEL\nreffreq=2e12\nANALYSIS\n"),
         "line 11: REFFREQ \"2e12\" is not a frequency"},
    };
    // No output form is passed and the board has no GCTLMODELA line, so the GCMODEL cases show
    // that the range of a roughness value is checked even when no roughness sweep is asked for.
    for (const auto& c : cases) ExpectRefusal(Refusal(c.text), c.refusal, c.name);
}

namespace {

// A conductor outline as the input draws it (um): the bottom face from bl to br at z1, the top
// face from tl to tr at z2; a rectangle when both faces agree.
struct Shape {
    // The corners are expected with left not beyond right and z1 below z2. SharedArea relies on
    // that, because it walks them counterclockwise.
    double bl, br, tl, tr, z1, z2;
};
// Takes both x values first and then both z values, unlike the input line, which alternates X1 Z1
// X2 Z2.
Shape Rect(double x1, double x2, double z1, double z2) { return {x1, x2, x1, x2, z1, z2}; }
Shape Trap(double bl, double br, double tl, double tr, double z1, double z2) { return {bl, br, tl, tr, z1, z2}; }

// Writes the outline as the field part of a conductor line, with a conductivity inside the
// accepted range so that only the geometry can be refused.
std::string Fields(const Shape& s)
{
    std::ostringstream f;
    // With 17 digits a double survives the trip through text, so the parser sees the same
    // coordinates that SharedArea works with.
    f.precision(17);
    // A rectangle is given by two opposite corners. For a trapezoid, X2 and Z2 are the bottom
    // right corner instead, so Z2 repeats z1, and the top face follows as X3, Z3 and X4. The
    // outline 0..100 below and 10..90 above gives X1=0 Z1=200 X2=100 Z2=200 X3=90 Z3=210 X4=10.
    if (s.bl == s.tl && s.br == s.tr)
        f << "X1=" << s.bl << " Z1=" << s.z1 << " X2=" << s.br << " Z2=" << s.z2;
    else
        f << "X1=" << s.bl << " Z1=" << s.z1 << " X2=" << s.br << " Z2=" << s.z1 << " X3=" << s.tr << " Z3=" << s.z2
          << " X4=" << s.tl;
    return f.str() + " SIGMA=5.8E7\n";
}

// The area two convex outlines share, by clipping one with the other's sides (Sutherland-Hodgman).
double SharedArea(const Shape& a, const Shape& b)
{
    using P = std::pair<double, double>;
    // Both outlines list their corners counterclockwise from the bottom left. The clipping needs
    // this order for the second one, since it takes the left of each side as the inside.
    std::vector<P> poly = {{a.bl, a.z1}, {a.br, a.z1}, {a.tr, a.z2}, {a.tl, a.z2}};
    const P clip[4] = {{b.bl, b.z1}, {b.br, b.z1}, {b.tr, b.z2}, {b.tl, b.z2}};
    // Each round cuts the remaining polygon along one side of b; once nothing is left the area is
    // 0 and the loop can stop.
    for (int s = 0; s < 4 && !poly.empty(); ++s) {
        const P p = clip[s], q = clip[(s + 1) % 4];
        // The top face of a triangle (tl equal to tr) is a side of no length. It has no direction
        // and so nothing to cut along.
        if (p == q) continue;
        // The cross product is positive to the left of the side and 0 on it. For the bottom side
        // from (0, 200) to (100, 200), the point (50, 205) gives 100 * 5 = 500 and is inside.
        // Points on the side are kept, so outlines that only touch shrink to a line or a point
        // with area 0.
        auto inside = [&](const P& v) {
            return (q.first - p.first) * (v.second - p.second) - (q.second - p.second) * (v.first - p.first) >= 0;
        };
        std::vector<P> out;
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const P u = poly[k], v = poly[(k + 1) % poly.size()];
            // du and dv are the distances of the two ends from the side, multiplied by the side's
            // length; that factor cancels in the ratio below.
            const double du = (q.first - p.first) * (u.second - p.second) - (q.second - p.second) * (u.first - p.first);
            const double dv = (q.first - p.first) * (v.second - p.second) - (q.second - p.second) * (v.first - p.first);
            if (inside(u)) out.push_back(u);
            // One end is inside and the other outside, so the edge crosses the side and the
            // crossing becomes a corner. The signs differ, so du - dv cannot be 0 in the division.
            // With a right side at x = 100 and 10 high, an edge from x = 90 to 190 has du = 100
            // and dv = -900, so t = 0.1 and the new corner lies at x = 100.
            if ((du >= 0) != (dv >= 0)) {
                const double t = du / (du - dv);
                out.push_back({u.first + t * (v.first - u.first), u.second + t * (v.second - u.second)});
            }
        }
        // The next side cuts what this one has left, so the order of the sides does not change the
        // shared region.
        poly = out;
    }
    // The shoelace sum gives twice the area, hence the halving at the end; an empty polygon gives
    // 0. Two rectangles that share x 90 to 100 and z 205 to 210 give 50 square um.
    double area = 0.0;
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const P u = poly[k], v = poly[(k + 1) % poly.size()];
        area += u.first * v.second - v.first * u.second;
    }
    return std::fabs(area) / 2;
}

// The shared area can only confirm OVERLAP; TOUCH and APART both have area 0 and are told apart by
// the refusal.
enum class Meet { APART, TOUCH, OVERLAP };

}  // namespace

// Two conductors are judged by their whole outlines, in either order: outlines that share area
// overlap (refused whatever their kinds); outlines that meet without sharing area touch, which is
// one conductor electrically (refused with a signal among them; two RETURN conductors may touch);
// apart outlines are taken, also within each other's bounding box. The stripline board: planes at
// 0 and 410 um, lines 9 and 10 the two conductors.
TEST(FsvrInput, ConductorsMeetByTheirWholeOutlines)
{
    // The slants rise at 45 degrees: at height z the right side is at x = 300 - z. At z = 205 that
    // is 95, so a rectangle with its lower left corner at 95 touches, and one starting at 93
    // overlaps.
    const Shape slim = Trap(0, 100, 10, 90, 200, 210);    // narrower on top
    // The right side leans outwards, to x = 105 at z = 205, so a rectangle starting at 105 there
    // shares area with the overhang above it.
    const Shape wide = Trap(0, 100, -10, 110, 200, 210);  // wider on top
    // The right side falls from 100 to 60 over 10 um of height and is at x = 68 at z = 208. A
    // rectangle starting at 69 is therefore apart, although at mid height the outline still
    // reaches to 80.
    const Shape steep = Trap(0, 100, 40, 60, 200, 210);
    // Both top corners are at x = 50. At z = 206 the right side is at 70, so a rectangle from 60
    // cuts into it and one from 80 stays clear.
    const Shape triangle = Trap(0, 100, 50, 50, 200, 210);
    // The last rows bracket the tolerance for touching: a gap of 0.001 um still counts as contact,
    // a gap of 0.1 um does not.
    const struct {
        const char* name;
        Shape a, b;
        Meet meet;
    } cases[] = {
        {"rectangles apart", Rect(0, 100, 200, 210), Rect(150, 250, 200, 210), Meet::APART},
        {"rectangles sharing a side", Rect(0, 100, 200, 210), Rect(100, 200, 200, 210), Meet::TOUCH},
        {"rectangles sharing a corner", Rect(0, 100, 200, 210), Rect(100, 200, 210, 220), Meet::TOUCH},
        {"a rectangle standing on another", Rect(0, 100, 200, 210), Rect(20, 80, 210, 220), Meet::TOUCH},
        {"rectangles overlapping by a corner", Rect(0, 100, 200, 210), Rect(90, 190, 205, 215), Meet::OVERLAP},
        {"a rectangle nested in another", Rect(0, 100, 190, 230), Rect(40, 60, 200, 210), Meet::OVERLAP},
        {"the same rectangle twice", Rect(0, 100, 200, 210), Rect(0, 100, 200, 210), Meet::OVERLAP},
        {"rectangles crossing", Rect(0, 300, 200, 205), Rect(100, 120, 190, 220), Meet::OVERLAP},
        {"a rectangle under a wider top's overhang", wide, Rect(105, 150, 205, 210), Meet::OVERLAP},
        {"a rectangle nested in a wider top's overhang", wide, Rect(-6, -2, 207, 209), Meet::OVERLAP},
        {"a rectangle beside a slant, within its box", slim, Rect(96, 120, 208, 210), Meet::APART},
        {"a rectangle beside a steep slant, over its mid-height width", steep, Rect(69, 89, 208, 210), Meet::APART},
        {"a rectangle's corner on a slant", slim, Rect(95, 120, 205, 210), Meet::TOUCH},
        {"a rectangle into a slant", slim, Rect(93, 120, 205, 210), Meet::OVERLAP},
        {"trapezoids sharing a slant", slim, Trap(100, 200, 90, 200, 200, 210), Meet::TOUCH},
        {"trapezoids apart across a slant", slim, Trap(101, 200, 91, 200, 200, 210), Meet::APART},
        {"a wider top standing on a narrower one", slim, Trap(10, 90, 0, 100, 210, 220), Meet::TOUCH},
        {"a wider top over a narrower one, apart", slim, Trap(10, 90, 0, 100, 211, 220), Meet::APART},
        {"a wider top reaching into a narrower one", slim, Trap(10, 90, 0, 100, 209, 220), Meet::OVERLAP},
        {"a rectangle into a triangle", triangle, Rect(60, 120, 206, 210), Meet::OVERLAP},
        {"a rectangle beside a triangle, within its box", triangle, Rect(80, 120, 206, 210), Meet::APART},
        {"sides that meet to round-off", Rect(0.3, 1.3, 200, 210), Rect(1.3, 2.3, 200, 210), Meet::TOUCH},
        {"a gap of a nanometre", Rect(0, 100, 200, 210), Rect(100.001, 200, 200, 210), Meet::TOUCH},
        {"a gap of 0.1 um", Rect(0, 100, 200, 210), Rect(100.1, 200, 200, 210), Meet::APART},
    };
    for (const auto& c : cases) {
        // Tests the table itself before the parser: a row marked OVERLAP must share area and the
        // others must not. The threshold of 1e-9 square um absorbs round-off from the clipping.
        EXPECT_EQ(SharedArea(c.a, c.b) > 1e-9, c.meet == Meet::OVERLAP) << c.name;
        // Clipping treats its two arguments differently, so the reversed call checks that the
        // result does not depend on which outline does the cutting.
        EXPECT_EQ(SharedArea(c.b, c.a) > 1e-9, c.meet == Meet::OVERLAP) << c.name;
        // Swapping the outlines while the kinds stay in place also lets both outlines of the mixed
        // pair be the SIGNAL once and the RETURN once.
        for (bool swapped : {false, true}) {
            for (const char* kinds : {"SS", "RR", "SR"}) {
                // The trailing blank separates the name from the first field; it is cut off again
                // below where the name goes into the expected message.
                const std::string first = kinds[0] == 'S' ? "SIGNAL P " : "RETURN P ";
                const std::string second = kinds[1] == 'S' ? "SIGNAL Q " : "RETURN Q ";
                const std::string text =
                    Board("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n",
                          first + Fields(swapped ? c.b : c.a) + second + Fields(swapped ? c.a : c.b));
                // The refusal is reported at the later of the two lines and names the earlier one
                // as the other party, whichever outline was written first.
                const std::string at = "line 10 (" + second.substr(0, second.size() - 1) + "): ";
                const std::string other = first.substr(0, first.size() - 1) + " (line 9)";
                // Stays empty, meaning accepted, for outlines that are apart and for two RETURN
                // conductors that touch.
                std::string expected;
                if (c.meet == Meet::OVERLAP) expected = at + "overlaps " + other + ", ";
                if (c.meet == Meet::TOUCH && std::string(kinds) != "RR") expected = at + "touches " + other + ": ";
                ExpectRefusal(Refusal(text), expected.c_str(),
                              std::string(c.name) + ", " + kinds + (swapped ? ", swapped" : ""));
            }
        }
    }
    // The refusal tells how deep the outlines overlap: the rectangle reaches 5 um over the wider
    // top's slant at its top corner, 5 / sqrt(2) from the slant.
    EXPECT_EQ(Refusal(Board("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n",
                            "SIGNAL A " + Fields(wide) + "SIGNAL B " + Fields(Rect(105, 150, 205, 210)))),
              "line 10 (SIGNAL B): overlaps SIGNAL A (line 9), 3.53553 UM deep: the outlines share area, and "
              "conductors must lie apart");
}

// Conductors keep apart from the planes (the solvers take none that touches one), judged by the
// outline's lowest and highest points.
TEST(FsvrInput, ConductorsKeepApartFromThePlanes)
{
    const std::string a = "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n";
    // The layers are 200 and 210 um high, so the plane faces lie at 0 and 410 um. For the
    // trapezoid Z2 is 400 and only Z3 reaches 410, so the top face has to be looked at as well.
    // Contact is refused for a RETURN too, unlike contact between two RETURN conductors. Without a
    // top plane nothing lies at 410 um, and a conductor may stand on the stack there.
    const RefusalCase cases[] = {
        {"on the back plane", Board(a, "SIGNAL a X1=0 Z1=0 X2=100 Z2=10 SIGMA=5.8E7\n"),
         "line 9 (SIGNAL a): lies on BACKPLANE (line 7), whose face lies at 0 UM: a conductor must keep apart from "
         "the planes"},
        {"a return on the back plane", Board(a, "RETURN r X1=0 Z1=0 X2=100 Z2=10 SIGMA=5.8E7\n"),
         "line 9 (RETURN r): lies on BACKPLANE (line 7)"},
        {"into the back plane", Board(a, "SIGNAL a X1=0 Z1=-5 X2=100 Z2=10 SIGMA=5.8E7\n"),
         "line 9 (SIGNAL a): reaches 5 UM into BACKPLANE (line 7)"},
        {"a trapezoid's top face under the top plane",
         Board(a, "SIGNAL a X1=0 Z1=400 X2=100 Z2=400 X3=90 Z3=410 X4=10 SIGMA=5.8E7\n"),
         "line 9 (SIGNAL a): lies on TOPPLANE (line 4), whose face lies at 410 UM"},
        {"0.1 um above the back plane", Board(a, "SIGNAL a X1=0 Z1=0.1 X2=100 Z2=10 SIGMA=5.8E7\n"), ""},
        {"on the substrate alone",
         Replaced(Board(a, "SIGNAL a X1=0 Z1=0 X2=100 Z2=10 SIGMA=5.8E7\n"), "BACKPLANE", "SUBSTRATE"),
         "line 9 (SIGNAL a): lies on SUBSTRATE (line 7)"},
        {"on the stack without a top plane",
         Replaced(Board("TOPPLANE H=10 SIGMA=5.8E7\n", ""), a, "SIGNAL a X1=0 Z1=410 X2=100 Z2=420 SIGMA=5.8E7\n"), ""},
    };
    for (const auto& c : cases) ExpectRefusal(Refusal(c.text), c.refusal, c.name);
}

// With GCTLMODELA 1 a table is swept with the roughness and the wideband dielectric model of the
// GCMODEL section: every value that sweep reads is checked with the input, naming its line; the
// stack-up template's section is taken, and an RLGC model (which does not sweep) takes any.
TEST(FsvrInput, TheRoughnessSweepsSettingsAreCheckedWithTheInput)
{
    const std::string gc = "GCMODEL\nsigma=5.8E7\nph=4.5\npw=9.4\nsrms=0.8\nreffreq=1E9\nver=2\n";  // 10-16
    auto input = [](const std::string& section, const std::string& tand = "0.01", const std::string& end = "1E10") {
        std::string t = Board("ANALYSIS\n", section + "ANALYSIS\n");
        t = Replaced(t, "TAND=0.01", "TAND=" + tand);
        t = Replaced(t, "END=1E10", "END=" + end);
        // The pattern includes the line break, so it matches the closing END line and not the END=
        // field of FREQUENCY.
        return Replaced(t, "END\n", "GCTLMODELA 1\nEND\n");
    };
    // The loss tangent limits follow from pi / (2 ln(top / REFFREQ)). To 10 GHz over 1 GHz it is
    // 0.6822, so 0.6 is accepted; to 20 GHz it falls to about 0.524 and 0.6 is refused; to 1 THz
    // it is about 0.227, between the 0.2 and 0.3 tried. With the stop below the reference
    // frequency the logarithm is negative and sets no limit, so a loss tangent of 1 is taken.
    const RefusalCase cases[] = {
        {"the template's section", input(gc), ""},
        {"no GCMODEL section", input(""),
         "line 12 (GCTLMODELA): GCTLMODELA 1 sweeps the table with the conductor roughness and the wideband "
         "dielectric model that a GCMODEL section sets, and the input has none"},
        {"GCTLMODELA 2", Replaced(input(gc), "GCTLMODELA 1", "GCTLMODELA 2"),
         "line 19 (GCTLMODELA): GCTLMODELA \"2\" is neither 0 (the plain sweep) nor 1"},
        {"GCTLMODELA 0 with an unknown version", Replaced(Replaced(input(gc), "GCTLMODELA 1", "GCTLMODELA 0"), "ver=2", "ver=7"), ""},
        {"an unknown version", Replaced(input(gc), "ver=2", "ver=7"),
         "line 16 (GCMODEL VER): VER \"7\" is not a roughness model version; the versions are 0 (no roughness), 2 "
         "and 21 (spherical nodules), 11 (Hammerstad-Jensen)"},
        {"version 1", Replaced(input(gc), "ver=2", "ver=1"),
         "line 16 (GCMODEL VER): VER \"1\" is a version this solver does not sweep (MKL_ONLY_MODE)"},
        {"version 3", Replaced(input(gc), "ver=2", "ver=3"), "line 16 (GCMODEL VER): VER \"3\" is a version this"},
        {"roughness values without a version", Replaced(input(gc), "ver=2\n", ""),
         "line 10 (GCMODEL): the section gives SIGMA= but no VER=, which takes no roughness (0); give the roughness "
         "model's version: 0 (no roughness), 2 and 21 (spherical nodules), 11 (Hammerstad-Jensen)"},
        {"neither roughness values nor a version", input("GCMODEL\nreffreq=1E9\n"), ""},
        {"nodules without their width", Replaced(input(gc), "pw=9.4\n", ""),
         "line 15 (GCMODEL VER): VER \"2\" (spherical nodules) reads SIGMA=, PH= and PW=, and the GCMODEL section "
         "(line 10) gives no PW="},
        {"version 21 without a conductivity", Replaced(Replaced(input(gc), "ver=2", "ver=21"), "sigma=5.8E7\n", ""),
         "line 15 (GCMODEL VER): VER \"21\" (spherical nodules) reads SIGMA=, PH= and PW=, and the GCMODEL section "
         "(line 10) gives no SIGMA="},
        {"Hammerstad-Jensen without a roughness", Replaced(Replaced(input(gc), "ver=2", "ver=11"), "srms=0.8\n", ""),
         "line 15 (GCMODEL VER): VER \"11\" (Hammerstad-Jensen) reads SIGMA= and SRMS="},
        {"Hammerstad-Jensen", Replaced(input(gc), "ver=2", "ver=11"), ""},
        {"no roughness", input("GCMODEL\nreffreq=1E9\nver=0\n"), ""},
        {"no reference frequency", input("GCMODEL\nver=0\n"),
         "line 10 (GCMODEL): the section gives no REFFREQ= (the reference frequency of the wideband dielectric"},
        // The wideband dielectric model's range: loss tangents below pi / (2 ln(top / REFFREQ)).
        {"a loss tangent of 1 to 10 GHz", input(gc, "1"),
         "line 5 (ILD2): TAND \"1\" is beyond the wideband dielectric model that GCTLMODELA 1 sweeps with to 1e+10 Hz "
         "(REFFREQ 1e+09 Hz): its permittivity, and C, would fall to 0 or below there; loss tangents below 0.6822 "
         "hold"},
        {"a loss tangent of 0.6 to 10 GHz", input(gc, "0.6"), ""},
        {"a loss tangent of 0.6 to 20 GHz", input(gc, "0.6", "2E10"), "line 5 (ILD2): TAND \"0.6\" is beyond"},
        {"a loss tangent of 0.3 to 1 THz", input(gc, "0.3", "1E12"), "line 5 (ILD2): TAND \"0.3\" is beyond"},
        {"a loss tangent of 0.2 to 1 THz", input(gc, "0.2", "1E12"), ""},
        {"a loss tangent of 1 below the reference frequency", input(Replaced(gc, "1E9", "1E11"), "1", "5E10"), ""},
    };
    for (const auto& c : cases) {
        // The table form is set by hand because the board has no OUTPUT line. The result is kept,
        // since the RLGC check below expects the same message for GCTLMODELA 2 and acceptance for
        // the other cases.
        const std::string r = Refusal(c.text, FSVR_FORM_TABLE);
        ExpectRefusal(r, c.refusal, c.name);
        // An RLGC model is not swept: only GCTLMODELA's own value is checked for it.
        EXPECT_EQ(Refusal(c.text, FSVR_FORM_RLGC), r.find("GCTLMODELA \"2\"") == std::string::npos ? "" : r) << c.name;
    }
}
