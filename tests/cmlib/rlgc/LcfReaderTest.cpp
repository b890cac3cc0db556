// Line tables: the .lcf layout with its result codes, triangle completion and checks, and the
// W-element table path with its unit conversion and source choice.
#include "cmlib/core/cmContext.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmHash.h"
#include "cmlib/util/cmPool.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// A pool and an empty list, released together.
struct TList {
    // The destructor frees the pool and nothing else, so a model or point reached through head
    // must not be used after its TList has gone.
    cmPool* pool = nullptr;
    lcfModel* head = nullptr;
    TList() { cmPoolCreate(4096, &pool); }
    ~TList() { cmPoolFree(pool); }
    // The length is passed along with the data. The result is the reader's code: 0 when the text
    // was accepted, otherwise the number of the refusal.
    int Parse(const std::string& text) { return lcfParseText(text.data(), text.size(), &pool, &head); }
    int Count() const
    {
        int k = 0;
        for (const lcfModel* m = head; m; m = m->next)
            ++k;
        return k;
    }
};

// k counts from 0. A null model or a k past the last point gives null, so a test has to establish
// the point count before it dereferences the result.
const lcfPoint* pointAt(const lcfModel* m, int k)
{
    const lcfPoint* p = m ? m->first : nullptr;
    // p is tested before k is counted down, which stops the walk at the end of a short list.
    while (p && k-- > 0)
        p = p->next;
    return p;
}

// Builds on the source directory that the build passes in, so the data is found whatever the
// working directory is.
std::string dataPath(const char* name) { return std::string(ORV_SOURCE_DIR) + "/tests/cmlib/rlgc/data/" + name; }

} // namespace

