/*
 * Checks the functions that build and print the solver's messages, above all at their limits.
 * Messages go to stdout, so the tests run the calls inside Captured and compare the text written
 * as well as the value returned. Two of the functions fill a caller's character array, cutting the
 * text to fit and ending it with a zero. The error names come from one buffer that the next call
 * overwrites, so a caller who needs a text for longer has to copy it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"

using namespace ORV;

namespace {

// Returns what f wrote to stdout; a result of f itself has to leave through a captured variable.
// gtest allows one stdout capture at a time, so calls must not be nested.
template <class F>
std::string Captured(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(FsvrMessage, WritesFormatsAndArgumentsLiterally)
{
    struct Case {
        const char* name;
        std::string expected;
        // A plain function pointer is enough, as the lambdas capture nothing. Wrapping the call
        // lets the cases pass arguments of different number and type to a variadic function.
        int (*call)();
    };
    // The format is expanded exactly once: "%d%%" with 42 gives "42%", while percent signs inside
    // an argument come out as they are. Expanding the result again would read arguments that were
    // never passed.
    const Case cases[] = {
        {"plain text", "Out of Memory\n", [] { return fsvrMessage("Out of Memory\n"); }},
        {"number and %%", "42%", [] { return fsvrMessage("%d%%", 42); }},
        {"argument holding %s and %d", "path a%sb%d.fsv\n",
         [] { return fsvrMessage("path %s\n", "a%sb%d.fsv"); }},
        {"no line end added", "x", [] { return fsvrMessage("%s", "x"); }},
    };
    for (const Case& c : cases) {
        int n = -1;
        std::string out = Captured([&] { n = c.call(); });
        EXPECT_EQ(out, c.expected) << c.name;
        // The return value is the number of characters written, for example 3 for "42%".
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(FsvrMessage, CutsAFormattedMessageAt2047Characters)
{
    const std::string longText(5000, 'q');
    int n = 0;
    // The full text would be 5002 characters. What remains is the opening bracket and 2046
    // letters, without the closing bracket, and the result is the cut length, where snprintf would
    // return 5002.
    std::string out = Captured([&] { n = fsvrMessage("[%s]", longText.c_str()); });
    ASSERT_EQ(out.size(), 2047u);
    EXPECT_EQ(out[0], '[');
    EXPECT_EQ(n, 2047);
}

TEST(FsvrStatusMessage, PrefixesByStatusAndStaysInsideTheBuffer)
{
    struct Case {
        int32_t status;
        const char* text;
        const char* expected;
    };
    // Status -2 selects the prefix -W-, while -1 and 0 both give -I-. A null text leaves the
    // prefix alone.
    const Case cases[] = {
        {-2, "No Geometry Exists", "-W- No Geometry Exists"},
        {-1, "Unknown Solver", "-I- Unknown Solver"},
        {0, "Memory Failure in INDUCT", "-I- Memory Failure in INDUCT"},
        {-2, nullptr, "-W- "},
    };
    for (const Case& c : cases) {
        char buf[64];
        // No size is passed, yet the 8-byte array below is respected, so the bound comes from the
        // array's type. Callers need a real array here, not a char pointer.
        int32_t n = fsvrStatusMessage(buf, c.status, c.text);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected)));
    }
    char small[8];
    // Filled with a letter, so a missing terminator would show in the comparison.
    std::memset(small, 'z', sizeof small);
    // The prefix takes 4 characters and 3 more fit; the eighth byte holds the terminator. The
    // result is the length stored, not the length wanted.
    EXPECT_EQ(fsvrStatusMessage(small, -1, "Unknown Solver"), 7);
    EXPECT_STREQ(small, "-I- Unk");
}

TEST(FsvrCopyText, CopiesBoundedAndWarnsOnlyWhenCut)
{
    struct Case {
        const char* src;
        const char* expected;
        bool cut;
    };
    const Case cases[] = {
        {"TL1", "TL1", false},
        {"ABCDEFGHI", "ABCDEFGHI", false},  // exactly 9 characters fill a 10-character field
        {"ABCDEFGHIJ", "ABCDEFGHI", true},
        {"", "", false},
        {nullptr, "", false},
    };
    for (const Case& c : cases) {
        char dst[10];
        // Leaves no zero byte in the field, so the terminator checked below must come from the
        // call, even for an empty or null source.
        std::memset(dst, 'x', sizeof dst);
        bool cut = false;
        std::string out = Captured([&] { cut = fsvrCopyText(dst, c.src, "layer name"); });
        EXPECT_STREQ(dst, c.expected);
        EXPECT_EQ(cut, c.cut);
        // A cut has to be announced with the field's name and the text. The search is for the nine
        // characters that fit, which are found whether the message shows the full or the shortened
        // text. A copy that fits stays silent.
        if (c.cut) {
            EXPECT_NE(out.find("layer name"), std::string::npos) << out;
            EXPECT_NE(out.find("ABCDEFGHI"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST(FsvrCopyText, TerminatesARecordCopiedOntoItself)
{
    // Four characters and no terminator: reading this as an ordinary C string would run past the
    // array. Source and target are the same memory, so the last character gives way to the
    // terminator and the call reports a cut.
    char text[4] = {'A', 'B', 'C', 'D'};
    std::string out = Captured([&] { EXPECT_TRUE(fsvrCopyText(text, text, "name")); });
    EXPECT_STREQ(text, "ABC");
    // Already terminated within the field, so copying it onto itself changes nothing and reports
    // no cut.
    char ok[4] = "AB";
    EXPECT_FALSE(fsvrCopyText(ok, ok, "name"));
    EXPECT_STREQ(ok, "AB");
}

TEST(FsvrErrorName, NamesEveryCodeOfTheTable)
{
    const std::pair<int32_t, const char*> named[] = {
        {FSvrCode::GENERIC, "GENERIC"}, {FSvrCode::MEMORY, "MEMORY"},
        {FSvrCode::STACK_INCOMP, "STACK_INCOMP"}, {FSvrCode::COND_INCOMP, "COND_INCOMP"},
        {FSvrCode::SET_STACK_ERR, "SET_STACK_ERR"}, {FSvrCode::SET_PROCESS_ERR, "SET_PROCESS_ERR"},
        {FSvrCode::CREATE_SES_ERR, "CREATE_SES_ERR"},
        {FSvrCode::OUTREQCDE_INCONSISTENT, "OUTREQCDE_INCONSISTENT"},
        {FSvrCode::RELEASE_SES, "RELEASE_SES"}, {FSvrCode::INDUCTPOR_ERR, "INDUCTPOR_ERR"},
        {FSvrCode::DELETE_ELEM_ERR, "DELETE_ELEM_ERR"}, {FSvrCode::SET_INDUCT_ERR, "SET_INDUCT_ERR"},
        {FSvrCode::SET_CUBE_ERR, "SET_CUBE_ERR"},
        {FSvrCode::DOTSTACK_TO_RLGRP_ERR, "DOTSTACK_TO_RLGRP_ERR"},
        {FSvrCode::INDUCT_UNSUPPORTED, "INDUCT_UNSUPPORTED"},
        {FSvrCode::UNSUPPORTED_SOLVMODE, "UNSUPPORTED_SOLVMODE"},
        {FSvrCode::UNSUPPORTED_SOLVER, "UNSUPPORTED_SOLVER"}, {FSvrCode::SET_SOLVMODE, "SET_SOLVMODE"},
        {FSvrCode::FOPEN_ERR, "FOPEN_ERR"}, {FSvrCode::CONDCOPY_ERR, "CONDCOPY_ERR"},
        {FSvrCode::PARTIAL_PLANE_ERR, "PARTIAL_PLANE_ERR"}, {FSvrCode::CONDIDX_SKIP, "CONDIDX_SKIP"},
        {FSvrCode::TLINE_ERR, "TLINE_ERR"}, {FSvrCode::ACQUIRE_EFF_SIGMA, "ACQUIRE_EFF_SIGMA"},
        {FSvrCode::RLGCMAT_SPACE_ERR, "RLGCMAT_SPACE_ERR"},
        {FSvrCode::UNKNOWN_GEOMCODE, "UNKNOWN_GEOMCODE"},
        {FSvrCode::ACQUIRE_SCATT_SIGMA, "ACQUIRE_SCATT_SIGMA"},
        {FSvrCode::UNKNOWN_OUTREQCODE, "UNKNOWN_OUTREQCODE"},
        {FSvrCode::SOLVER_INCONSISTENT, "SOLVER_INCONSISTENT"}, {FSvrCode::EMPTY_STACK, "EMPTY_STACK"},
        {FSvrCode::ZC_GAMMA_ERR, "ZC_GAMMA_ERR"}, {FSvrCode::EMPTY_COND, "EMPTY_COND"},
        {FSvrCode::DELETE_CONDUCTOR_ERR, "DELETE_CONDUCTOR_ERR"}, {FSvrCode::RLGC_INPUT, "RLGC_INPUT"},
        {FSvrCode::INSERT_CONDUCTOR_ERR, "INSERT_CONDUCTOR_ERR"}, {FSvrCode::ERRX, "ERRX"},
        {FSvrCode::CONDUCTOR_SHAPE_ERR, "CONDUCTOR_SHAPE_ERR"}, {FSvrCode::LCF_ERR, "LCF_ERR"},
        {FSvrCode::GET_PROC_ERR, "GET_PROC_ERR"}, {FSvrCode::SET_FREQ_ERR, "SET_FREQ_ERR"},
        {FSvrCode::UNSUPPORTED_STACK_CFG, "UNSUPPORTED_STACK_CFG"},
        {FSvrCode::STACK_FILE_ERR, "STACK_FILE_ERR"},
        {FSvrCode::INDUCT_INP_FILE_ERR, "INDUCT_INP_FILE_ERR"},
        {FSvrCode::CONDUCTOR_OVERLAP_ERR, "CONDUCTOR_OVERLAP_ERR"},
        {FSvrCode::MKL_ONLY_MODE, "MKL_ONLY_MODE"}, {FSvrCode::TCADLOG, "TCADLOG"},
        {FSvrCode::SP_ERR, "SP_ERR"}, {FSvrCode::USAGE_ERR, "USAGE_ERR"},
        {FSvrCode::CMD_FILEMISS, "CMD_FILEMISS"}, {FSvrCode::CMD_UNKNOWN_ARG, "CMD_UNKNOWN_ARG"},
        {FSvrCode::FILE_LENGTH, "FILE_LENGTH"}, {FSvrCode::OPEN_FILE_ERR, "OPEN_FILE_ERR"},
        {FSvrCode::READ_FILE, "READ_FILE"}, {FSvrCode::CMD_MODEL, "CMD_MODEL"},
        {FSvrCode::FILE_FORMAT_ERR, "FILE_FORMAT_ERR"}, {FSvrCode::FILE_UNEXPECTED, "FILE_UNEXPECTED"},
        {FSvrCode::PORT_ERR, "PORT_ERR"}, {FSvrCode::INPUT3D_ERR, "INPUT3D_ERR"},
        {FSvrCode::POLY_CND_ERR, "POLY_CND_ERR"},
        {FSvrCode::CANNOT_GROUP_RETURN, "CANNOT_GROUP_RETURN"},
        {FSvrCode::FLOAT_CND_ERR, "FLOAT_CND_ERR"}, {FSvrCode::GEOM_NOTFOUND, "GEOM_NOTFOUND"},
        {FSvrCode::INVALID_MESH, "INVALID_MESH"}, {FSvrCode::GEOMETRY_ERR, "GEOMETRY_ERR"},
        {FSvrCode::ERROR, "ERROR"}, {FSvrCode::LENGTH_REQUIRED, "LENGTH_REQUIRED"},
        {FSvrCode::IN_QUICK_MODE, "IN_QUICK_MODE"},
    };
    EXPECT_EQ(std::size(named), 67u);  // every code 0..78 but the twelve without a name
    // One flag per code from 0 to 78. The loop over the table marks the named codes, and the loop
    // after it checks the unmarked ones: 79 - 67 = 12 codes that must give the general text.
    bool seen[79] = {};
    for (const auto& [code, name] : named) {
        // Comparing through std::string looks at the text; comparing two char pointers would
        // compare addresses.
        EXPECT_EQ(std::string(fsvrErrorName(code)), std::string("\n\nORV error: ") + name + "\n")
            << code;
        seen[code] = true;
    }
    const std::string unexpected = "\n\nORV error: Unexpected error; please contact Orvane support\n";
    for (int32_t code = 0; code < 79; ++code)
        if (!seen[code]) EXPECT_EQ(fsvrErrorName(code), unexpected) << code;
    // 79 is the first value past the table and -1 the last before it. The two far values show that
    // the code is checked on both sides before a name is chosen.
    for (int32_t code : {-1, 79, 1000, INT32_MIN}) EXPECT_EQ(fsvrErrorName(code), unexpected);
}

TEST(FsvrErrorName, EachCallReplacesTheLastText)
{
    const char* first = fsvrErrorName(0);
    const char* second = fsvrErrorName(78);
    // Both calls return the same address, so first now shows the name of code 78 as well.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "\n\nORV error: IN_QUICK_MODE\n");
}
