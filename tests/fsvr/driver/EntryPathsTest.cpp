/*
 * Checks the text rules that turn a kind and an input path into a model form and file name, and
 * the hand-over of geometry to a solver. The path rules are pure functions run over tables. The
 * hand-over also depends on the global sFSvrDat, through which the conductor code finds the
 * settings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/FSvrHandOver.h"

using namespace ORV;

TEST(FsvrEntryPaths, TheKindDecidesTheModelForm)
{
    // The form is RLGC when the three letters RLC stand together anywhere in the kind, in any
    // case. "ORLC" qualifies, while "R L C" and "RLGC" do not; a null kind means the table form.
    const struct {
        const char* kind;
        bool rlgc;
    } cases[] = {{"TAB", false}, {"tab", false}, {"", false}, {nullptr, false}, {"xRlCy", true},
                 {"rlc", true},  {"R L C", false}, {"RLGC", false}, {"ORLC", true}};
    // A null char pointer must not be streamed, hence the replacement text.
    for (const auto& c : cases) EXPECT_EQ(fsvrKindIsRlgc(c.kind), c.rlgc) << (c.kind ? c.kind : "null");
}

TEST(FsvrEntryPaths, OnlyTheLastComponentsExtensionIsReplaced)
{
    // A dot counts as the start of an extension only inside the last component and not as its
    // first character. Both slash and backslash end a component, so "/d.x/line" gains ".tab" while
    // "/d/line." has its bare dot replaced.
    const struct {
        const char* input;
        bool rlgc;
        const char* output;
    } cases[] = {
        {"/d/line.txt", false, "/d/line.tab"},
        {"/d/line.txt", true, "/d/line.rlc"},
        {"/d/board.fsv", false, "/d/board.tab"},
        {"/d.x/line", false, "/d.x/line.tab"},
        {"line", true, "line.rlc"},
        {"a.b.c", false, "a.b.tab"},
        {"/d/.hidden", false, "/d/.hidden.tab"},
        {"c:\\d.x\\line", false, "c:\\d.x\\line.tab"},
        {"/d/line.", false, "/d/line.tab"},
    };
    for (const auto& c : cases) EXPECT_EQ(fsvrModelPath(c.input, c.rlgc), c.output) << c.input;
}

TEST(FsvrEntryPaths, StackupsAreRecognisedByTheEndOfThePath)
{
    // The comparison is case-sensitive and looks only at the end of the whole path.
    const struct {
        const char* path;
        bool stackup;
    } cases[] = {{"board.fsv", true},  {"/d/x.fsv.fsv", true}, {"x.fsv.txt", false},
                 {"x.FSV", false},     {".fsv", true},         {"fsv", false},
                 {"/d.fsv/line", false}};
    for (const auto& c : cases) EXPECT_EQ(fsvrIsStackupPath(c.path), c.stackup) << c.path;
}

TEST(FsvrHandOver, DispatchCodesAndTheShapeRuleOfTheThreeDimensionalSolver)
{
    // The code selects the record type, 0 for a stack and 1 for a conductor, and so decides which
    // error a null record gives.
    EXPECT_EQ(fsvrAddInput(nullptr, 0), FSvrCode::EMPTY_STACK);
    EXPECT_EQ(fsvrAddInput(nullptr, 1), FSvrCode::EMPTY_COND);
    FSvrConductor c{};
    EXPECT_EQ(fsvrAddInput(&c, 2), FSvrCode::UNKNOWN_GEOMCODE);
    EXPECT_EQ(fsvrAddConductor(nullptr), FSvrCode::CONDUCTOR_SHAPE_ERR);
    FSvrSettings settings{};
    fsvrInitSettings(&settings);
    settings.mode = 2;  // nothing is handed to a solver
    FSvrData root{};
    root.settings = &settings;
    // fsvrAddConductor takes only the conductor, so the settings reach it through this global. It
    // is reset at the end because root is a local.
    sFSvrDat = &root;
    // With FDEV3D, "rectangle" becomes LONG when yExtent exceeds width (2 > 1) and HORI when they
    // are equal. A shape already named "horiz" stays so, even with 9 against 5. The solver name is
    // matched in exact case, so "fdev3d" does not get this rule.
    const struct {
        const char* solver;
        const char* shape;
        double width, yExtent;
        const char* result;
    } cases[] = {{"FDEV3D", "rectangle", 1, 2, "LONG"},     {"FDEV3D", "RECTANGLE", 1, 1, "HORI"},
                 {"FDEV3D", "horiz", 5, 9, "HORIZ"},       {"FDEV3D", "long", 9, 5, "LONG"},
                 {"INDUCT:SFEM", "", 1, 2, "RECTANGLE"},   {"INDUCT:SFEM", "trapezoidal", 1, 2, "TRAPEZOIDAL"},
                 {"fdev3d", "", 1, 2, "RECTANGLE"}};
    for (const auto& k : cases) {
        std::strcpy(settings.solver, k.solver);
        FSvrConductor d{};
        std::strcpy(d.shape, k.shape);
        std::strcpy(d.layer, "top");
        d.width = k.width;
        d.yExtent = k.yExtent;
        EXPECT_EQ(fsvrAddConductor(&d), 0);
        EXPECT_STREQ(d.shape, k.result) << k.solver << " " << k.shape;
        EXPECT_STREQ(d.layer, "TOP");
    }
    sFSvrDat = nullptr;
}
