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

// What one Configure run left behind. The second list stays empty for a chain of one stage, and a
// key that was never set shows as an empty text.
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
    // The logger is one shared instance that keeps the address of this local stream, so both ways
    // out of the function have to detach it first.
    TLogger::Instance().SetSecondStream(&capture);
    try {
        model->Configure(params.c_str(), tree);
    } catch (...) {
        TLogger::Instance().SetSecondStream(nullptr);
        if (failLog)
            *failLog = capture.str();
        // The same object is passed on, so a TException pointer reaches the test unchanged, and
        // the test that catches it has to delete it.
        throw;
    }
    TLogger::Instance().SetSecondStream(nullptr);
    TApplied a;
    a.log = capture.str();
    // Index 0 fills the first list and any later stage the second, so a chain of more than two
    // would keep only its last stage there.
    for (std::size_t s = 0; s < model->Chain().size(); ++s) {
        auto& out = s == 0 ? a.first : a.second;
        out = {model->Chain()[s]->GetValue("XLIN_TAPS"), model->Chain()[s]->GetValue("XLIN_NOTE")};
    }
    return a;
}

// Params("p.csv", "-1", "(P1 2)") gives (m (MDL_SUB_MODS "XLIN XLIN")(XLIN_NOTE
// given)(MDL_IDX_FILE "p.csv")(MDL_IDX_VALU -1)(P1 2)). The row goes in unquoted, so a caller who
// wants blanks around it adds the quotes. Both stages start with the note "given", which tells a
// value from the parameters apart from one set by the table.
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
    // Rows count from 0 behind the header, and a comment row takes a number too, so the line
    // "2,$,y" is row 2. Its ditto cell looks past the comment row and takes "first" from row 0. A
    // row past the end applies nothing and raises nothing.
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
    // The header cell is written xlin_taps, while the log names the key in capitals as the stage
    // knows it.
    EXPECT_NE(a.log.find("I [016]: XLIN: set XLIN_TAPS to 1,0.5 ..."), std::string::npos);
}

// MDL_IDX_FILE without MDL_IDX_VALU applies no preset and raises nothing, even though the file
// does not exist; with a row given, a missing table raises, as FailuresRaise shows.
TEST(PresetTable, AbsentKeysChangeNothing)
{
    const TApplied a = Apply("(m (MDL_SUB_MODS XLIN)(XLIN_NOTE given)(MDL_IDX_FILE nofile.csv))");
    EXPECT_EQ(a.first, (std::vector<std::string>{"", "given"}));
}

TEST(PresetTable, FailuresRaise)
{
    orvtest::TempDir dir;
    // P1 2 alone fits rows b and c, which gives the message about several rows. P1 1 fits only row
    // a, whose P2 is x, so adding P2 y leaves no row at all.
    const std::string table = dir.Write("p.csv", "V,P1,P2\na,1,x\nb,2,y\nc,2,y\n");
    const std::string headerless = dir.Write("h.csv", "# no header\na,1\n");
    struct TCase {
        const char* label;
        std::string params;
        // Null where the refusal is only thrown as a text and no log line is expected.
        const char* logged;
    };
    const std::vector<TCase> cases = {
        {"missing table", Params(dir.File("none.csv"), "0"), "F [8005]"},
        {"no matching row", Params(table, "-1", "(P1 1)(P2 y)"),
         "F [027]: Row ID for pre-set table entry is invalid or no match"},
        {"bracketed criterion that is no number", Params(table, "-1", "(P1 x7)"), nullptr},
        {"several rows", Params(table, "-1", "(P1 2)"), "F [029]: Multi rows match selected criteria: (m"},
        {"negative row", Params(table, "-5"), nullptr},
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
            // The text has to begin with the name of the setting or criterion at fault; a match
            // further inside does not count.
            EXPECT_TRUE(text.find("MDL_IDX_VALU \"") == 0 || text.find("preset criterion P1 \"x7\"") == 0) << text;
        }
        EXPECT_TRUE(raised);
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // A table without header cells applies nothing.
    EXPECT_EQ(Apply(Params(headerless, "0")).first, (std::vector<std::string>{"", "given"}));
}