// Table-driven: each text goes through the parser alone, and the code is checked together with
// what is left in the list, since a refused model must not stay there.
TEST(LcfReader, ResultCodes)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
        int models;      // models in the list afterwards
        int points = -1; // points of the first model (-1: not checked)
        int lines = -1;  // its line count
    };
    // One model with one point of one line. It also serves as the accepted part around text that
    // is ignored or refused in later cases.
    const std::string ok1 = "MODEL \"A\"\nFREQ = 1e9\nL 1,1 = 2.5\nC 1,1 = 1\nEND\n";
    // The row at 64,64 sets the size to 64 lines, and an empty block after it still becomes a
    // point of that size. The 600 FREQ lines thus ask for 601 points of 64 x 64, about 2.46
    // million cells for each matrix, from a very short text.
    std::string emptyBlocks = "MODEL \"A\"\nL 64,64 = 1\n";
    for (int k = 0; k < 600; ++k)
        emptyBlocks += "FREQ=1\n";
    // Cases that leave out the last two values keep -1 and skip the point checks. The line count
    // follows the largest index, not the number of rows: "L 20,20" gives 20. A size change has two
    // codes, depending on what closes the differing block: FREQ gives 1009, END gives 1011. Single
    // precision ends near 3.4e38, so 1e39 is refused, while 1e-50 is too small for it and is still
    // accepted.
    const std::vector<Case> cases = {
        {"empty blocks beyond the cell bound", emptyBlocks + "END\n", 3, 0},
        {"equal frequencies", "MODEL \"A\"\nFREQ=1e9\nL 1,1=2.5\nFREQ=1e9\nL 1,1=2.6\nEND\n", 0, 1, 2, 1},
        {"falling frequency", "MODEL \"A\"\nFREQ=1e9\nL 1,1=2.5\nFREQ=1e8\nL 1,1=2.6\nEND\n", 1008, 0},
        {"row without =", "MODEL \"A\"\nR 1,1 0.5\nEND\n", 1009, 0},
        {"row without ,", "MODEL \"A\"\nR 1 1 = 0.5\nEND\n", 1009, 0},
        {"index 20", "MODEL \"A\"\nL 20,20 = 2.5\nC 1,1 = 1\nEND\n", 0, 1, 1, 20},
        {"index 0", "MODEL \"A\"\nL 0,1 = 2.5\nEND\n", 1009, 0},
        {"index beyond the line limit", "MODEL \"A\"\nL 65,1 = 2.5\nEND\n", 1009, 0},
        {"no END", "MODEL \"A\"\nL 1,1 = 2.5\n", 1009, 0},
        {"resistive off-diagonal above the diagonal", "MODEL \"A\"\nR 1,1 = 0\nR 1,2 = 0.5\nEND\n", 1011, 0},
        {"unknown matrix letter", "MODEL \"A\"\nX 1,1 = 1\nEND\n", 1009, 0},
        {"junk after the value", "MODEL \"A\"\nL 1,1 = 2.5 nH\nEND\n", 1009, 0},
        {"value out of single range", "MODEL \"A\"\nL 1,1 = 1e39\nEND\n", 1009, 0},
        {"exponent without digits", "MODEL \"A\"\nL 1,1 = 2.5e\nEND\n", 1009, 0},
        {"hexadecimal value", "MODEL \"A\"\nL 1,1 = 0x10\nEND\n", 1009, 0},
        {"nan", "MODEL \"A\"\nL 1,1 = nan\nEND\n", 1009, 0},
        {"infinity", "MODEL \"A\"\nL 1,1 = -inf\nEND\n", 1009, 0},
        {"two points", "MODEL \"A\"\nL 1,1 = 1.5.2\nEND\n", 1009, 0},
        {"a sign inside", "MODEL \"A\"\nL 1,1 = 1e5-3\nEND\n", 1009, 0},
        {"a sign alone", "MODEL \"A\"\nL 1,1 = +\nEND\n", 1009, 0},
        {"signed fraction without leading digit", "MODEL \"A\"\nL 1,1 = +.5e+1\nC 1,1 = -.25\nEND\n", 0, 1, 1, 1},
        {"below the single range", "MODEL \"A\"\nL 1,1 = 1e-50\nEND\n", 0, 1, 1, 1},
        {"MODEL inside a model", "MODEL \"A\"\nMODEL \"B\"\nEND\n", 1005, 0},
        {"name not closed", "MODEL \"A\nEND\n", 1006, 0},
        {"name longer than 255", "MODEL \"" + std::string(256, 'x') + "\"\nEND\n", 1006, 0},
        {"FREQ outside a model", "FREQ = 1e9\n", 1007, 0},
        {"FREQ without a number", "MODEL \"A\"\nFREQ = high\nEND\n", 1007, 0},
        {"END outside a model", "END\n", 1010, 0},
        {"size change at FREQ", "MODEL \"A\"\nL 1,1=1\nFREQ=1\nL 2,2=1\nFREQ=2\nL 1,1=1\nEND\n", 1009, 0},
        {"size change at END", "MODEL \"A\"\nL 1,1=1\nFREQ=1\nL 2,2=1\nEND\n", 1011, 0},
        {"asymmetric L", "MODEL \"A\"\nL 1,1=3\nL 1,2=1\nL 2,1=1.1\nL 2,2=3\nEND\n", 1011, 0},
        {"only comments", "* a comment\n   * another\n\n", 0, 0},
        {"text outside models", "title line 12\n" + ok1 + "trailer\n", 0, 1, 1, 1},
        {"model without rows", "MODEL \"E\"\nEND\n", 0, 1, 1, 0},
        {"FREQ right after MODEL stores nothing", ok1, 0, 1, 1, 1},
        {"error after an accepted model keeps it", ok1 + "MODEL \"B\"\nL 1,1 2\nEND\n", 1009, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for each case, so that models accepted earlier do not enter the count.
        TList list;
        EXPECT_EQ(c.code, list.Parse(c.text));
        EXPECT_EQ(c.models, list.Count());
        // The count above is only an EXPECT, so the test goes on after a mismatch; without the
        // test of head, a model wrongly refused would end the run with a null access.
        if (c.points >= 0 && list.head) {
            EXPECT_EQ(c.points, list.head->pointCount);
            EXPECT_EQ(c.lines, list.head->lineCount);
        }
    }
}

