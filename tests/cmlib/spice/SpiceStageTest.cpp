// The SPICE stage's settings, deck text and result reading (no simulator needed).

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "cmlib/spice/SpiceReadBack.h"
#include "cmlib/spice/TSpice.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/raw/TRawWriter.h"

#include <gtest/gtest.h>

#include "common/LinTestUtil.h"
#include "common/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>


#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// Checks the SPICE stage without a real simulator: what it takes from its parameters, the deck it
// writes, what it refuses, how it reads a result file and where its files live. The fixture writes
// a small sub-circuit file and builds a model before each test, and its stage() turns parameter
// text into a TSpice tied to that model. Deck tests then compare the lines of BuildDeck, while
// file tests call GenSpice and look at the folders before and after the stage is destroyed. The
// tests share the process environment, so the variables they set must be put back.
bool exists(const std::string& p)
{
    struct stat st {};
    // stat follows links and succeeds for a folder too, so true means only that the path leads to
    // something.
    return ::stat(p.c_str(), &st) == 0;
}

// Each test gets its own instance, so files and model are not shared between tests. Stages are
// locals of the test bodies and so end before the model they point to.
class TSpiceFixture : public ::testing::Test {
protected:
    // Must stay declared before dir, whose initializer reads its path; members are initialized in
    // the order of declaration.
    orvtest::TempDir tmp;
    std::string dir = tmp.Path() + "/";
    std::string ckt;
    TAMIParam modelTree;
    std::unique_ptr<TAMIModel> model;

    void SetUp() override
    {
        ckt = dir + "ctle.sp";
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // stage reads it.
        std::ofstream(ckt) << ".subckt CTLE a b c d\nE1 c d a b 2\n.ends\n";
        modelTree.Parse("(m)");
        // A sample step of 10 ps and a bit time of 100 ps, that is 10 samples per bit; the history
        // test counts on this ratio.
        model.reset(new TAMIModel(modelTree, "m", 1e-11, 1e-10));
        // Cleared for each test because the variable may come from the caller's environment, or
        // stay set when an ASSERT ends an earlier test before its unsetenv.
        unsetenv("ORVANE_SPICEAMI_KEEPSPC");
    }

    // A stage built from the given parameter items, e.g. "(SPC_SUB_NAME CTLE)".
    std::unique_ptr<TSpice> stage(const std::string& items, bool withCkt = true)
    {
        // The tree ends with this call while the returned stage lives on, so the tests use the
        // stage after its parameter tree is gone.
        TAMIParam tree;
        std::string text = "(m " + items;
        // Tests that give their own SPC_CKT_FILE, or none, pass false; otherwise the item would
        // appear twice or never be absent.
        if (withCkt)
            text += "(SPC_CKT_FILE \"" + ckt + "\")";
        tree.Parse(text + ")");
        std::unique_ptr<TSpice> made(new TSpice(tree, model.get()));
        made->SetContext(model->StageContext());
        return made;
    }
};

} // namespace

TEST_F(TSpiceFixture, DeckOfAThreeSampleBlock)
{
    auto s = stage("(SPC_SUB_NAME CTLE)(SPC_PARM_VAL GAIN=2)");
    // The work directory is the folder of the sub-circuit file, with its trailing slash.
    EXPECT_EQ(s->Settings().workDir, dir);
    const double x[] = {0.0, 0.5, 1.0};
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(s->BuildDeck(x, 3, 1e-11, lines, error)) << error;
    // Three samples at 10 ps give a fourth PWL point at 3e-11 that repeats the last value, and a
    // transient to 4e-11, one step beyond that point. The instance line has two blanks before
    // GAIN=2: one ends the name, the other starts the parameter text.
    const std::vector<std::string> expect = {
        "Quandor Spice AMI deck",
        ".tran 1e-11 4e-11",
        ".probe VOUT=par('V(OUTP)-V(OUTN)')",
        ".probe VINP=par('V(INPP)-V(INPN)')",
        ".option noinit acct",
        ".option rshunt=1E12",
        ".option method=gear",
        ".option RELTOL=0.01",
        ".option ABSTOL=1N VNTOL=1M",
        ".option ITL4=500",
        "* The following two lines are for HSpice compatibility",
        ".OPTION POST_VERSION=9601",
        ".OPTION PROBE POST",
        "* INPUT",
        "VINP INPP INPN PWL(",
        "+ 0 0",
        "+ 1e-11 0.5",
        "+ 2e-11 1",
        "+ 3e-11 1)",
        "* AMI Subckt",
        ".INC " + ckt,
        "XAMI INPP INPN OUTP OUTN CTLE  GAIN=2",
        "* High Z Load",
        "RHIZ OUTP OUTN 1E6",
        ".end",
    };
    // Whole vectors are compared, so an added, missing or moved line fails as well as a changed
    // one.
    EXPECT_EQ(lines, expect);
}

