/*
 * Runs small files and strings through the table readers, the column and pattern helpers, the
 * writers and the stream scanner, and compares the resulting rows, return values and log text.
 * Tables are rows of strings in which a comment line of the comma-separated form stays as an empty
 * row. The logger is one shared instance that is handed the address of a local stream, so the
 * tests that capture it call Shutdown before and after.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "common/TempDir.h"
#include "foundation/DataTable.h"
#include "foundation/FileRewrite.h"
#include "foundation/StreamScan.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "foundation/UtilMessages.h"

using namespace ORV;
using orvtest::TempDir;
using Lines = std::vector<std::string>;

TEST(DataTableTest, ReadDataTable)
{
    TempDir dir;
    // A width of -1 takes the number of columns from the first line, even if that is a comment. A
    // given width cuts longer rows and pads shorter ones.
    struct Case { std::string name; std::string content; int width; TTable table; };
    // A $ takes the cell of the last data row above, already filled in and with comment rows
    // passed over: in "7,$,9" it becomes the 5 of "$,5,$". The first row is no source, so h1 is
    // not copied down.
    const Case cases[] = {
        {"ditto cells", "P,Q,R\n1,2,3\n$,5,$\n7,$,9\n", -1,
         {{"P", "Q", "R"}, {"1", "2", "3"}, {"1", "5", "3"}, {"7", "5", "9"}}},
        {"ditto in the first two rows stays", "$,a\n$,b\n$,c\n", -1, {{"$", "a"}, {"$", "b"}, {"$", "c"}}},
        {"comment row between data rows", "1,2\n0,0\n#x\n$,4\n", -1, {{"1", "2"}, {"0", "0"}, {}, {"0", "4"}}},
        {"blanks vanish and short rows pad", " 1 , 2 \na,b,\n", -1, {{"1", "2"}, {"a", "b"}}},
        {"quotes are ordinary", "\"x,y\",z\n", -1, {{"\"x", "y\"", "z"}}},
        {"given width", "1,2,3\n1\n", 2, {{"1", "2"}, {"1", ""}}},
        {"commas and blanks only give no row", "a,b\n , ,\n\n  \nc,d\n", -1, {{"a", "b"}, {"c", "d"}}},
        {"comment first line sets the width", "# c1,c2,c3\n1,2\n", -1, {{}, {"1", "2", ""}}},
        {"CRLF table", "A,B\r\n1,2\r\n", -1, {{"A", "B"}, {"1", "2"}}},
        {"ditto after a leading comment row 1 stays", "h1,h2\n#c\n$,1\n", -1, {{"h1", "h2"}, {}, {"$", "1"}}},
        {"empty file", "", -1, {}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("t.csv", c.content);
        // The old row must vanish in each case, also when the file is empty.
        TTable table = {{"stale"}};
        EXPECT_TRUE(gReadDataTable(path, c.width, nullptr, table, TLogger::ERROR)) << c.name;
        EXPECT_EQ(table, c.table) << c.name;
        // The same text held in memory reads the same.
        TTable fromText = {{"stale"}};
        EXPECT_TRUE(gParseDataTable(c.content, c.width, nullptr, fromText, TLogger::ERROR)) << c.name;
        EXPECT_EQ(fromText, c.table) << c.name;
    }
}

TEST(DataTableTest, MissingTableIsFatal8005)
{
    TempDir dir;
    TLogger::Shutdown();
    std::ostringstream second, err;
    TLogger::Instance().SetSecondStream(&second);
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    // The path holds a format mark to show that it reaches the message as text and is not itself
    // formatted.
    const std::string path = dir.File("nope%s.csv");
    TTable table;
    try {
        gReadDataTable(path, -1, nullptr, table, TLogger::ERROR);
        ADD_FAILURE() << "no exception";
    } catch (TException* e) {
        EXPECT_EQ(std::string(e->what()), "F [8005]: can not find specified file " + path);
        EXPECT_STREQ(e->Location(), "TLogger");
        EXPECT_EQ(e->Code(), 348);
        delete e;
    }
    // Restored before err goes out of scope, as std::cerr would otherwise write into a destroyed
    // buffer.
    std::cerr.rdbuf(old);
    EXPECT_EQ(err.str(), "F [8005]: can not find specified file " + path + "\n");
    EXPECT_EQ(second.str(), err.str());
    TLogger::Shutdown();
}

TEST(DataTableTest, ColumnNamesReorderAndReport8006)
{
    TempDir dir;
    TLogger::Shutdown();
    std::ostringstream second;
    TLogger::Instance().SetSecondStream(&second);
    const std::string path = dir.Write("n.csv", "#c,x,y\nb,A,c\n1,2,3\n#x\n4,$,6\n");
    struct Case { std::vector<std::string> names; bool ok; TTable table; std::string log; };
    // The named columns come first in the order asked, compared without regard to case but keeping
    // the file's spelling; the others follow. With {"a", "B", "C"} the row 1,2,3 under b,A,c
    // becomes 2,1,3. An unknown name is logged and makes the result false, yet the table is still
    // filled.
    const Case cases[] = {
        {{"a", "B", "C"}, true, {{}, {"A", "b", "c"}, {"2", "1", "3"}, {}, {"2", "4", "6"}}, ""},
        {{"b", "a", "zz"}, false, {{}, {"b", "A", "c"}, {"1", "2", "3"}, {}, {"4", "2", "6"}},
         "W [8006]: column zz is not defined in " + path + "\n"},
        {{"b"}, true, {{}, {"b", "A", "c"}, {"1", "2", "3"}, {}, {"4", "2", "6"}}, ""},
    };
    for (const Case& c : cases) {
        second.str("");
        TTable table;
        EXPECT_EQ(gReadDataTable(path, -1, &c.names, table, TLogger::WARNING), c.ok);
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(second.str(), c.log);
    }
    TLogger::Shutdown();
}

TEST(DataTableTest, UtilMessageText)
{
    struct Case { int number; const char* text; };
    // The %s marks are left for the caller to fill. A number without a text, negative ones
    // included, gives the bracketed prefix alone.
    const Case cases[] = {{8001, "[8001]: %s"},
                          {8002, "[8002]: Config. settings %s not set. Use %s for default value"},
                          {8003, "[8003]: error in processing config settings %s"},
                          {8004, "[8004]: number of arguments is incorrect. Please check usage"},
                          {8005, "[8005]: can not find specified file %s"},
                          {8006, "[8006]: column %s is not defined in %s"},
                          {9999, "[9999]: "}, {-1, "[-1]: "}};
    for (const Case& c : cases)
        EXPECT_STREQ(gUtilMessageText(c.number), c.text);
}

TEST(DataTableTest, ReadTable)
{
    TempDir dir;
    const std::string path = dir.Write("r.txt", " a b \n\n,\nc\n");
    struct Case { std::string delims; bool skip; TTable table; };
    // Without skipping, the blank line gives an empty row and so does the end after the last line
    // feed, which makes five rows instead of three. Blanks around a field go even when the comma
    // is the delimiter.
    const Case cases[] = {{" ", true, {{"a", "b"}, {","}, {"c"}}},
                          {" ", false, {{"a", "b"}, {}, {","}, {"c"}, {}}},
                          {",", true, {{"a b"}, {"c"}}}};
    for (const Case& c : cases) {
        TTable table;
        EXPECT_EQ(gReadTable(path, table, c.delims, c.skip), static_cast<int>(c.table.size()));
        EXPECT_EQ(table, c.table);
    }
}

TEST(DataTableTest, UncalledReadersAndWriters)
{
    TempDir dir;
    const std::string csv = dir.Write("c.csv", "freq,S11,s21,X\n1,2,3,4\n5,6\n");
    TTable t;
    EXPECT_EQ(gReadNamedColumns(csv, {"S11", "X"}, ",", t), 4);  // the final line break gives an empty row
    EXPECT_EQ(t, (TTable{{"S11", "X"}, {"2", "4"}, {"6", ""}, {"", ""}}));
    // The pattern ignores case, so S11 matches as well as s21. Unlike the reader above, this one
    // leaves out the header row and the empty last row.
    EXPECT_EQ(gReadMatchingColumns(csv, {"^s\\d"}, t, ","), 2);
    EXPECT_EQ(t, (TTable{{"2", "3"}, {"6", ""}}));
    EXPECT_EQ(gReadMatchingColumns(dir.File("none"), {"x"}, t, ","), -1);

    const std::string xy = dir.Write("xy.txt", "+1,2\n3\tx\n\n 4 \nbad 1\n5 6 7\n");
    std::vector<std::vector<double>> nums;
    // '5 6 7' does not read as a pair: its y is "6 7"
    EXPECT_EQ(gReadXYTable(xy, nums, false), 2);
    // A line with a single number, " 4 ", uses it for both x and y.
    EXPECT_EQ(nums, (std::vector<std::vector<double>>{{1, 2}, {4, 4}}));
    EXPECT_EQ(gReadXYTable(xy, nums, true), 4);  // x of '3 x' and of '5 6 7' stay in column form
    // In column form the two lists may differ in length and no longer pair by index: 4 is the
    // third x but the second y.
    EXPECT_EQ(nums, (std::vector<std::vector<double>>{{1, 3, 4, 5}, {2, 4}}));
    EXPECT_EQ(gReadXYTable(dir.File("none"), nums, false), -1);

    const std::string deck = dir.Write("deck.sp", "X1 a b SUB_old\nR1 a 0 {old}\n");
    std::vector<std::string> found;
    // The placeholder in the pattern is replaced by each name in turn, so SUB_old is looked for
    // and found, SUB_new is not. A pattern without the placeholder finds nothing.
    EXPECT_EQ(gFindNamesInFile(deck, {"old", "new"}, found, "SUB_@@", "@@"), 1);
    EXPECT_EQ(found, (std::vector<std::string>{"old"}));
    EXPECT_EQ(gFindNamesInFile(deck, {"old"}, found, "no placeholder", "@@"), 0);
    const std::string out = dir.File("deck2.sp");
    EXPECT_TRUE(gSubstituteNames(deck, out, {"old"}, {"fresh"}, "{@@}", "@@"));
    // The braces belong to the pattern and go with the name, while SUB_old stays. The output ends
    // with one line feed more than the source.
    EXPECT_EQ(TempDir::Read(out), "X1 a b SUB_old\nR1 a 0 fresh\n\n");
    // With nothing to replace, the result is false and no file is created.
    EXPECT_FALSE(gSubstituteNames(deck, dir.File("deck3.sp"), {"zzz"}, {"y"}, "{@@}", "@@"));
    EXPECT_FALSE(TempDir::Exists(dir.File("deck3.sp")));
    EXPECT_FALSE(gSubstituteNames(deck, out, {"a", "b"}, {"y"}, "@@", "@@"));

    const std::string src = dir.Write("p.txt", "Vdd 1.2\nvss 0\nkeep\n");
    const std::string dst = dir.File("p2.txt");
    // The @ in a replacement stands for the matched text, and replacements stay with their
    // patterns through the sort. In this mode a line gets only the first pattern that matches, so
    // Vdd keeps its form.
    EXPECT_TRUE(gRewriteFileByPatterns(src, dst, {"^v\\w+", "\\d"}, {"<@>", "#"}, true));
    EXPECT_EQ(TempDir::Read(dst), "Vdd #.#\nvss #\nkeep\n");  // sorted: "\\d" comes first
    // Here both patterns act on the same line, which changes the name and the digits.
    EXPECT_TRUE(gRewriteFileByPatterns(src, dst, {"^v\\w+", "\\d"}, {"<@>", "#"}, false));
    EXPECT_EQ(TempDir::Read(dst), "<Vdd> #.#\n<vss> #\nkeep\n");
    EXPECT_FALSE(gRewriteFileByPatterns(src, dst, {"a"}, {}, false));
    EXPECT_FALSE(gRewriteFileByPatterns(dir.File("none"), dst, {}, {}, false));

    const std::string colsPath = dir.File("cols.txt");
    // The shorter column is filled with NA down to the length of the longer.
    EXPECT_TRUE(gWriteColumns({"t", "v"}, {{"0", "1", "2"}, {"a"}}, colsPath, ";"));
    EXPECT_EQ(TempDir::Read(colsPath), "t;v\n0;a\n1;NA\n2;NA\n");
    EXPECT_TRUE(gWriteRows({{"1", "2"}, {"3", "4"}}, colsPath, ","));
    EXPECT_EQ(TempDir::Read(colsPath), "1,2\n3,4\n");
    EXPECT_FALSE(gWriteRows({}, dir.File("no/dir"), ","));
}

TEST(DataTableTest, ScanStream)
{
    const std::string text = "alpha\nbeta 12\ngamma\ndelta 34\n";
    struct Case { int64_t start; int mode; int hit; int64_t pos; std::string echo; std::string matched; };
    // Line starts are at 0, 6, 14 and 20. Mode 0 stops after the matching line, at 14, and echoes
    // only the lines before it; mode 1 echoes the match too; mode -1 stops at its start, 6.
    const Case cases[] = {
        {0, 0, 1, 14, "alpha\n", "12"},
        {0, 1, 1, 14, "alpha\nbeta 12\n", "12"},
        {0, -1, 1, 6, "alpha\n", "12"},
        {14, 0, 1, 29, "gamma\n", "34"},
        {29, 0, -1, 29, "", ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(text);
        // The stream itself is new and stands at 0, so starting at 14 works only because the scan
        // goes to the position it is given.
        int64_t pos = c.start;
        std::ostringstream echo;
        EXPECT_EQ(gScanStream(in, pos, {"^nothing", "\\d+"}, &echo, c.mode), c.hit);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(echo.str(), c.echo);
        std::istringstream in2(text);
        int64_t pos2 = c.start;
        std::string matched;
        // The hit is the index of the pattern, 1 in the call above and 0 here, where the digits
        // are the only pattern.
        EXPECT_EQ(gScanStream(in2, pos2, {"\\d+"}, matched, nullptr, c.mode), c.hit < 0 ? -1 : 0);
        EXPECT_EQ(matched, c.matched);
        std::istringstream in3(text);
        int64_t pos3 = c.start;
        std::vector<std::string> lines;
        EXPECT_EQ(gScanStream(in3, pos3, {"\\d+"}, lines, c.mode), c.hit < 0 ? -1 : 0);
        EXPECT_EQ(pos3, c.pos);
    }
    // With mode -1 the stream is set back to the start of the matching line.
    std::istringstream in(text);
    int64_t pos = 0;
    gScanStream(in, pos, {"gamma"}, nullptr, -1);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "gamma");
}