// Refusals of the table or of its settings, thrown as their text.
TEST(PresetTable, RefusalsNameWhatIsWrong)
{
    orvtest::TempDir dir;
    const std::string table = dir.Write("p.csv", "XLIN_TAPS,XLIN_NOTE\n1,a\n2,b\n");
    // Header names are compared without regard to case, so the first and third columns are the
    // same setting. The refusal counts columns from 1, unlike rows, which count from 0.
    const std::string twice = dir.Write("twice.csv", "XLIN_TAPS,P1,xlin_taps\n1,a,2\n");
    struct TCase {
        std::string params;
        std::string refusal;
    };
    // -1 is the one negative value with a meaning, so -2 has to be refused just like -5. In the
    // rows with grp, the second value sits in a nested group, which shows that the whole tree is
    // searched for a setting and not just the root.
    const std::vector<TCase> cases = {
        {Params(table, "-5"), "MDL_IDX_VALU \"-5\" is no row of the preset table " + table +
                                  ": its rows count from 0, and -1 selects one by the AMI "
                                  "parameters"},
        {Params(table, "-2"), "MDL_IDX_VALU \"-2\" is no row of the preset table " + table +
                                  ": its rows count from 0, and -1 selects one by the AMI "
                                  "parameters"},
        {Params(table, "0", "(grp (MDL_IDX_VALU 1))"),
         "MDL_IDX_VALU is given twice, as \"0\" and as \"1\""},
        {Params(table, "0", "(grp (MDL_IDX_FILE other.csv))"),
         "MDL_IDX_FILE is given twice, as \"" + table + "\" and as \"other.csv\""},
        {Params(twice, "0"), "Preset table " + twice + ": columns 1 and 3 both name XLIN_TAPS "
                             "(\"XLIN_TAPS\" and \"xlin_taps\"); a table gives each setting once"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.params);
        std::string thrown;
        try {
            Apply(c.params);
        } catch (const std::string& text) {
            thrown = text;
        }
        // When nothing is thrown the text stays empty, so a missing refusal fails here as well.
        EXPECT_EQ(thrown, c.refusal);
    }
    // The same value given twice is taken.
    EXPECT_EQ(Apply(Params(table, "1", "(grp (MDL_IDX_VALU \"1\"))")).first,
              (std::vector<std::string>{"2", "b"}));
}