// A missing file, a folder or a FIFO (refused at once, never waited on) report 1004.
TEST(LcfReader, FilesThatCannotBeReadReportTheirOwnCode)
{
    orvtest::TempDir dir;
    const std::string fifo = dir.Path() + "/pipe.lcf";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here:
    // a reader that opened it the plain way would hang the test instead of failing it.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ::mkdir((dir.Path() + "/folder.lcf").c_str(), 0755);
    for (const char* name : {"/none.lcf", "/pipe.lcf", "/folder.lcf"}) {
        SCOPED_TRACE(name);
        TList list;
        const std::string path = dir.Path() + name;
        EXPECT_EQ(1004, lcfParseFile(path.c_str(), &list.pool, &list.head));
        // The last argument tells how the first is taken: 1 for a file name, 0 for the table text
        // itself.
        EXPECT_EQ(1004, lcfReadTable(path.c_str(), &list.pool, &list.head, 1));
        EXPECT_EQ(nullptr, list.head);
    }
}

TEST(LcfReader, BlocksNamesAndValues)
{
    TList list;
    // Mixes what the parser has to tolerate: CRLF and LF ends, tabs, keywords and letters in
    // either case, blanks around the comma, MODEL with "=", and a last line without a line end.
    const std::string text =
        "* two models\r\n"
        "  model  \"line_a\"  \r\n"
        "R 1,1 = 1.0\r\n"
        "r 2, 1 = 0.5\r\n"
        "R 2,2 = 1.0\r\n"
        "L\t1 , 2 =\t+1.5\r\n"
        "FREQ = 1E6\r\n"
        "L 1,1 = 123456789\r\n"
        "l 2,2 = -.5e1\r\n"
        "FREQ = 1e9\r\n"
        "End\r\n"
        "MODEL=\"B\"\nC 1,1 = 1\nEND";
    ASSERT_EQ(0, list.Parse(text));
    ASSERT_EQ(2, list.Count());
    const lcfModel* a = list.head;
    // Names are stored in upper case, and the lookups further down ignore case as well.
    EXPECT_STREQ("LINE_A", a->name);
    // Three blocks: the rows straight after MODEL, then those of 1E6 and 1e9.
    ASSERT_EQ(3, a->pointCount);
    EXPECT_EQ(2, a->lineCount);
    const lcfPoint* p0 = pointAt(a, 0);
    const lcfPoint* p1 = pointAt(a, 1);
    const lcfPoint* p2 = pointAt(a, 2);
    // rows right after MODEL: frequency 0; a triangle given alone is mirrored
    EXPECT_EQ(0.0, p0->frequency);
    // Matrix indices count from 0 here and from 1 in the file: the row "2, 1" is R[1][0], and
    // R[0][1] is its mirror.
    EXPECT_EQ(0.5, p0->R[0][1]);
    EXPECT_EQ(0.5, p0->R[1][0]);
    EXPECT_EQ(1.5, p0->L[1][0]);
    EXPECT_EQ(1e6, p1->frequency);
    // Floats of this size are 8 apart, so 123456789 is stored as 123456792. The next check proves
    // that the rounding took place.
    EXPECT_EQ(double(123456789.0f), p1->L[0][0]);  // single precision
    EXPECT_NE(123456789.0, p1->L[0][0]);
    EXPECT_EQ(-5.0, p1->L[1][1]);
    EXPECT_EQ(0.0, p1->R[0][0]);  // each block holds only its own rows
    // an empty block after a filled one: a zero point of the same size
    EXPECT_EQ(1e9, p2->frequency);
    EXPECT_EQ(0.0, p2->L[0][0]);
    EXPECT_STREQ("B", a->next->name);
    // The top point is the last one, which has the highest frequency because a falling frequency
    // is refused.
    EXPECT_EQ(lcfTopPoint(a), p2);
    // The last argument is the wanted line count, with -1 accepting any. A model of the right name
    // but another size is not found, nor is one of which only the beginning of the name is given.
    EXPECT_EQ(lcfFindModel(list.head, "line_A", -1), a);
    EXPECT_EQ(lcfFindModel(list.head, "line_A", 2), a);
    EXPECT_EQ(lcfFindModel(list.head, "line_A", 1), nullptr);
    EXPECT_EQ(lcfFindModel(list.head, "LINE", -1), nullptr);
}