// The deck of a continuing run: the source is external (the runner feeds it), the transient as
// long as a run may be, the two outputs saved; the rest as for a block.
TEST_F(TSpiceFixture, DeckOfAContinuingRun)
{
    auto s = stage("(SPC_SUB_NAME CTLE)(SPC_PARM_VAL GAIN=2)");
    const double x[] = {0.0, 0.5, 1.0};
    std::vector<std::string> block, run;
    std::string error;
    ASSERT_TRUE(s->BuildDeck(x, 3, 1e-11, block, error)) << error;
    ASSERT_TRUE(s->BuildDeck(x, 3, 1e-11, run, error, true)) << error;
    std::vector<std::string> expect;
    // The expected run deck is derived from the block deck, so a line common to both needs no
    // second copy here.
    for (const std::string& line : block) {
        // PWL points are continuation lines; an external source has none.
        if (line.compare(0, 1, "+") == 0)
            continue;
        if (line == ".tran 1e-11 4e-11")
            expect.push_back(".tran 1e-11 0.01");
        else if (line == "VINP INPP INPN PWL(")
            expect.push_back("VINP INPP INPN EXTERNAL");
        else if (line == ".end")
            expect.push_back(".save v(outp) v(outn)");
        // Copies the lines that were not replaced above. The .end line passes here too, after its
        // .save line was pushed, so .save comes just before it. The .probe line for VINP is kept,
        // since only the start of a line is compared.
        if (line.compare(0, 5, ".tran") != 0 && line.compare(0, 4, "VINP") != 0)
            expect.push_back(line);
    }
    EXPECT_EQ(run, expect);
}

// Sample values and PWL times carry 15 significant digits, while the .tran line carries six: 3
// steps of 1.23456789012345e-12 give 3.7037e-12 there.
TEST_F(TSpiceFixture, PwlKeepsFifteenDigits)
{
    auto s = stage("(SPC_SUB_NAME CTLE)");
    const double x[] = {0.123456789012345678, -2.5e-7};
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(s->BuildDeck(x, 2, 1.23456789012345e-12, lines, error));
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[15], "+ 0 0.123456789012346");
    EXPECT_EQ(lines[16], "+ 1.23456789012345e-12 -2.5e-07");
    EXPECT_EQ(lines[17], "+ 2.4691357802469e-12 -2.5e-07)");
    EXPECT_EQ(lines[1], ".tran 1.23457e-12 3.7037e-12");
}

