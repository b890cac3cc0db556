#include <gtest/gtest.h>

#include "fsvr/driver/FSvrEntry.h"

using namespace ORV;

TEST(FsvrEntryPaths, TheKindDecidesTheModelForm)
{
    const struct {
        const char* kind;
        bool rlgc;
    } cases[] = {{"TAB", false}, {"tab", false}, {"", false}, {nullptr, false}, {"xRlCy", true},
                 {"rlc", true},  {"R L C", false}, {"RLGC", false}, {"ORLC", true}};
    for (const auto& c : cases) EXPECT_EQ(fsvrKindIsRlgc(c.kind), c.rlgc) << (c.kind ? c.kind : "null");
}

TEST(FsvrEntryPaths, OnlyTheLastComponentsExtensionIsReplaced)
{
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
    const struct {
        const char* path;
        bool stackup;
    } cases[] = {{"board.fsv", true},  {"/d/x.fsv.fsv", true}, {"x.fsv.txt", false},
                 {"x.FSV", false},     {".fsv", true},         {"fsv", false},
                 {"/d.fsv/line", false}};
    for (const auto& c : cases) EXPECT_EQ(fsvrIsStackupPath(c.path), c.stackup) << c.path;
}
