/*
 * Pins how gReadLines splits a file: LF and CRLF both end a line, and a final line break is
 * followed by one more, empty line, so "a\nb\n" gives three entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/TextLines.h"

using namespace ORV;
using orvtest::TempDir;
using Lines = std::vector<std::string>;

TEST(TextLinesTest, ReadLines)
{
    TempDir dir;
    struct Case { std::string content; bool trim; Lines lines; };
    const Case cases[] = {
        {"", false, {""}},
        {"a\nb\n", false, {"a", "b", ""}},
        {"a\nb", false, {"a", "b"}},
        {"a\r\nb\r\n", false, {"a", "b", ""}},
        {" a \t\n\n", false, {" a \t", "", ""}},
        {" a \t\n\n", true, {"a", "", ""}},
        {"x\ry", false, {"x\ry"}},  // a lone CR is no line break
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("l.txt", c.content);
        // Starts non-empty, so a call that appended instead of replacing would show.
        Lines lines = {"stale"};
        EXPECT_EQ(gReadLines(path, lines, c.trim), static_cast<int>(c.lines.size()));
        EXPECT_EQ(lines, c.lines);
    }
    Lines lines = {"stale"};
    // A path that cannot be read gives 0 and a cleared vector, unlike an empty file, which gives
    // one empty line.
    EXPECT_EQ(gReadLines(dir.File("missing"), lines), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gReadLines(dir.Path(), lines), 0);
}
