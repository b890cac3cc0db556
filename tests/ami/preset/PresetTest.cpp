// Preset tables: reading (plain and encrypted), explicit rows and row selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ami/FakeStages.h"
#include "common/TempDir.h"
#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/preset/TPresetTable.h"
#include "foundation/DataTable.h"
#include "foundation/Crypt.h"
#include "foundation/Settings.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"

namespace ORV {
namespace {

struct TApplied {
    std::vector<std::string> first;   // XLIN_TAPS, XLIN_NOTE of the first chain stage
    std::vector<std::string> second;  // of the second, when there is one
    std::string log;
};

// Builds a model "XLIN XLIN" from params and runs its Configure; the log text goes to failLog
// when Configure raises.
TApplied Apply(const std::string& params, std::string* failLog = nullptr)
{
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "m", 1e-12, 32e-12));
    std::ostringstream capture;
    TLogger::Instance().SetSecondStream(&capture);
    try {
        model->Configure(params.c_str(), tree);
    } catch (...) {
        TLogger::Instance().SetSecondStream(nullptr);
        if (failLog)
            *failLog = capture.str();
        throw;
    }
    TLogger::Instance().SetSecondStream(nullptr);
    TApplied a;
    a.log = capture.str();
    for (std::size_t s = 0; s < model->Chain().size(); ++s) {
        auto& out = s == 0 ? a.first : a.second;
        out = {model->Chain()[s]->GetValue("XLIN_TAPS"), model->Chain()[s]->GetValue("XLIN_NOTE")};
    }
    return a;
}

std::string Params(const std::string& table, const std::string& row, const std::string& more = "")
{
    return "(m (MDL_SUB_MODS \"XLIN XLIN\")(XLIN_NOTE given)(MDL_IDX_FILE \"" + table +
           "\")(MDL_IDX_VALU " + row + ")" + more + ")";
}

TEST(PresetTable, ExplicitRows)
{
    orvtest::TempDir dir;
    const std::string table = dir.Write("p.csv",
                                        "xlin_taps,XLIN_NOTE,OTHER\n"
                                        "1 0.5,first,x\n"
                                        "# comment row\n"
                                        "2,$,y\n");
    struct TCase {
        const char* row;
        std::vector<std::string> first;
    };
    const std::vector<TCase> cases = {
        {"0", {"1,0.5", "first"}},     // list cells reach the key with commas
        {"1", {"", "given"}},          // a comment row applies nothing
        {"2", {"2", "first"}},         // ditto cell
        {"3", {"", "given"}},          // past the last row
        {" 2 ", {"2", "first"}},       // blanks around the number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const TApplied a = Apply(Params(table, std::string("\"") + c.row + "\""));
        EXPECT_EQ(a.first, c.first);
        // Only the first stage with a key receives the value.
        EXPECT_EQ(a.second, (std::vector<std::string>{"", "given"}));
    }
    const TApplied a = Apply(Params(table, "0"));
    EXPECT_NE(a.log.find("I [012]: Loading data from " + table + "..."), std::string::npos);
    EXPECT_NE(a.log.find("I [015]: Using parameters from preset/row 0 of table " + table + "..."),
              std::string::npos);
    EXPECT_NE(a.log.find("I [016]: XLIN: set XLIN_TAPS to 1,0.5 ..."), std::string::npos);
}

TEST(PresetTable, AbsentKeysChangeNothing)
{
    const TApplied a = Apply("(m (MDL_SUB_MODS XLIN)(XLIN_NOTE given)(MDL_IDX_FILE nofile.csv))");
    EXPECT_EQ(a.first, (std::vector<std::string>{"", "given"}));
}