// A column that neither sets a setting of the chain nor selects the row is named once, with the
// file; the columns that are used are not.
TEST(PresetTable, UnusedColumnsAreNamedOnce)
{
    orvtest::TempDir dir;
    // With a chain of two XLIN stages, XLIN_TAPS is a setting, and MDL_SUB_MODS is a parameter of
    // the tree with the same value as the cell. Nope is known nowhere, and CDR_PARM_DELTA belongs
    // to a stage this chain does not have. P1 depends on whether the parameters hold it.
    const std::string table =
        dir.Write("p.csv", "XLIN_TAPS,P1,MDL_SUB_MODS,Nope,CDR_PARM_DELTA\n1,7,XLIN XLIN,x,2\n");
    const std::string unused = "W Preset table " + table + ": columns ";
    const std::string tail = " name no setting of the chain's stages and no AMI parameter to "
                             "select the row by: not used (check the name, and that MDL_SUB_MODS "
                             "holds the stage it is a setting of)";
    struct TCase {
        std::string row;
        std::string more;
        std::string warning;
    };
    // A column naming a parameter of the tree selects the row, whether the row is selected or
    // given: one table serves both uses without a warning about it.
    const std::vector<TCase> cases = {
        {"0", "(P1 7)", unused + "Nope, CDR_PARM_DELTA" + tail},
        {"-1", "(P1 7)", unused + "Nope, CDR_PARM_DELTA" + tail},
        {"0", "", unused + "P1, Nope, CDR_PARM_DELTA" + tail},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.row + c.more);
        const TApplied a = Apply(Params(table, c.row, c.more));
        // The warning does not stop the row: the column that is used still takes effect.
        EXPECT_EQ(a.first[0], "1");
        const std::size_t at = a.log.find(c.warning);
        EXPECT_NE(at, std::string::npos) << a.log;
        // The search goes on behind the first warning, so a second one about the table would be
        // found.
        EXPECT_EQ(a.log.find("Preset table", at + c.warning.size()), std::string::npos) << a.log;
    }
    // Every column has a use here, a setting in lower case and a criterion, so the log must hold
    // no warning, whether the row is given or selected.
    const std::string used = dir.Write("used.csv", "xlin_taps,P1\n1,7\n");
    for (const char* row : {"0", "-1"})
        EXPECT_EQ(Apply(Params(used, row, "(P1 7)")).log.find("W "), std::string::npos) << row;
    const std::string settings = dir.Write("settings.csv", "xlin_taps,XLIN_NOTE\n1,a\n");
    EXPECT_EQ(Apply(Params(settings, "0")).log.find("W "), std::string::npos);
    // A single unused column changes the wording from "columns ... name" to "column ... names",
    // which the other cases do not reach.
    const std::string one = dir.Write("one.csv", "XLIN_TAPS,Nope\n1,x\n");
    EXPECT_NE(Apply(Params(one, "0")).log.find("W Preset table " + one + ": column Nope names no "
                                                "setting"),
              std::string::npos);
}