// Commas separate items, blanks around an item are dropped and empty items vanish. Each remaining
// item is written with one leading blank, so " R1=50 , C1=1p " becomes " R1=50 C1=1p" and ",,,"
// becomes an empty text.
TEST_F(TSpiceFixture, ParameterText)
{
    struct Case {
        const char* value;
        const char* paramText;
        const char* instance;
    };
    const std::vector<Case> cases = {
        {"A=1,B=2", " A=1 B=2", "XAMI INPP INPN OUTP OUTN CTLE  A=1 B=2"},
        {" R1=50 , C1=1p ", " R1=50 C1=1p", "XAMI INPP INPN OUTP OUTN CTLE  R1=50 C1=1p"},
        {"", "", "XAMI INPP INPN OUTP OUTN CTLE"},
        {",,,", "", "XAMI INPP INPN OUTP OUTN CTLE"},
    };
    for (const Case& c : cases) {
        auto s = stage(std::string("(SPC_SUB_NAME CTLE)(SPC_PARM_VAL \"") + c.value + "\")");
        EXPECT_EQ(s->Settings().paramText, c.paramText) << c.value;
        const double x[] = {1.0};
        std::vector<std::string> lines;
        std::string error;
        ASSERT_TRUE(s->BuildDeck(x, 1, 1e-12, lines, error)) << c.value << error;
        // The instance is fourth from the end, before the load comment, the load resistor and
        // .end.
        EXPECT_EQ(lines[lines.size() - 4], c.instance) << c.value;
        for (const std::string& l : lines) {
            EXPECT_FALSE(l.empty());
            EXPECT_NE(l.front(), ' ');
            // Matters most for the cases with an empty parameter text, where the blank after the
            // sub-circuit name must not remain.
            EXPECT_NE(l.back(), ' ');
        }
    }
}

TEST_F(TSpiceFixture, SettingsThatWouldInjectDeckLinesAreRefused)
{
    struct Case {
        const char* name;
        std::string sub, parms, cktOverride;
    };
    const std::vector<Case> cases = {
        {"newline in a parameter", "CTLE", "GAIN=2\n.control\nshell rm x\n.endc", ""},
        {"carriage return in the name", "CTLE\r.include /etc/passwd", "", ""},
        {"blank in the name", "CTLE X", "", ""},
        {"blank inside an item", "CTLE", "GAIN = 2", ""},
        {"item without value", "CTLE", "GAIN", ""},
        {"comment in an item", "CTLE", "GAIN=2;x", ""},
        {"path with ;", "CTLE", "", "x;y.sp"},
        {"no name", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string path = ckt;
        if (!c.cktOverride.empty()) {
            path = dir + c.cktOverride;
            // The file is created so that the refusal comes from the character in its path and not
            // from a missing file.
            std::ofstream(path) << "* x\n";
        }
        TAMIParam tree;
        tree.Parse("(m (SPC_SUB_NAME \"" + c.sub + "\")(SPC_PARM_VAL \"" + c.parms +
                   "\")(SPC_CKT_FILE \"" + path + "\"))");
        // Built here and not through stage(), which would add the fixture's own circuit file.
        TSpice s(tree, model.get());
        s.SetContext(model->StageContext());
        // Values as the host gave them (a preset row may also set them later).
        s.SetValueAt(TSpice::SPC_SUB_NAME, c.sub);
        s.SetValueAt(TSpice::SPC_PARM_VAL, c.parms);
        const double x[] = {0.0, 1.0};
        std::vector<std::string> lines;
        std::string error;
        EXPECT_FALSE(s.BuildDeck(x, 2, 1e-12, lines, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // Process runs nothing and writes no deck.
        double block[] = {0.0, 1.0};
        // Process has to fail on the same settings as BuildDeck, and leave the caller's samples as
        // they were.
        EXPECT_FALSE(s.Process(block, 2, nullptr)) << c.name;
        EXPECT_FALSE(exists(s.Files().DeckPath())) << c.name;
        EXPECT_EQ(block[1], 1.0) << c.name;
    }
}

// The settings the stage needs are checked at Setup (so at AMI_Init): an absent sub-circuit name
// or file, a file that cannot be read and a setting the deck cannot take are refused naming the
// setting and its value as written; good settings set up.
TEST_F(TSpiceFixture, SettingsAreRefusedByNameAtSetup)
{
    struct Case {
        std::string items;
        // Matched as a part of the message, so a case can leave out the path or the upper limit.
        const char* refusal;  // null: set up
    };
    // Kept apart from the items so that a case can leave the file out or name another one; hence
    // stage() is called with false below.
    const std::string file = "(SPC_CKT_FILE \"" + ckt + "\")";
    const std::vector<Case> cases = {
        {"(SPC_SUB_NAME CTLE)" + file, nullptr},
        {"(SPC_SUB_NAME CTLE)(SPC_PARM_VAL \"GAIN=2, R=50\")(SPC_HIST_WIN 1e-9)" + file, nullptr},
        {file, "SPICE: SPC_SUB_NAME is absent: it names the sub-circuit the stage runs"},
        {"(SPC_SUB_NAME \"\")" + file,
         "SPICE: SPC_SUB_NAME is absent: it names the sub-circuit the stage runs"},
        {"(SPC_SUB_NAME \"Ctle X\")" + file, "SPICE: SPC_SUB_NAME \"Ctle X\" is not one name"},
        {"(SPC_SUB_NAME CTLE)",
         "SPICE: SPC_CKT_FILE is absent: it names the file of the sub-circuit"},
        {"(SPC_SUB_NAME CTLE)(SPC_CKT_FILE \"" + dir + "None.sp\")",
         "names no file that can be read"},
        {"(SPC_SUB_NAME CTLE)(SPC_CKT_FILE \"" + dir + "\")", "names no file that can be read"},
        {"(SPC_SUB_NAME CTLE)(SPC_PARM_VAL Gain)" + file,
         "SPICE: SPC_PARM_VAL \"Gain\": item \"Gain\" is not name=value"},
        {"(SPC_SUB_NAME CTLE)(SPC_PARM_VAL \"G =2\")" + file,
         "SPICE: SPC_PARM_VAL \"G =2\": item \"G =2\" holds a blank"},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 1e308)" + file,
         "SPICE: SPC_HIST_WIN \"1e308\" is not a number from 0 to"},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 1e)" + file,
         "SPICE: SPC_HIST_WIN \"1e\" is not a number"},
    };
    for (const Case& c : cases) {
        auto s = stage(c.items, false);
        // Starts false, so a good case passes only when the setup reports success, not merely when
        // no refusal text came back.
        bool ok = false;
        const std::string refusal = lintest::SetupRefusal(*s, &ok);
        if (!c.refusal) {
            EXPECT_EQ(refusal, "") << c.items;
            EXPECT_TRUE(ok) << c.items;
            continue;
        }
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.items << ": " << refusal;
        // A refusal that quotes the circuit file must show its path as given. This covers the
        // missing file and the folder given in place of a file.
        if (refusal.find("SPC_CKT_FILE \"") != std::string::npos)
            EXPECT_NE(refusal.find(dir), std::string::npos) << refusal;
    }
    // The history window at hostile values: taken within 0 to 1048576 samples' time, else
    // refused naming it and its value.
    for (const char* value :
         {"0", "-1", "1e9", "1e308", "inf", "nan", "0x10", "1e", "+", "", "1e-300"}) {
        auto s = stage(std::string("(SPC_SUB_NAME CTLE)(SPC_HIST_WIN \"") + value + "\")" + file,
                       false);
        const std::string refusal = lintest::SetupRefusal(*s);
        const bool taken = std::string(value) == "0" || std::string(value) == "1e-300" ||
                           std::string(value).empty();
        if (taken)
            EXPECT_EQ(refusal, "") << value;
        else
            EXPECT_EQ(refusal.find(std::string("SPICE: SPC_HIST_WIN \"") + value + "\" is not"), 0u)
                << value << ": " << refusal;
    }
}