TEST(PresetTable, FailuresRaise)
{
    orvtest::TempDir dir;
    const std::string table = dir.Write("p.csv", "V,P1,P2\na,1,x\nb,2,y\nc,2,y\n");
    const std::string headerless = dir.Write("h.csv", "# no header\na,1\n");
    struct TCase {
        const char* label;
        std::string params;
        const char* logged;
    };
    const std::vector<TCase> cases = {
        {"missing table", Params(dir.File("none.csv"), "0"), "F [8005]"},
        {"no matching row", Params(table, "-1", "(P1 1)(P2 y)"),
         "F [027]: Row ID for pre-set table entry is invalid or no match"},
        {"bracketed criterion that is no number", Params(table, "-1", "(P1 x7)"), nullptr},
        {"several rows", Params(table, "-1", "(P1 2)"), "F [029]: Multi rows match selected criteria: (m"},
        {"negative row", Params(table, "-5"), "F [029]"},
        // the row is a whole integer, not the number its text begins with
        {"row with text behind it", Params(table, "\" 2xyz\""), nullptr},
        {"row that is no number", Params(table, "abc"), nullptr},
        {"row of a point", Params(table, "1.5"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string log;
        bool raised = false;
        try {
            Apply(c.params, &log);
        } catch (TException* e) {
            raised = true;
            delete e;
        } catch (const std::string& text) {
            raised = true;  // a bracketed criterion or a row that is no number, by name
            EXPECT_TRUE(text.find("MDL_IDX_VALU \"") == 0 || text.find("preset criterion P1 \"x7\"") == 0) << text;
        }
        EXPECT_TRUE(raised);
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // A table without header cells applies nothing.
    EXPECT_EQ(Apply(Params(headerless, "0")).first, (std::vector<std::string>{"", "given"}));
}

TEST(PresetTable, EncryptedTableIsReadWithoutAPlainCopy)
{
    orvtest::TempDir dir;
    const std::string plain = dir.Write("plain.csv", "XLIN_NOTE\nsecret\n");
    const std::string ens = dir.File("t.ens");
    ASSERT_EQ(gEncryptFile(plain, ens, gPresetPassPhrase()), 1);
    std::filesystem::remove(plain);
    const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                      std::filesystem::directory_iterator());
    EXPECT_EQ(Apply(Params(ens, "0")).first[1], "secret");
    const auto after = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(before, after);
    // ".ens" in the middle of a name is a plain table.
    const std::string middle = dir.Write("t.ens.csv", "XLIN_NOTE\nplain\n");
    EXPECT_EQ(Apply(Params(middle, "0")).first[1], "plain");
}

int Select(const std::string& tableText, const std::string& params, TTable* out = nullptr)
{
    TTable table;
    EXPECT_TRUE(gParseDataTable(tableText, -1, nullptr, table, LOG_ERROR));
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "m", 1e-12, 32e-12));
    const int row = SelectPresetRow(*model, tree, table);
    if (out)
        *out = table;
    return row;
}

TEST(PresetTable, RowSelection)
{
    const std::string corners = "P1,P2,V,NOTE\n1,1,10,a\n2,2,60,a\n1,2,20,b\n2,1,30,a\n";
    struct TCase {
        const char* label;
        std::string table;
        std::string params;
        int row;  // -3: a new row is appended and chosen
        std::vector<std::string> made;
    };
    const std::vector<TCase> cases = {
        {"exact text", "P1,V\n1,a\n2,b\n", "(m (P1 2))", 1, {}},
        {"quoted criterion", "P1,V\n1,a\nx y,b\n", "(m (P1 \"x y\"))", 1, {}},
        {"True matches 1", "FLAG,V\n0,a\n1,b\n", "(m (flag True))", 1, {}},
        {"no row has both values", "P1,P2\n1,a\n2,b\n", "(m (P1 1)(P2 b))", -1, {}},
        {"beyond the largest value", "P1,V\n1,a\n3,b\n2,c\n", "(m (P1 7))", 1, {}},
        {"between two rows", "P1,V\n1,10\n3,30\n", "(m (P1 1.5))", -3, {"1.5", "15"}},
        {"two rows differing only in the second criterion", "P1,P2,V\n5,1,10\n5,3,30\n",
         "(m (P1 9)(P2 2))", -3, {"5", "2", "20"}},
        {"bilinear corners", corners, "(m (P1 1.5)(P2 1.25))", -3, {"1.5", "1.25", "25", "NA"}},
        {"corners with equal criteria", "P1,P2,V\n1,1,1\n1,1,2\n2,2,3\n2,2,4\n",
         "(m (P1 1.5)(P2 1.5))", -2, {}},
        {"several exact rows", "P1,V\n1,a\n1,b\n", "(m (P1 1))", -2, {}},
        {"no criterion column, one row", "V\nx\n", "(m (P1 1))", 0, {}},
        {"comment rows never match", "P1,V\n#1,a\n1,b\n", "(m (P1 1))", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TTable table;
        const int row = Select(c.table, c.params, &table);
        if (c.row == -3) {
            ASSERT_EQ(row, int(table.size()) - 2);
            EXPECT_EQ(table.back(), c.made);
        } else {
            EXPECT_EQ(row, c.row);
        }
    }
    EXPECT_THROW(Select("P1,V\n1,a\nb,c\n", "(m (P1 1.5))"), std::string);
}

TEST(PresetTable, ReadsTablesFromText)
{
    TTable table;
    ASSERT_TRUE(gParseDataTable("P,Q,R\n1,2,3\n$,5,$\n7,$,9\n", -1, nullptr, table, LOG_ERROR));
    EXPECT_EQ(table, (TTable{{"P", "Q", "R"}, {"1", "2", "3"}, {"1", "5", "3"}, {"7", "5", "9"}}));
    ASSERT_TRUE(gParseDataTable("a,b\r\n\r\n1,2\n0,0\n#x\n$,4\n' , '\n", -1, nullptr, table, LOG_ERROR));
    ASSERT_EQ(table.size(), 6u);
    EXPECT_TRUE(table[3].empty());
    EXPECT_EQ(table[4], (TRow{"0", "4"}));
}

}  // namespace
}  // namespace ORV