// The DFE's clock recovery takes its settings from a preset like any stage: checked against
// their ranges when Init sets the stage up, logged one line each, and the clock follows them as
// it follows the same values given as parameters.
TEST(PresetTable, ClockRecoverySettingsApplyAndAreChecked)
{
    orvtest::TempDir dir;
    const std::string table = dir.Write("cdr.csv", "CDR_PARM_DELTA,cdr_parm_lock\n2,16\n100,16\n");
    // A bit is 10 samples long. One eighth of the bit time of 100 ps is 12.5 ps, so the delta of 2
    // in row 0 is within the range and the 100 in row 1 is not.
    const double dt = 1e-11, bitTime = 1e-10;
    struct TRun {
        std::vector<double> clocks;
        std::string refusal;
        std::string log;
    };
    // Builds, configures and runs a DFE model. Everything except the settings passed in is the
    // same for each run, the wave included, so a difference in the clocks can come only from the
    // settings.
    auto run = [&](const std::string& settings) {
        const std::string params =
            "(m (MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_GAIN 0.01)(DFE_PARM_NTAP 2)"
            "(DFE_PARM_LEVEL 1)(DFE_PARM_NAVE 1)(CDR_PARM_ALPHA 0)(CDR_PARM_LOCTOL 1)"
            "(CDR_PARM_LOCLEN 10)" + settings + ")";
        TAMIParam tree;
        tree.Parse(params);
        std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "m", dt, bitTime));
        std::ostringstream capture;
        TLogger::Instance().SetSecondStream(&capture);
        TRun r;
        try {
            model->Configure(params.c_str(), tree);
            std::vector<double> impulse = {1.0, 0.0, 0.0, 0.0};
            char* out = nullptr;
            char* msg = nullptr;
            // Init takes a writable character pointer, hence a string and not a literal. The text
            // holds no settings, so those in force are the ones Configure applied.
            std::string in = "x";
            // A setting outside its range is refused by now, so the wave is built only for a model
            // that was set up; otherwise clocks stays empty.
            if (model->Init(impulse.data(), 4, 0, dt, bitTime, &in[0], &out, &msg) == 1) {
                // 400 bits of 10 samples, rising and falling over two samples.
                std::vector<double> wave;
                // The fixed start value gives the same 400 bits in each run, without which the
                // clocks could not be compared for equality. The unsigned product wraps around,
                // which is well defined.
                unsigned state = 1;
                double level = -1.0;
                for (int bit = 0; bit < 400; ++bit) {
                    state = state * 1103515245u + 12345u;
                    const double next = (state >> 16) & 1u ? 1.0 : -1.0;
                    // The first sample of a bit is the mean of the old and the new level: going
                    // from -1 to 1 gives 0 and then nine times 1, while a repeated bit stays flat.
                    for (int k = 0; k < 10; ++k)
                        wave.push_back(k == 0 ? (level + next) / 2 : next);
                    level = next;
                }
                // 4000 samples make 401 entries, one more than there are bits; entries that
                // GetWave does not write stay 0.
                std::vector<double> clocks(wave.size() / 10 + 1, 0.0);
                model->GetWave(wave.data(), int(wave.size()), clocks.data(), &out);
                r.clocks = clocks;
            }
        } catch (const std::string& text) {
            r.refusal = text;
        }
        TLogger::Instance().SetSecondStream(nullptr);
        r.log = capture.str();
        return r;
    };
    // The parameters give 0.5 and 8, and row 0 of the table replaces them with 2 and 16, so this
    // run has to equal the next one and not the third.
    const TRun preset = run("(CDR_PARM_DELTA 0.5)(CDR_PARM_LOCK 8)(MDL_IDX_FILE \"" + table +
                            "\")(MDL_IDX_VALU 0)");
    const TRun given = run("(CDR_PARM_DELTA 2)(CDR_PARM_LOCK 16)");
    const TRun other = run("(CDR_PARM_DELTA 0.5)(CDR_PARM_LOCK 8)");
    EXPECT_EQ(preset.refusal, "");
    // Two runs that never reached GetWave would both have empty clocks and compare as equal; the
    // size rules that out.
    ASSERT_EQ(preset.clocks.size(), 401u);
    EXPECT_EQ(preset.clocks, given.clocks);
    // Shows that these settings move the clock at all; otherwise the equality above would prove
    // nothing.
    EXPECT_NE(preset.clocks, other.clocks);
    EXPECT_NE(preset.log.find("I [016]: DFE: set CDR_PARM_DELTA to 2 ..."), std::string::npos)
        << preset.log;
    EXPECT_NE(preset.log.find("I [016]: DFE: set CDR_PARM_LOCK to 16 ..."), std::string::npos);
    EXPECT_EQ(preset.log.find("W "), std::string::npos) << preset.log;
    // Configure takes the 100 from row 1 although the parameter itself was within the range, so
    // the check has to see the value after the preset was applied.
    const TRun outside = run("(CDR_PARM_DELTA 0.5)(CDR_PARM_LOCK 8)(MDL_IDX_FILE \"" + table +
                             "\")(MDL_IDX_VALU 1)");
    EXPECT_EQ(outside.refusal, "CDR: CDR_PARM_DELTA \"100\" is not a number from 0 to 12.5 (ps: a "
                               "phase step of at most 1/8 of the bit time of 1e-10 s)");
}

TEST(PresetTable, EncryptedTableIsReadWithoutAPlainCopy)
{
    orvtest::TempDir dir;
    const std::string plain = dir.Write("plain.csv", "XLIN_NOTE\nsecret\n");
    const std::string ens = dir.File("t.ens");
    // Encrypted with the pass phrase that the preset reader uses, so the table can be read back
    // without a key in the parameters.
    ASSERT_EQ(gEncryptFile(plain, ens, gPresetPassPhrase()), 1);
    // Removed before counting, so the directory holds only the encrypted table and the value found
    // later cannot come from the plain one.
    std::filesystem::remove(plain);
    const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                      std::filesystem::directory_iterator());
    EXPECT_EQ(Apply(Params(ens, "0")).first[1], "secret");
    const auto after = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                     std::filesystem::directory_iterator());
    // One more entry would mean that reading had left a decrypted file beside the table.
    EXPECT_EQ(before, after);
    // ".ens" in the middle of a name is a plain table.
    const std::string middle = dir.Write("t.ens.csv", "XLIN_NOTE\nplain\n");
    EXPECT_EQ(Apply(Params(middle, "0")).first[1], "plain");
}