// A preset row sets the stage's texts after it was made: its parameters, sub-circuit and
// simulator reach the deck and the run like the same values given as parameters.
TEST_F(TSpiceFixture, PresetValuesReachTheDeckAndTheRun)
{
    const std::string exe = dir + "sim";
    // Must be a regular file with the execute bit, or the setting would be dropped, as
    // SimulatorSettingSelectsMode shows.
    std::ofstream(exe) << "#!/bin/sh\nexit 0\n";
    ::chmod(exe.c_str(), 0755);
    const std::string table = dir + "preset.csv";
    // The items are separated by a blank, since a comma would start a new column of the table; the
    // stage accepts both separators.
    std::ofstream(table) << "SPC_PARM_VAL,SPC_SUB_NAME,SPC_EXE_FILE\nGAIN=3 R=5,CTLE2," << exe << "\n";
    // The parameters hold other values than the table row, so the checks below can tell which one
    // won.
    const std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_SUB_NAME CTLE)(SPC_PARM_VAL GAIN=2)"
                               "(SPC_CKT_FILE \"" + ckt + "\")(MDL_IDX_FILE \"" + table +
                               "\")(MDL_IDX_VALU 0))";
    TAMIParam tree;
    tree.Parse(params);
    std::unique_ptr<TAMIModel> m(TAMIModel::BuildModel(tree, "m", 1e-11, 1e-10));
    m->Configure(params.c_str(), tree);
    ASSERT_TRUE(m->SetupAll());
    // at() throws on an empty chain, which fails the test instead of reading past the end.
    auto* s = dynamic_cast<TSpice*>(m->Chain().at(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Settings().paramText, " GAIN=3 R=5");
    EXPECT_EQ(s->Settings().simulator, exe);
    const double x[] = {1.0};
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(s->BuildDeck(x, 1, 1e-11, lines, error)) << error;
    EXPECT_EQ(lines[lines.size() - 4], "XAMI INPP INPN OUTP OUTN CTLE2  GAIN=3 R=5");
}

