/*
 * Checks the text that TStackup makes from a stack-up file: the cross-section, the solver input
 * built around it, and the refusals that take its place. Apart from the template check, each test
 * writes a ".fsv" text to a temporary directory, loads it through the constructor, then asks for
 * the output and reads Error() and ErrorLine(). Layers are listed from the top down but heights
 * count up from the bottom of the lowest non-plane layer, so expected coordinates are worked out
 * from the last entry upwards. A refusal has to leave the caller's lines alone, which the entry
 * "kept" makes visible.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fsvr/stub/FSvrParsedInput.h"
#include "fsvr/stackup/StackupFiles.h"
#include "fsvr/stackup/TStackup.h"

using namespace ORV;
using orvtest::StackupText;

namespace {

// Loads the text and returns its cross-section. A refusal is a non-fatal failure that prints
// Error(), so the caller still compares what came back and a table of cases runs on to its end.
std::string CrossSection(const std::string& fsv)
{
    orvtest::TempDir dir;
    TStackup s(dir.Write("s.fsv", fsv));
    std::string text;
    EXPECT_TRUE(s.CrossSectionText(text)) << s.Error();
    return text;
}

// Writes the stack-up's solver input: made when error is "", else refused with Error() starting
// with it and ErrorLine() line, the lines left as they were.
void ExpectSolverInput(const std::string& fsv, const char* error, long line)
{
    orvtest::TempDir dir;
    TStackup s(dir.Write("s.fsv", fsv));
    // A vector that is not empty to begin with shows both a clearing and a partial write on
    // refusal; an empty one would hide the first.
    std::vector<std::string> lines = {"kept"};
    const bool made = s.WriteSolverInput(lines);
    EXPECT_EQ(made, *error == '\0');
    // Success needs its own exact comparison: every string starts with "", so the prefix test
    // below would accept any error text for a case that expects none.
    if (*error == '\0')
        EXPECT_EQ(s.Error(), "");
    else
        EXPECT_EQ(s.Error().find(error), 0u) << s.Error();
    // Accepted cases pass 0 here, so a successful write must also report no line.
    EXPECT_EQ(s.ErrorLine(), line);
    if (!made) EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

// The leading 0 is only text in the entry. When this layer stands third, as in the "two planes"
// case, it comes out as ILM2, because the position in the list numbers it.
const char* const kSignal = "0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL";
// Width 5 and EDW 0.5 from x = 0 give a wide face from 0 to 5 and a narrow face from 0.5 to 4.5,
// the corners X1 to X4 expected below.
const char* const kTrace = "0, SE, 5, 0.5, 10, 0, a, b, TOP";

}  // namespace

// Pins the size, the line count and the ending of the template. Each of the 36 lines ends in two
// characters, so 72 of the 509 are line ends, and an edit of the template has to update both
// numbers here.
TEST(FsvrStackupInput, TemplateHasItsThirtySixLines)
{
    const std::string t = TStackup::Template();
    EXPECT_EQ(t.size(), 509u);
    std::size_t lines = 0;
    // The condition stores the position of the next line end in at, and the step of 2 moves past
    // that pair so that it is not found again. The loop stops when find returns npos.
    for (std::size_t at = 0; (at = t.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 36u);
    // The text has to close with a complete line end after END; without it the count above would
    // be one short of the number of lines.
    EXPECT_EQ(t.compare(t.size() - 5, 5, "END\r\n"), 0);
}

// Compares the whole solver input line by line, so any added, dropped or reordered line fails. The
// trace sits on the 4 UM dielectric: its wide face is at Z = 4 and its narrow face at 4 + 1.4 =
// 5.4. With no top plane in the file, TOPPLANE is still written, with H=0.
TEST(FsvrStackupInput, SolverInputOfTheMicrostripExample)
{
    orvtest::TempDir dir;
    TStackup s(dir.Write("ms.fsv", orvtest::MicrostripStackup()));
    std::vector<std::string> lines;
    ASSERT_TRUE(s.WriteSolverInput(lines)) << s.Error();
    // Stops the test before lines[2] is read from a vector that is too short.
    ASSERT_GT(lines.size(), 3u);
    // The comment line ends in 14 digits starting with 20 that cannot be fixed in advance, so it
    // is matched by pattern.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("\\* Orvane's Kestrova Generated Layer Stackup "
                                                      "for TL1 on 20[0-9]{12}")))
        << lines[2];
    // Once checked, the varying line is replaced by a fixed text so that the complete vector can
    // be compared in one step.
    lines[2] = "<comment>";
    // NAME, STACK and CONDUCTORS follow each other here without the blank lines that
    // CrossSectionText puts between them, so the two expected forms cannot be copied from one
    // another.
    const std::vector<std::string> expected = {
        "ORVFSvr 2015.12.01", "", "<comment>", "", "LINEARUNITS UM", "",
        "NAME TL1", "STACK", "TOPPLANE H=0",
        "ILM0 Z=4 H=1.4 E=1 TAND=0 SIGMA=5.8e7",
        "ILD1 Z=0 H=4 E=4.2 TAND=0.02",
        "SUBSTRATE H=0 SIGMA=5.8e7",
        "BACKPLANE H=1.4 SIGMA=5.8e7",
        "CONDUCTORS",
        "SIGNAL COND0 X1=0 Y1=0 Z1=4 X2=5 Y2=0 Z2=4 X3=4.5 Y3=0 Z3=5.4 X4=0.5 Y4=0 Z4=5.4 SIGMA=5.8e7 LAYER=ILM0",
        "", "", "GCMODEL", "sigma=5.8E7", "ph=4.5", "pw=9.4", "srms=0.8", "reffreq=1E9", "ver=2", "",
        "ANALYSIS", "Frequency  Begin=1E6  End=50E9 numberOfPoints=47", "Solver     static",
        "Output     tab", "", "SOLUTIONSETTING", "SOLVER induct:sfem", "", "INDUCTPRECOND sparse",
        "INDUCTMAXREGRID 7", "INDUCTRESIDERROR 0.001", "INDUCTREGRIDTHRESH 0.008",
        "INDUCTREGRIDFAC 0.12", "", "ZERONEGATIVERES 1", "", "MODE 1", "", "GCTLMODELA 1", "END"};
    EXPECT_EQ(lines, expected);
}

// Feeds the generated lines to the solver input parser and checks that the geometry of the
// stack-up file comes back, now in metres. This ties the writer to the reader: a keyword or unit
// changed on one side alone shows up here even if the literal comparison above is updated with it.
TEST(FsvrStackupInput, TheGeneratedInputParsesBackIntoTheCrossSection)
{
    orvtest::TempDir dir;
    TStackup s(dir.Write("ms.fsv", orvtest::MicrostripStackup()));
    std::vector<std::string> lines;
    ASSERT_TRUE(s.WriteSolverInput(lines));
    orvtest::ParsedInput parsed;
    parsed.Apply(lines);
    const FSvrData& root = parsed.root;
    const FSvrSettings& settings = parsed.settings;
    const FSvrStack* stack = parsed.stack;
    const std::vector<FSvrConductor*>& conductors = parsed.conductors;
    // UNIT = UM has to arrive as a factor of 1e-6, on which the lengths below rest: 4 UM becomes
    // 4e-6 m.
    EXPECT_DOUBLE_EQ(root.unitFactor, 1e-6);
    EXPECT_STREQ(settings.modelName, "TL1");
    // Guards the two indexed reads that follow. The plane is not counted as a layer, so three file
    // entries give two. The parsed order is from the bottom up, the reverse of the file's.
    ASSERT_EQ(stack->layerCount, 2);
    EXPECT_DOUBLE_EQ(stack->layers[0].thickness, 4e-6);  // the dielectric, lowest
    EXPECT_DOUBLE_EQ(stack->layers[0].er, 4.2);
    EXPECT_DOUBLE_EQ(stack->layers[0].tand, 0.02);
    EXPECT_DOUBLE_EQ(stack->layers[1].thickness, 1.4e-6);  // the signal layer, in air
    EXPECT_DOUBLE_EQ(stack->layers[1].er, 1.0);
    // TOPPLANE H=0 and SUBSTRATE H=0 in the text come back as no plane at all, so code reading the
    // stack has to expect null for both. The ground plane arrives as BACKPLANE.
    EXPECT_EQ(stack->top, nullptr);
    EXPECT_EQ(stack->substrate, nullptr);
    ASSERT_NE(stack->back, nullptr);
    EXPECT_DOUBLE_EQ(stack->back->thickness, 1.4e-6);
    EXPECT_DOUBLE_EQ(stack->back->sigma, 5.8e7);
    ASSERT_EQ(conductors.size(), 1u);
    const FSvrConductor& c = *conductors[0];
    EXPECT_STREQ(c.shape, "TRAPEZOIDAL");
    EXPECT_EQ(c.signal, 1);
    EXPECT_DOUBLE_EQ(c.x1, 0.0);
    EXPECT_DOUBLE_EQ(c.z1, 4e-6);
    // These lengths correspond to differences of written corners: 5 - 0 for the width, 4.5 - 0.5
    // for the top, 0.5 - 0 for its offset and 5.4 - 4 for the thickness. The tolerance of 1e-18 m
    // leaves room for rounding only.
    EXPECT_NEAR(c.width, 5e-6, 1e-18);
    EXPECT_NEAR(c.topWidth, 4e-6, 1e-18);
    EXPECT_NEAR(c.topOffset, 0.5e-6, 1e-18);
    EXPECT_NEAR(c.thickness, 1.4e-6, 1e-18);
    EXPECT_DOUBLE_EQ(c.sigma, 5.8e7);
    EXPECT_STREQ(c.layer, "ILM0");
    EXPECT_DOUBLE_EQ(root.gc.sigma, 5.8e7);
    EXPECT_EQ(root.gc.version, 2);
    EXPECT_DOUBLE_EQ(root.gc.refFreq, 1e9);
    // The example sets no sweep, so these are the defaults written into the input: 1E6 to 50E9 Hz
    // in 47 points.
    EXPECT_DOUBLE_EQ(settings.fStart, 1e6);
    EXPECT_DOUBLE_EQ(settings.fStop, 50e9);
    EXPECT_EQ(settings.points, 47);
    EXPECT_EQ(settings.outputForm, FSVR_FORM_TABLE);
    // The input says "induct:sfem"; the parsed setting is in capitals.
    EXPECT_STREQ(settings.solver, "INDUCT:SFEM");
    EXPECT_EQ(settings.mode, 1);
    EXPECT_EQ(settings.gcTlModel, 1);
}

TEST(FsvrStackupInput, PlaneLayoutsAndHeightsFromTheBottomOfTheLowestDielectric)
{
    // In "two planes" the stack is worked from the bottom: D2 fills 0 to 2, the signal layer 2 to
    // 3.4, and D1 starts at 3.4. Its HEIGHT "2.0" is printed as 2, while SIGMA keeps the file's
    // spelling 5e7. In the last case B's offset 3 puts the pair at 3 to 4 and 5 to 6; they become
    // COND0 and COND1, and the trace on A, first in the file, becomes COND2.
    const struct {
        const char* name;
        std::vector<std::string> layers;
        std::vector<std::string> traces;
        std::string expected;
    } cases[] = {
        {"two planes",
         {"0, GT, 1, 5e7, x, 1, 0, 0, y, PLANE", "1, D1, 2, 0, x, 4, 0.01, 0, y, MEDIUM", kSignal,
          "3, D2, 2.0, 0, x, 4, 0.01, 0, y, MEDIUM", "4, GB, 1, 5e7, x, 1, 0, 0, y, PLANE"},
         {kTrace},
         "NAME TL1\n\nSTACK\nTOPPLANE H=1 SIGMA=5e7\nILD1 Z=3.4 H=2 E=4 TAND=0.01\n"
         "ILM2 Z=2 H=1.4 E=1 TAND=0 SIGMA=5.8e7\nILD3 Z=0 H=2 E=4 TAND=0.01\n"
         "SUBSTRATE H=0 SIGMA=5e7\nBACKPLANE H=1 SIGMA=5e7\n\nCONDUCTORS\n"
         "SIGNAL COND0 X1=0 Y1=0 Z1=2 X2=5 Y2=0 Z2=2 X3=4.5 Y3=0 Z3=3.4 X4=0.5 Y4=0 Z4=3.4 "
         "SIGMA=5.8e7 LAYER=ILM2\n"},
        {"no plane: the last layer's lower face is the origin",
         {kSignal, "1, D, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM"},
         {kTrace},
         "NAME TL1\n\nSTACK\nILM0 Z=4 H=1.4 E=1 TAND=0 SIGMA=5.8e7\nILD1 Z=0 H=4 E=4.2 TAND=0.02\n"
         "\nCONDUCTORS\nSIGNAL COND0 X1=0 Y1=0 Z1=4 X2=5 Y2=0 Z2=4 X3=4.5 Y3=0 Z3=5.4 X4=0.5 Y4=0 "
         "Z4=5.4 SIGMA=5.8e7 LAYER=ILM0\n"},
        {"a lone top plane",
         {"0, GT, 1, 5e7, x, 1, 0, 0, y, PLANE", "1, D1, 3, 0, x, 4, 0, 0, y, MEDIUM",
          "2, TOP, 0.5, 5.8e7, x, 1, 0, 0, y, SIGNAL", "3, D2, 2, 0, x, 4, 0, 0, y, MEDIUM"},
         {"0, SE, 5, 0, 10, 0, a, b, TOP"},
         "NAME TL1\n\nSTACK\nTOPPLANE H=1 SIGMA=5e7\nILD1 Z=2.5 H=3 E=4 TAND=0\n"
         "ILM2 Z=2 H=0.5 E=1 TAND=0 SIGMA=5.8e7\nILD3 Z=0 H=2 E=4 TAND=0\n\nCONDUCTORS\n"
         "SIGNAL COND0 X1=0 Y1=0 Z1=2 X2=5 Y2=0 Z2=2 X3=5 Y3=0 Z3=2.5 X4=0 Y4=0 Z4=2.5 "
         "SIGMA=5.8e7 LAYER=ILM2\n"},
        {"two signal layers: the lower one's conductors first",
         {"0, A, 1.0, 5.8e7, x, 1, 0, 0, y, SIGNAL", "1, D1, 2, 0, x, 4, 0, 0, y, MEDIUM",
          "2, B, 1, 5.8e7, x, 4, 0, 3, y, SIGNAL", "3, D2, 2, 0, x, 4, 0, 0, y, MEDIUM",
          "4, G, 1, 5.8e7, x, 1, 0, 0, y, PLANE"},
         {"0, SE, 2, 0, 1, 0, a, b, A", "1, DIFF, 1, 0, 1, 1, a, b, B"},
         "NAME TL1\n\nSTACK\nTOPPLANE H=0\nILM0 Z=5 H=1 E=1 TAND=0 SIGMA=5.8e7\n"
         "ILD1 Z=3 H=2 E=4 TAND=0\nILM2 Z=2 H=1 E=4 TAND=0 SIGMA=5.8e7\nILD3 Z=0 H=2 E=4 TAND=0\n"
         "SUBSTRATE H=0 SIGMA=5.8e7\nBACKPLANE H=1 SIGMA=5.8e7\n\nCONDUCTORS\n"
         "SIGNAL COND0 X1=3 Y1=0 Z1=2 X2=4 Y2=0 Z2=2 X3=4 Y3=0 Z3=3 X4=3 Y4=0 Z4=3 SIGMA=5.8e7 LAYER=ILM2\n"
         "SIGNAL COND1 X1=5 Y1=0 Z1=2 X2=6 Y2=0 Z2=2 X3=6 Y3=0 Z3=3 X4=5 Y4=0 Z4=3 SIGMA=5.8e7 LAYER=ILM2\n"
         "SIGNAL COND2 X1=0 Y1=0 Z1=5 X2=2 Y2=0 Z2=5 X3=2 Y3=0 Z3=6 X4=0 Y4=0 Z4=6 SIGMA=5.8e7 LAYER=ILM0\n"},
    };
    // CrossSectionText is compared as one string, blank lines and final line end included.
    for (const auto& c : cases)
        EXPECT_EQ(CrossSection(StackupText(c.layers, c.traces)), c.expected) << c.name;
}

TEST(FsvrStackupInput, RefusesPlanesBetweenLayersAndHeightsThatDoNotRead)
{
    orvtest::TempDir dir;
    // The plane is the second of three entries, so it lies between the signal layer and the
    // dielectric.
    TStackup middle(dir.Write("m.fsv", StackupText({kSignal, "1, G, 1, 5e7, x, 1, 0, 0, y, PLANE",
                                                    "2, D, 4, 0, x, 4, 0, 0, y, MEDIUM"},
                                                   {kTrace})));
    std::vector<std::string> lines = {"kept"};
    EXPECT_FALSE(middle.WriteSolverInput(lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    EXPECT_NE(middle.Error().find("planes may only be the first and the last layer"), std::string::npos);

    // A height that does not read is refused naming the entry, the field and the line.
    TStackup bad(dir.Write("h.fsv", StackupText({kSignal, "1, D, thick, 0, x, 4, 0, 0, y, MEDIUM"}, {})));
    // The stack-up has no traces, so the height alone causes the refusal.
    EXPECT_FALSE(bad.WriteSolverInput(lines));
    EXPECT_EQ(bad.Error(), "LAYER_1's HEIGHT (field 3) \"thick\" is not a number");
    EXPECT_EQ(bad.ErrorLine(), 6);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});

    // An empty MODEL leaves a bare NAME line.
    TStackup unnamed(dir.Write("u.fsv", StackupText({kSignal}, {kTrace}, "UNIT = MM\n")));
    // A single signal layer with neither a dielectric nor a plane is enough for a solver input.
    // The vector still holds "kept" from before, and the fixed indices below only fit if the write
    // replaces its contents instead of appending.
    ASSERT_TRUE(unnamed.WriteSolverInput(lines));
    EXPECT_EQ(lines[6], "NAME");
    // The two spaces before "on" are where the empty name stands.
    EXPECT_EQ(lines[2].find("* Orvane's Kestrova Generated Layer Stackup for  on 20"), 0u);
}

// Values a board's cross-section does not hold are refused naming the entry, its field, the value
// as written and the line, and the solver input is not made; the values at each bound are taken.
TEST(FsvrStackupInput, ValuesABoardDoesNotHoldAreRefusedByEntry)
{
    const std::string top = "0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL";   // line 5
    const std::string diel = "1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM";  // line 6
    const std::string gnd = "2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE";    // line 7
    const std::string trace = "0, SE, 5, 0.5, 10, 0, a, b, TOP";           // line 9
    const std::string units = "UNIT = UM\nMODEL = TL1\n";
    const std::string sweep = "UNIT = UM\nMODEL = TL1\nFRFREQ = 1E6\nTOFREQ = 2E10\nNUMPTS = 11\n";  // 2-6
    // The pairs of cases sit close to each bound. For a width of 5, an etch of 2.5 leaves a narrow
    // face of no width and is accepted, while 3 is refused. With 1.4 as the smallest feature, an
    // offset of 1.3e6 is about 9.3e5 features away and passes; 1.4e6 plus the width of 5 is just
    // above 1e6 and fails. TOFREQ = 1E5 is refused against the default FRFREQ, quoted as "1E6"
    // though the file does not set it.
    const struct {
        const char* name;
        std::vector<std::string> layers, traces;
        std::string settings;
        const char* error;  // "" accepted
        long line;
    } cases[] = {
        {"the board", {top, diel, gnd}, {trace}, units, "", 0},
        {"a width that is no number", {top, diel, gnd}, {"0, SE, nan, 0.5, 10, 0, a, b, TOP"}, units,
         "TRACE_0's WIDTH (field 3) \"nan\" is not a finite number", 9},
        {"a width of 0", {top, diel, gnd}, {"0, SE, 0, 0, 10, 0, a, b, TOP"}, units,
         "TRACE_0's WIDTH (field 3) \"0\" is not a width above 0", 9},
        {"a negative width", {top, diel, gnd}, {"0, SE, -5, 0, 10, 0, a, b, TOP"}, units,
         "TRACE_0's WIDTH (field 3) \"-5\" is not a width above 0", 9},
        {"an empty width", {top, diel, gnd}, {"0, SE, , 0, 10, 0, a, b, TOP"}, units,
         "TRACE_0's WIDTH (field 3) \"\" is empty", 9},
        {"an etch past half the width", {top, diel, gnd}, {"0, SE, 5, 3, 10, 0, a, b, TOP"}, units,
         "TRACE_0's EDW (field 4) \"3\" is more than half the WIDTH of 5: the narrow face would have no width", 9},
        {"an etch of half the width", {top, diel, gnd}, {"0, SE, 5, 2.5, 10, 0, a, b, TOP"}, units, "", 0},
        {"a spacing that is no number", {top, diel, gnd}, {"0, SE, 5, 0.5, junk, 0, a, b, TOP"}, units,
         "TRACE_0's SPACING (field 5) \"junk\" is not a number", 9},
        {"a pair's spacing that is no number", {top, diel, gnd}, {"0, DIFF, 5, 0.5, 10, inf, a, b, TOP"}, units,
         "TRACE_0's SD (field 6) \"inf\" is not a finite number", 9},
        {"a plane of no height", {top, diel, "2, GND, 0, 5.8e7, x, 1, 0, 0, y, PLANE"}, {trace}, units,
         "LAYER_2's HEIGHT (field 3) \"0\" is not a thickness above 0", 7},
        {"a dielectric height that is no number", {top, "1, DIEL, nan, 0, x, 4.2, 0.02, 0, y, MEDIUM", gnd}, {trace},
         units, "LAYER_1's HEIGHT (field 3) \"nan\" is not a finite number", 6},
        {"a signal layer of 1e30 S/m", {"0, TOP, 1.4, 1e30, x, 1, 0, 0, y, SIGNAL", diel, gnd}, {trace}, units,
         "LAYER_0's CONDUCTIVITY (field 4) \"1e30\" is not a conductivity from 1000 to 1e+08 S/m", 5},
        {"a plane of 0 S/m", {top, diel, "2, GND, 1.4, 0, x, 1, 0, 0, y, PLANE"}, {trace}, units,
         "LAYER_2's CONDUCTIVITY (field 4) \"0\" is not a conductivity from 1000 to 1e+08 S/m", 7},
        {"a dielectric permittivity below 1", {top, "1, DIEL, 4, 0, x, 0.5, 0.02, 0, y, MEDIUM", gnd}, {trace}, units,
         "LAYER_1's PERMITTIVITY (field 6) \"0.5\" is not a relative permittivity from 1 to 1000", 6},
        {"a signal layer's permittivity of 1e9", {"0, TOP, 1.4, 5.8e7, x, 1e9, 0, 0, y, SIGNAL", diel, gnd}, {trace},
         units, "LAYER_0's PERMITTIVITY (field 6) \"1e9\" is not a relative permittivity from 1 to 1000", 5},
        {"a loss tangent of 2", {top, "1, DIEL, 4, 0, x, 4.2, 2, 0, y, MEDIUM", gnd}, {trace}, units,
         "LAYER_1's LOSSTANGENT (field 7) \"2\" is not a loss tangent from 0 to 1", 6},
        {"a plane's unused permittivity", {top, diel, "2, GND, 1.4, 5.8e7, x, none, 0, 0, y, PLANE"}, {trace}, units,
         "", 0},
        // The extent against the smallest feature (the 1.4 um metal layers).
        {"a trace 1e12 um wide", {top, diel, gnd}, {"0, SE, 1e12, 0.5, 10, 0, a, b, TOP"}, units,
         "TRACE_0 reaches 1e+12 UM from the origin, 7.142857e+11 times the cross-section's smallest feature (the "
         "1.4 UM HEIGHT of LAYER_2, line 7; at most 1e+06 times it)",
         9},
        {"a trace at 1e12 um", {"0, TOP, 1.4, 5.8e7, x, 1, 0, 1e12, y, SIGNAL", diel, gnd}, {trace}, units,
         "TRACE_0 reaches 1e+12 UM from the origin", 9},
        {"a trace within 1e6 features", {"0, TOP, 1.4, 5.8e7, x, 1, 0, 1.3e6, y, SIGNAL", diel, gnd}, {trace}, units,
         "", 0},
        {"a trace just past them", {"0, TOP, 1.4, 5.8e7, x, 1, 0, 1.4e6, y, SIGNAL", diel, gnd}, {trace}, units,
         "TRACE_0 reaches 1.4e+06 UM from the origin", 9},
        // The sweep.
        {"a negative start", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nFRFREQ = -1E6\n",
         "FRFREQ \"-1E6\" is not a frequency above 0 Hz and at most 1e+12 Hz", 4},
        {"a stop past the bound", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nTOFREQ = 1e15\n",
         "TOFREQ \"1e15\" is not a frequency above 0 Hz and at most 1e+12 Hz", 4},
        {"a stop below the start", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nTOFREQ = 1E5\n",
         "TOFREQ \"1E5\" lies below FRFREQ \"1E6\": the sweep runs up to it", 4},
        {"a stop that is no number", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nTOFREQ = nan\n",
         "TOFREQ \"nan\" is not a finite number", 4},
        {"no points", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nNUMPTS = 0\n",
         "NUMPTS \"0\" is not an integer from 1 to 10000", 4},
        {"a fraction of points", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nNUMPTS = 1.5\n",
         "NUMPTS \"1.5\" is not an integer from 1 to 10000", 4},
        {"the bounds of the sweep", {top, diel, gnd}, {trace}, "UNIT = UM\nMODEL = TL1\nTOFREQ = 1e12\nNUMPTS = 10000\n",
         "", 0},
        {"a given sweep", {top, diel, gnd}, {trace}, sweep, "", 0},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failures raised inside ExpectSolverInput, whose own line numbers
        // are the same for every case.
        SCOPED_TRACE(c.name);
        ExpectSolverInput(StackupText(c.layers, c.traces, c.settings), c.error, c.line);
    }
}

// The solver input holds the cross-section as placed, to the last digit: a 5 um trace 10 cm from
// the origin keeps its narrow face 4 um wide (with six digits its corners moved by 0.5 um).
TEST(FsvrStackupInput, CoordinatesKeepEveryDigit)
{
    // The offset of 100000 UM shifts the whole trace: 100000 + 5 = 100005 for X2, 100005 - 0.5 =
    // 100004.5 for X3 and 100000 + 0.5 for X4. The dielectric's height has ten digits so that Z is
    // tested too.
    const std::string text = CrossSection(StackupText({"0, TOP, 1.4, 5.8e7, x, 1, 0, 100000, y, SIGNAL",
                                                       "1, DIEL, 4.123456789, 0, x, 4.2, 0.02, 0, y, MEDIUM"},
                                                      {"0, SE, 5, 0.5, 10, 0, a, b, TOP"}));
    // A whole value may still be written in the short form 1e+05, since it loses nothing; the half
    // microns beside it need seven digits.
    EXPECT_NE(text.find("SIGNAL COND0 X1=1e+05 Y1=0 Z1=4.123456789 X2=100005 Y2=0 Z2=4.123456789 X3=100004.5 Y3=0 "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" X4=100000.5 Y4=0 "), std::string::npos) << text;
    EXPECT_NE(text.find("ILD1 Z=0 H=4.123456789 E=4.2"), std::string::npos) << text;
}

// A stack-up's trace conductors are judged by their outlines as a solver input's are (fill their
// signal layer's height, the wide face at its bottom): overlapping or touching traces, and traces
// on a plane, are refused naming both entries and their lines; the solver input is not made.
TEST(FsvrStackupInput, TracesKeepApartFromEachOtherAndFromThePlanes)
{
    const std::string top = "0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL";   // line 5
    const std::string diel = "1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM";  // line 6
    const std::string gnd = "2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE";    // line 7
    // Makes a trace of width 5 whose entry always starts with 0; messages still say TRACE_1 for
    // the second because the place in the list counts. The sd argument matters for DIFF entries,
    // where it is the gap between the two conductors.
    auto trace = [](const std::string& kind, const std::string& edw, const std::string& spacing,
                    const std::string& sd = "0", const std::string& layer = "TOP") {
        return "0, " + kind + ", 5, " + edw + ", " + spacing + ", " + sd + ", a, b, " + layer;
    };
    // A negative EDW makes the top wider: from x = 0 it reaches from -1 to 6. With spacing 2 the
    // next trace starts at 7 and its top at 6, so they touch; 1.5 gives 5.5 and an overlap, 2.5
    // gives 6.5 and a gap. In the stacked cases MID's top and TOP's bottom are both at 5.4, so
    // traces over each other share a face until an offset of 20 moves one aside. The line reported
    // is that of the later trace.
    const struct {
        const char* name;
        std::vector<std::string> layers, traces;
        const char* error;  // "" accepted
        long line;
    } cases[] = {
        {"two traces apart", {top, diel, gnd}, {trace("SE", "0.5", "10"), trace("SE", "0.5", "10")}, "", 0},
        {"a negative spacing", {top, diel, gnd}, {trace("SE", "0", "-2"), trace("SE", "0", "10")},
         "TRACE_1 overlaps TRACE_0 (line 9), 1.4 UM deep: the outlines share area", 10},
        {"a spacing of 0", {top, diel, gnd}, {trace("SE", "0.5", "0"), trace("SE", "0.5", "10")},
         "TRACE_1 touches TRACE_0 (line 9): touching conductors are one conductor electrically", 10},
        {"a pair without a gap", {top, diel, gnd}, {trace("DIFF", "0.5", "10", "0")},
         "TRACE_0's right conductor touches TRACE_0's left conductor (line 9)", 9},
        {"a pair with a gap", {top, diel, gnd}, {trace("DIFF", "0.5", "10", "1")}, "", 0},
        {"wider tops that meet", {top, diel, gnd}, {trace("SE", "-1", "2"), trace("SE", "-1", "10")},
         "TRACE_1 touches TRACE_0 (line 9)", 10},
        {"wider tops that overlap", {top, diel, gnd}, {trace("SE", "-1", "1.5"), trace("SE", "-1", "10")},
         "TRACE_1 overlaps TRACE_0 (line 9)", 10},
        {"wider tops apart", {top, diel, gnd}, {trace("SE", "-1", "2.5"), trace("SE", "-1", "10")}, "", 0},
        {"a signal layer on the back plane", {top, gnd}, {trace("SE", "0.5", "10")},
         "TRACE_0 lies on plane LAYER_1 GND (line 6), whose face lies at 0 UM: a conductor must keep apart from "
         "the planes (neither solver takes one that touches a plane, and a signal touching one is shorted to it); "
         "a trace fills its signal layer (LAYER_0 TOP): a dielectric layer must lie between it and the plane",
         8},
        {"a signal layer under the top plane", {"0, GT, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE", top, diel, gnd},
         {trace("SE", "0.5", "10")}, "TRACE_0 lies on plane LAYER_0 GT (line 5), whose face lies at 5.4 UM", 10},
        {"a signal layer without traces on a plane", {top, gnd}, {}, "", 0},
        {"stacked signal layers, traces over each other",
         {top, "1, MID, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL", diel, gnd},
         {trace("SE", "0", "10"), trace("SE", "0", "10", "0", "MID")},
         "TRACE_1 touches TRACE_0 (line 10)", 11},
        {"stacked signal layers, traces apart",
         {top, "1, MID, 1.4, 5.8e7, x, 1, 0, 20, y, SIGNAL", diel, gnd},
         {trace("SE", "0", "10"), trace("SE", "0", "10", "0", "MID")}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSolverInput(StackupText(c.layers, c.traces), c.error, c.line);
    }
}

// The table of a stack-up is swept with the wideband dielectric model (its solver input's
// GCTLMODELA 1 at REFFREQ 1 GHz): a dielectric or signal layer whose loss tangent would take C to
// 0 or below by the table's last frequency is refused naming the entry, TOFREQ and the largest
// loss tangent the model takes there.
TEST(FsvrStackupInput, LossTangentsBeyondTheSweepsDielectricModelAreRefused)
{
    // Sets the loss tangent of the dielectric and, if given, of the signal layer, so that each can
    // be the one refused.
    auto layers = [](const std::string& tand, const std::string& signalTand = "0") {
        return std::vector<std::string>{"0, TOP, 1.4, 5.8e7, x, 1, " + signalTand + ", 0, y, SIGNAL",
                                        "1, DIEL, 4, 0, x, 4.2, " + tand + ", 0, y, MEDIUM",
                                        "2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE"};
    };
    const std::string trace = "0, SE, 5, 0.5, 10, 0, a, b, TOP";
    const struct {
        const char* name;
        std::vector<std::string> layers;
        std::string settings;
        const char* error;  // "" accepted
        long line;
    } cases[] = {
        {"a loss tangent of 1 to 50 GHz", layers("1"), "UNIT = UM\nMODEL = TL1\n",
         "LAYER_1's LOSSTANGENT (field 7) \"1\" is beyond the wideband dielectric model of the table's sweep to "
         "5e+10 Hz (TOFREQ \"50E9\", REFFREQ 1e+09 Hz): its permittivity, and C, would fall to 0 or below there; "
         "loss tangents below 0.4015 hold",
         6},
        {"0.4 to 50 GHz", layers("0.4"), "UNIT = UM\nMODEL = TL1\n", "", 0},
        {"a signal layer's loss tangent", layers("0.02", "0.5"), "UNIT = UM\nMODEL = TL1\n",
         "LAYER_0's LOSSTANGENT (field 7) \"0.5\" is beyond", 5},
        {"0.6 to 20 GHz", layers("0.6"), "UNIT = UM\nMODEL = TL1\nTOFREQ = 2E10\n",
         "LAYER_1's LOSSTANGENT (field 7) \"0.6\" is beyond the wideband dielectric model of the table's sweep to "
         "2e+10 Hz (TOFREQ \"2E10\" (line 4), REFFREQ 1e+09 Hz)",
         7},
        {"1 to 1 GHz", layers("1"), "UNIT = UM\nMODEL = TL1\nTOFREQ = 1E8\n", "", 0},
        {"0.02 to 1 THz", layers("0.02"), "UNIT = UM\nMODEL = TL1\nTOFREQ = 1E12\n", "", 0},
    };
    orvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStackup s(dir.Write("d.fsv", StackupText(c.layers, {trace}, c.settings)));
        std::vector<std::string> lines;
        // The write has to succeed in the refused cases too: a loss tangent of 1 is within the
        // field's range of 0 to 1, and only CheckDispersion, called afterwards, holds it against
        // the sweep.
        ASSERT_TRUE(s.WriteSolverInput(lines)) << s.Error();
        EXPECT_EQ(s.CheckDispersion(), *c.error == '\0');
        if (*c.error == '\0')
            EXPECT_EQ(s.Error(), "");
        else
            EXPECT_EQ(s.Error().find(c.error), 0u) << s.Error();
        // The line is 0 after a check that passes, as it is after a successful write.
        EXPECT_EQ(s.ErrorLine(), c.line);
    }
}