// Either triangle may be given alone, also below the thresholds of the checks (a small G).
TEST(LcfReader, TriangleCompletionFollowsTheGivenEntries)
{
    struct Case {
        const char* letter;
        double diag, off;
        // Where the off-diagonal entry is written: at 1,2 when true, at 2,1 when false.
        bool upper;
    };
    // The G value of -5e-6 and the C value of -2e-5 are smaller in size than the 1e-4 used when
    // both triangles are present. Completion that went by size would leave their mirrors at zero,
    // so it has to go by which entries were given.
    const std::vector<Case> cases = {
        {"G", 2e-5, -5e-6, true}, {"G", 2e-5, -5e-6, false}, {"R", 0.0, 0.0, true},
        {"R", 1.0, 0.5, false},   {"L", 3.5, 1.0, true},     {"C", 1.2, -0.3, false},
        {"C", 5e-5, -2e-5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + (c.upper ? " upper" : " lower"));
        char rows[256];
        std::snprintf(rows, sizeof rows, "%s 1,1 = %g\n%s %s = %g\n%s 2,2 = %g\n", c.letter, c.diag,
                      c.letter, c.upper ? "1,2" : "2,1", c.off, c.letter, c.diag);
        TList list;
        ASSERT_EQ(0, list.Parse(std::string("MODEL \"M\"\n") + rows + "END\n"));
        const lcfPoint* p = list.head->first;
        double** m = *c.letter == 'G' ? p->G : *c.letter == 'R' ? p->R : *c.letter == 'L' ? p->L : p->C;
        // Rounded to float first, because the parser keeps single precision: -0.3 as a double
        // would not compare equal.
        EXPECT_EQ(double(float(c.off)), m[0][1]);
        EXPECT_EQ(m[0][1], m[1][0]);
    }
}

TEST(LcfReader, TablePathConvertsUnits)
{
    TList list;
    const std::string path = dataPath("pair.tab");
    ASSERT_EQ(0, lcfReadTable(path.c_str(), &list.pool, &list.head, 1));
    ASSERT_EQ(1, list.Count());
    const lcfModel* m = list.head;
    EXPECT_STREQ("PAIR", m->name);
    EXPECT_EQ(2, m->lineCount);
    // DC, the frequency point and the infinity point of the table
    ASSERT_EQ(3, m->pointCount);
    EXPECT_EQ(0.0, pointAt(m, 0)->frequency);
    EXPECT_EQ(1e9, pointAt(m, 1)->frequency);
    // The infinity point has no frequency of its own to store and is filed at 1e11, above the 1e9
    // point, so it becomes the top point.
    const lcfPoint* top = lcfTopPoint(m);
    ASSERT_EQ(pointAt(m, 2), top);
    EXPECT_EQ(1e11, top->frequency);
    // The list holds values per centimetre: L in nH/cm (H/m times 1e7), C in pF/cm (F/m times
    // 1e10), R and G divided by 100. The comparison allows for the rounding of these factors.
    EXPECT_DOUBLE_EQ(3.5, top->L[0][0]);  // 3.5e-7 H/m
    EXPECT_DOUBLE_EQ(1.0, top->L[1][0]);
    EXPECT_DOUBLE_EQ(-0.3, top->C[0][1]);  // -3e-11 F/m
    EXPECT_DOUBLE_EQ(1.2, top->C[1][1]);
    const lcfPoint* f1 = pointAt(m, 1);
    EXPECT_DOUBLE_EQ(1.2, f1->R[0][0]);   // 120 ohm/m
    EXPECT_DOUBLE_EQ(1e-4, f1->G[0][0]);  // 0.01 S/m
    EXPECT_DOUBLE_EQ(-2e-5, f1->G[1][0]);
    EXPECT_DOUBLE_EQ(3.6, pointAt(m, 0)->L[1][1]);
    // the infinity point gives L and C only: its R and G are those of the point below it
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Compared exactly, since these values are carried over and not computed again.
            EXPECT_EQ(f1->R[i][j], top->R[i][j]);
            EXPECT_EQ(f1->G[i][j], top->G[i][j]);
        }
}