// Parses the table, selects a row by the parameters and returns the result of SelectPresetRow. No
// preset is applied to the model; it is built because the selection takes it as an argument.
int Select(const std::string& tableText, const std::string& params, TTable* out = nullptr)
{
    TTable table;
    EXPECT_TRUE(gParseDataTable(tableText, -1, nullptr, table, LOG_ERROR));
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "m", 1e-12, 32e-12));
    const int row = SelectPresetRow(*model, tree, table);
    // Copied after the selection, because the selection may append a row that the caller wants to
    // look at.
    if (out)
        *out = table;
    return row;
}

TEST(PresetTable, RowSelection)
{
    // The four corners stand in no sorted order. For P1 1.5 and P2 1.25, the mean over P1 is 20 at
    // P2 1 and 40 at P2 2, and a quarter of the way between them is 25. NOTE holds texts, which
    // cannot be interpolated, and becomes NA.
    const std::string corners = "P1,P2,V,NOTE\n1,1,10,a\n2,2,60,a\n1,2,20,b\n2,1,30,a\n";
    struct TCase {
        const char* label;
        std::string table;
        std::string params;
        // A result of 0 or more is a row counted behind the header, -1 means no match and -2
        // several. SelectPresetRow does not return -3; it is this table's own mark.
        int row;  // -3: a new row is appended and chosen
        std::vector<std::string> made;
    };
    // An exact match wins over interpolation. Otherwise 1.5 between 1 and 3 is a quarter of the
    // way, so V goes from 10 to 15. A criterion beyond the largest value is held at it: 7 picks
    // the row with 3, and 9 becomes 5, after which P2 2 lies halfway between 1 and 3 and gives 20.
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
            // The table holds the header as well, so the last line, at size - 1, is row size - 2.
            // With two rows and one appended, the size is 4 and the chosen row is 2.
            ASSERT_EQ(row, int(table.size()) - 2);
            EXPECT_EQ(table.back(), c.made);
        } else {
            EXPECT_EQ(row, c.row);
        }
    }
    // 1.5 has no exact match, so the cells of P1 are needed as numbers, and b is none. Text cells
    // do no harm as long as a row matches exactly, as the quoted criterion above shows.
    EXPECT_THROW(Select("P1,V\n1,a\nb,c\n", "(m (P1 1.5))"), std::string);
}

TEST(PresetTable, ReadsTablesFromText)
{
    TTable table;
    // A '$' takes the cell above after that one has itself been filled in, so the 5 of the second
    // row is carried on into the third.
    ASSERT_TRUE(gParseDataTable("P,Q,R\n1,2,3\n$,5,$\n7,$,9\n", -1, nullptr, table, LOG_ERROR));
    EXPECT_EQ(table, (TTable{{"P", "Q", "R"}, {"1", "2", "3"}, {"1", "5", "3"}, {"7", "5", "9"}}));
    ASSERT_TRUE(gParseDataTable("a,b\r\n\r\n1,2\n0,0\n#x\n$,4\n' , '\n", -1, nullptr, table, LOG_ERROR));
    // The six lines are the header, 1,2, then 0,0, the comment, $,4 and the quoted line. The blank
    // line with its carriage return is dropped and takes no number.
    ASSERT_EQ(table.size(), 6u);
    // A comment line stays as a row without cells, which keeps the numbers of the rows behind it.
    EXPECT_TRUE(table[3].empty());
    // The ditto looks past the empty comment row to the 0 above it.
    EXPECT_EQ(table[4], (TRow{"0", "4"}));
}

}  // namespace
}  // namespace ORV