TEST_F(TSpiceFixture, SimulatorSettingSelectsMode)
{
    // The script does nothing particular to HSpice, so only its path can select that mode.
    std::string hspice = dir + "bin_HSpice64";
    std::ofstream(hspice) << "#!/bin/sh\nexit 0\n";
    ::chmod(hspice.c_str(), 0755);
    std::string plain = dir + "notexec";
    std::ofstream(plain) << "x";
    ::mkdir((dir + "adir").c_str(), 0755);
    struct Case {
        std::string exe;
        std::string simulator;
        bool hspice;
    };
    const std::vector<Case> cases = {
        {hspice, hspice, true},
        {dir + "missing", "", false},
        {plain, "", false},          // not executable
        {dir + "adir", "", false},   // a directory is no program
        {"", "", false},
    };
    for (const Case& c : cases) {
        // Taken before the stage is made and compared after, since the paths in the settings must
        // not lead to a chdir.
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        auto s = stage("(SPC_SUB_NAME CTLE)(SPC_EXE_FILE \"" + c.exe + "\")");
        // A path that cannot be run leaves the simulator empty instead of keeping the unusable
        // text.
        EXPECT_EQ(s->Settings().simulator, c.simulator) << c.exe;
        EXPECT_EQ(s->Settings().hspice, c.hspice) << c.exe;
        // The mode decides the name of the result: .tr0 for HSpice, .raw otherwise. No deck has
        // been written yet, so the path still lies beside the sub-circuit.
        EXPECT_EQ(s->Files().ResultPath(), dir + (c.hspice ? "ORVAMISPC.tr0" : "ORVAMISPC.raw"));
        char after[4096];
        ASSERT_NE(getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(cwd, after) << "settings must not change the current directory";
    }
    // A missing sub-circuit file leaves the work directory empty.
    auto s = stage("(SPC_SUB_NAME CTLE)(SPC_CKT_FILE \"" + dir + "none.sp\")", false);
    EXPECT_EQ(s->Settings().workDir, "");
}

namespace {

// Writes a raw file from one time axis and named columns; each column needs as many values as t.
void writeRaw(const std::string& path, std::vector<double> t,
              std::vector<std::pair<std::string, std::vector<double>>> cols)
{
    TWfmMemory w;
    w.SetAxis(t.data(), int(t.size()));
    for (auto& c : cols)
        w.AddColumn(c.second.data(), c.first);
    TRawWriter writer;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(writer.Write(&w, path));
    // The axis was given as a raw pointer into t, so it is cleared before w and t go out of scope.
    w.SetAxis(nullptr, 0);
}

} // namespace

// The block is read at 0, 1, 2 and 3 steps of 10 ps, from points that are not evenly spaced. At
// 2e-11 the value lies between 2 at 1e-11 and 5 at 2.5e-11: 2 + 3 * (1 / 1.5) = 4.
TEST_F(TSpiceFixture, ResultReadBack)
{
    const double dt = 1e-11;
    const std::vector<double> t = {0, 0.5e-11, 1e-11, 2.5e-11, 3e-11, 4e-11};
    const std::vector<double> y = {9, 1, 2, 5, 6, 8};  // linear between points
    struct Case {
        const char* name;
        std::vector<double> time;
        std::vector<std::pair<std::string, std::vector<double>>> cols;
        bool ok;
        std::vector<double> expect;
    };
    std::vector<double> twice(y.size()), zero(y.size(), 0.0), half(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        // As v(outp) beside y as v(outn), the difference is 2y - y = y, so that case expects the
        // same samples as a plain vout column.
        twice[i] = 2 * y[i];
        half[i] = y[i] / 2;
    }
    // The zero v(inpp) column in front shows that the output is found by name, not by position.
    // The too short case ends at 2e-11, but four samples need values up to 3e-11.
    const std::vector<Case> cases = {
        {"vout column", t, {{"v(inpp)", zero}, {"vout", y}}, true, {9, 2, 4, 6}},
        {"named v(vout)", t, {{"v(vout)", y}}, true, {9, 2, 4, 6}},
        {"difference of the outputs", t, {{"v(inpp)", zero}, {"v(outp)", twice}, {"v(outn)", y}},
         true, {9, 2, 4, 6}},
        {"input only", t, {{"v(inpp)", y}}, false, {}},
        {"too short", {0, 2e-11}, {{"vout", {1, 2}}}, false, {}},
        {"times not increasing", {0, 1e-11, 1e-11, 4e-11}, {{"vout", {1, 2, 3, 4}}}, false, {}},
    };
    for (const Case& c : cases) {
        std::string path = dir + "r.raw";
        writeRaw(path, c.time, c.cols);
        // No expected sample is -1, so a value written by a failed read would show.
        double block[4] = {-1, -1, -1, -1};
        EXPECT_EQ(gReadSpiceResult(path, false, dt, block, 4), c.ok) << c.name;
        if (c.ok) {
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(block[i], c.expect[size_t(i)], 1e-12) << c.name << " " << i;
        } else {
            for (double v : block)
                EXPECT_EQ(v, -1) << c.name;
        }
    }
    (void)half;
    double block[2] = {0, 0};
    EXPECT_FALSE(gReadSpiceResult(dir + "missing.raw", false, dt, block, 2));
}

TEST_F(TSpiceFixture, DestructorRemovesOnlyItsOwnFiles)
{
    // Files of the same names that the stage did not write stay.
    std::ofstream(dir + "ORVAMISPC.sp") << "older deck\n";
    std::ofstream(dir + "ORVAMISPC.raw") << "older result\n";
    { auto s = stage("(SPC_SUB_NAME CTLE)"); }
    EXPECT_TRUE(exists(dir + "ORVAMISPC.sp"));
    EXPECT_TRUE(exists(dir + "ORVAMISPC.raw"));

    // A deck it wrote goes, unless the keep variable is set.
    std::string written;
    {
        auto s = stage("(SPC_SUB_NAME CTLE)");
        const double x[] = {0.0, 1.0};
        ASSERT_TRUE(s->GenSpice(x, 2, written));
        EXPECT_EQ(written, s->Files().FileDir() + "ORVAMISPC.sp");
        EXPECT_TRUE(exists(written));
    }
    EXPECT_FALSE(exists(written));
    // An empty value is enough: the variable counts by being set, not by its text.
    setenv("ORVANE_SPICEAMI_KEEPSPC", "", 1);
    {
        auto s = stage("(SPC_SUB_NAME CTLE)");
        const double x[] = {0.0, 1.0};
        ASSERT_TRUE(s->GenSpice(x, 2, written));
    }
    unsetenv("ORVANE_SPICEAMI_KEEPSPC");
    // With the variable set the deck goes beside the sub-circuit, over the older deck of that
    // name.
    EXPECT_EQ(written, dir + "ORVAMISPC.sp");
    EXPECT_TRUE(exists(written));
}

// Without the keep variable the deck and the result live in a folder of the stage's own under
// $TMPDIR: a user's files of the same names beside the sub-circuit are never touched, two
// stages never share files, and the folder goes with the stage, with whatever the simulator
// left in it. With the variable they lie beside the sub-circuit and stay.
TEST_F(TSpiceFixture, DeckAndResultLiveInAFolderOfTheStage)
{
    const std::string temp = dir + "tmp/";
    ::mkdir(temp.c_str(), 0755);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied, because the pointer from getenv may not stay valid once setenv changes the variable.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", temp.c_str(), 1);
    std::ofstream(dir + "ORVAMISPC.sp") << "user deck\n";
    std::ofstream(dir + "ORVAMISPC.raw") << "user result\n";
    const double x[] = {0.0, 1.0};
    // The private pass must come first: the kept pass writes its deck over the user's, whose text
    // the private pass compares.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "private");
        if (keep)
            setenv("ORVANE_SPICEAMI_KEEPSPC", "1", 1);
        std::string deck1, deck2;
        {
            auto s1 = stage("(SPC_SUB_NAME CTLE)");
            // Both stages are alive at once, so shared names or a shared folder would show.
            auto s2 = stage("(SPC_SUB_NAME CTLE)");
            ASSERT_TRUE(s1->GenSpice(x, 2, deck1));
            ASSERT_TRUE(s2->GenSpice(x, 2, deck2));
            EXPECT_EQ(s1->Settings().workDir, dir);
            if (keep) {
                EXPECT_EQ(deck1, dir + "ORVAMISPC.sp");
                EXPECT_EQ(s1->Files().ResultPath(), dir + "ORVAMISPC.raw");
                EXPECT_TRUE(orvtest::ListFolder(temp).empty());
            } else {
                EXPECT_NE(deck1, deck2);
                EXPECT_EQ(deck1.compare(0, temp.size(), temp), 0) << deck1;
                EXPECT_EQ(s1->Files().ResultPath(), s1->Files().FileDir() + "ORVAMISPC.raw");
                // One folder for each of the two stages.
                EXPECT_EQ(orvtest::ListFolder(temp).size(), 2u);
                struct stat st {};
                ASSERT_EQ(::stat(s1->Files().FileDir().c_str(), &st), 0);
                // Only the owner may enter or list the folder.
                EXPECT_EQ(st.st_mode & 0777, 0700u);
                // A file the stage did not write itself; the folder can go only if its removal
                // takes such files along.
                std::ofstream(s1->Files().FileDir() + "ORVAMISPC.lis") << "left by a simulator\n";
                EXPECT_EQ(orvtest::ReadFile(dir + "ORVAMISPC.sp"), "user deck\n");
            }
        }
        // Checked after both destructors: the private folders are gone, and in the kept pass none
        // were made.
        EXPECT_TRUE(orvtest::ListFolder(temp).empty());
        EXPECT_EQ(exists(deck1), keep);
        unsetenv("ORVANE_SPICEAMI_KEEPSPC");
    }
    EXPECT_EQ(orvtest::ReadFile(dir + "ORVAMISPC.raw"), "user result\n");
    // A variable that was not set before is removed and not set to an empty text, as the two
    // differ for later readers.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// The input history simulated again ahead of a block (dt 10 ps, bit time 100 ps): 64 bit times
// when SPC_HIST_WIN is not set, whole samples covering the window, none for a window that is
// no positive number, and at most the bound.
TEST_F(TSpiceFixture, HistoryWindowInSamples)
{
    struct Case {
        const char* items;
        int samples;
    };
    // 64 bits of 10 samples give 640. A window of 1.05e-10 is 10.5 steps and is rounded up to 11,
    // so the samples cover it. A window of 1 s would be 1e11 samples, more than a 32-bit int
    // holds, and is cut to the bound.
    const std::vector<Case> cases = {
        {"(SPC_SUB_NAME CTLE)", 640},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 1e-9)", 100},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 1.05e-10)", 11},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 0)", 0},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN -1e-9)", 0},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN long)", 0},
        {"(SPC_SUB_NAME CTLE)(SPC_HIST_WIN 1)", TSpice::kMaxHistory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stage(c.items)->HistoryLength(1e-11), c.samples) << c.items;
}