TEST(LcfReader, TableTextScalesInductanceAndCapacitance)
{
    // The W model only names its L and C tables, which follow as models of their own. No R or G
    // table is given, and the read still succeeds.
    const std::string text = ".MODEL one W MODELTYPE=TABLE N=1\n+ LMODEL=l CMODEL=c\n"
                             ".MODEL l SP N=1\n+ DATA=1\n+ 1e9 2.5e-7\n"
                             ".MODEL c SP N=1\n+ DATA=1\n+ 1e9 1e-10\n";
    TList list;
    ASSERT_EQ(0, lcfReadTable(text.c_str(), &list.pool, &list.head, 0));
    const lcfPoint* top = lcfTopPoint(list.head);
    ASSERT_NE(nullptr, top);
    EXPECT_STREQ("ONE", list.head->name);
    EXPECT_DOUBLE_EQ(2.5, top->L[0][0]);
    EXPECT_DOUBLE_EQ(1.0, top->C[0][0]);
    // Text without a table gives -1, unlike the 1004 of a file that cannot be read.
    EXPECT_EQ(-1, lcfReadTable("no table here\n", &list.pool, &list.head, 0));
}

// The source choice of the devices: ".lcf" anywhere in the name in any case, then a filed model
// text, then the file as a table.
TEST(LcfReader, SourceChoice)
{
    orvtest::TempDir dir;
    // The ending is in upper case and not at the end of the name, so a plain test of the suffix
    // would miss it.
    const std::string lcf = dir.Path() + "/line.LCF.v1";
    orvtest::WriteFile(lcf, "MODEL \"fromlcf\"\nL 1,1 = 2.5\nC 1,1 = 1\nEND\n");
    cmContext* ctx = cmEnsureContext();
    ASSERT_NE(nullptr, ctx);
    // The context may already have its model table, which is then kept.
    if (!ctx->models)
        ASSERT_EQ(0, cmHashCreate(&ctx->models, 8));
    // Static, so the text stays valid even if the context's table holds the pointer after this
    // test has returned.
    static char filed[] = ".MODEL filed W MODELTYPE=TABLE N=1\n+ LMODEL=l CMODEL=c\n"
                          ".MODEL l SP N=1\n+ DATA=1\n+ 1e9 2.5e-7\n";
    ASSERT_EQ(0, cmHashInsert(ctx->models, "solved_key", filed));
    struct Case {
        std::string file;
        const char* key;
        int code;
        const char* model;
    };
    // The first case has a filed text under its key and still reads the .lcf file, so the name
    // decides first. The last shows there is no way back from that choice: a missing .lcf file
    // gives 1004 although the key is filed.
    const std::vector<Case> cases = {
        {lcf, "solved_key", 0, "FROMLCF"},
        {"solved_key", "solved_key", 0, "FILED"},
        {dataPath("pair.tab"), "other_key", 0, "PAIR"},
        {dir.Path() + "/missing.tab", "other_key", 1004, nullptr},
        {dir.Path() + "/missing.lcf", "solved_key", 1004, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TList list;
        EXPECT_EQ(c.code, lcfReadSource(ctx, c.file.c_str(), c.key, &list.pool, &list.head));
        if (c.model) {
            ASSERT_NE(nullptr, list.head);
            EXPECT_STREQ(c.model, list.head->name);
        } else {
            EXPECT_EQ(nullptr, list.head);
        }
    }
}

TEST(LcfReader, FileReadInBlocksMatchesText)
{
    // a file larger than one read block, with a model at its end
    std::string text;
    // The padding comes to about 174,000 bytes of comment lines.
    for (int i = 0; i < 5000; ++i)
        text += "* padding comment line number " + std::to_string(i) + "\n";
    // Standing at the very end, the model is found only if the blocks are joined without loss. L
    // 2,1 is given alone, so the mirrored entry is compared too.
    text += "MODEL \"LATE\"\nFREQ = 1e9\nL 1,1 = 2.5\nL 2,1 = 0.25\nL 2,2 = 2.5\nC 1,1 = 1\nC 2,2 = 1\nEND\n";
    orvtest::TempDir dir;
    const std::string path = dir.Path() + "/late.lcf";
    orvtest::WriteFile(path, text);
    TList fromFile, fromText;
    ASSERT_EQ(0, lcfParseFile(path.c_str(), &fromFile.pool, &fromFile.head));
    ASSERT_EQ(0, fromText.Parse(text));
    ASSERT_NE(nullptr, fromFile.head);
    EXPECT_STREQ("LATE", fromFile.head->name);
    EXPECT_EQ(fromText.head->first->L[0][1], fromFile.head->first->L[0][1]);
    EXPECT_EQ(0.25, fromFile.head->first->L[0][1]);
}

// Stored files write zeros (or values below 1e-4) into the triangle they do not mean: such an
// entry takes its mirror's value when that is above 1e-4; two entries above it must agree.
TEST(LcfReader, ZerosInOneTriangleTakeTheOtherTriangle)
{
    struct Case {
        const char* rows;
        int code;
        double m12;  // L(1,2) and L(2,1) when read
    };
    // Size counts without the sign: -0.25 replaces a zero just as 0.5 does. The 5e-5 is below 1e-4
    // and gives way, while 0.5 against 0.4 is a real contradiction and is refused.
    const Case cases[] = {
        {"L 1,2 = 0\nL 2,1 = 0.5\n", 0, 0.5},
        {"L 1,2 = 0.5\nL 2,1 = 0\n", 0, 0.5},
        {"L 1,2 = 0.5\nL 2,1 = 5e-5\n", 0, 0.5},
        {"L 1,2 = -0.25\nL 2,1 = 0\n", 0, -0.25},
        {"L 1,2 = 0.5\nL 2,1 = 0.4\n", 1011, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        TList list;
        const std::string text = std::string("MODEL \"M\"\nL 1,1 = 3\nL 2,2 = 3\n") + c.rows +
                                 "C 1,1 = 1\nC 2,2 = 1\nC 1,2 = -0.1\nC 2,1 = 0\nEND\n";
        ASSERT_EQ(c.code, list.Parse(text));
        // A refused text leaves no model, so there is no point to look at.
        if (c.code != 0)
            continue;
        const lcfPoint* p = list.head->first;
        EXPECT_EQ(double(float(c.m12)), p->L[0][1]);
        EXPECT_EQ(p->L[0][1], p->L[1][0]);
        EXPECT_EQ(p->C[0][1], p->C[1][0]);
        // The C rows have their zero at 2,1, so this entry must have come from 1,2.
        EXPECT_EQ(double(float(-0.1)), p->C[1][0]);
    }
}

// A UTF-8 byte-order mark before the first keyword (Windows editors write one) is no part of
// the file, read from a file or from text.
TEST(LcfReader, ByteOrderMarkIsSkipped)
{
    // The escape \xBF ends before the M only because M is no hexadecimal digit; a keyword starting
    // with A to F would need the string split there.
    const std::string text = "\xEF\xBB\xBFMODEL \"M\"\nL 1,1 = 3\nC 1,1 = 1\nEND\n";
    orvtest::TempDir dir;
    const std::string path = dir.Write("bom.lcf", text);
    TList fromFile, fromText;
    ASSERT_EQ(0, lcfParseFile(path.c_str(), &fromFile.pool, &fromFile.head));
    ASSERT_EQ(0, fromText.Parse(text));
    // Goes through pointers because a copied TList would free the same pool twice.
    for (const TList* l : {&fromFile, &fromText}) {
        ASSERT_EQ(1, l->Count());
        EXPECT_STREQ("M", l->head->name);
        EXPECT_EQ(3.0, l->head->first->L[0][0]);
    }
}
