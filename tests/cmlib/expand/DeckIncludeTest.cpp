// Reading a deck with its include files as the simulator finds them, and finding the lines the
// simulator would run as commands.

#include "common/CodeModelLink.h"
#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/expand/cmDeckInclude.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// Runs the test body with the current folder set to a folder, restoring it afterwards.
class TInFolder {
public:
    explicit TInFolder(const std::string& dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            mOld = buf;
        mOk = ::chdir(dir.c_str()) == 0;
    }
    ~TInFolder()
    {
        if (!mOld.empty() && ::chdir(mOld.c_str()) != 0)
            std::abort();
    }
    bool Ok() const { return mOk; }

private:
    std::string mOld;
    bool mOk = false;
};

class TDeckRead : public ::testing::Test {
protected:
    orvtest::TempDir tmp;
    std::string dir = tmp.Path() + "/";
    void SetUp() override
    {
        for (const char* sub : {"cwd", "cwd/ckt", "deck", "deck/ckt", "lib", "home"})
            ::mkdir((dir + sub).c_str(), 0755);
    }
    void write(const std::string& name, const std::string& text) { tmp.Write(name, text); }
    // The deck in folder deck/, its include card given, read with the current folder cwd/.
    cmDeckInlineResult readDeck(const std::vector<std::string>& body, std::vector<std::string>& lines)
    {
        lines = {"title"};
        lines.insert(lines.end(), body.begin(), body.end());
        TInFolder in(dir + "cwd");
        EXPECT_TRUE(in.Ok());
        return cmInlineIncludes(lines, dir + "deck/", "deck.sp");
    }
};

} // namespace

// Relative names are looked up in the current folder first, then in the folder of the file that
// holds the include card, as the simulator does.
TEST_F(TDeckRead, IncludesAreFoundWhereTheSimulatorFindsThem)
{
    write("cwd/ckt/gain.sub", "in cwd/ckt");
    write("deck/ckt/gain.sub", "in deck/ckt");
    write("cwd/both.inc", "both: cwd");
    write("deck/both.inc", "both: deck");
    write("deck/only.inc", "only in deck");
    write("cwd/ckt/outer.inc", ".include inner.inc");
    write("cwd/ckt/inner.inc", "inner beside outer");
    write("lib/abs.inc", "absolute");
    write("home/tilde.inc", "under home");
    write("deck/'odd name'.inc", "odd");
    setenv("HOME", (dir + "home").c_str(), 1);
    struct Case {
        std::string card;
        std::string text;  // the line the include brings in
    };
    const std::vector<Case> cases = {
        {".INC ckt/gain.sub", "in cwd/ckt"},  // a folder part, relative to the current folder
        {".include both.inc", "both: cwd"},
        {".inc only.inc", "only in deck"},
        {".inc \"ckt/outer.inc\"", "inner beside outer"},  // nested: beside the including file
        {".inc " + dir + "lib/abs.inc", "absolute"},
        {".inc ~/tilde.inc", "under home"},
        {"  .Include 'both.inc'", "both: cwd"},
        {".incl only.inc", "only in deck"},  // the simulator takes any ".inc..." word
    };
    TInFolder in(dir + "cwd");
    ASSERT_TRUE(in.Ok());
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"title", c.card, ".end"};
        cmDeckExpandResult r = cmExpandDeck(lines, dir + "deck/");
        ASSERT_TRUE(r.ok) << c.card << ": " << r.error;
        EXPECT_EQ(lines, (std::vector<std::string>{"title", c.text, ".end"})) << c.card;
    }
}

TEST_F(TDeckRead, IncludesThatCannotBeReadFail)
{
    ::mkdir((dir + "deck/adir.inc").c_str(), 0755);
    ::mkfifo((dir + "deck/pipe.inc").c_str(), 0644);
    write("deck/self.inc", ".include self.inc\n");
    struct Case {
        std::string card;
        const char* error;
    };
    const std::vector<Case> cases = {
        {".inc nothere.sp", "cannot find include file nothere.sp"},
        {".inc", "include card without a file name in deck.sp line 2"},
        {".include  ''", "include card without a file name"},
        {".inc adir.inc", "cannot read include file"},
        {".inc pipe.inc", "cannot read include file"},  // never waits for a writer
        {".inc /dev/zero", "cannot read include file /dev/zero"},
        {".inc self.inc", "nested too deeply"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        auto start = std::chrono::steady_clock::now();
        cmDeckInlineResult r = readDeck({c.card, ".end"}, lines);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.card;
        EXPECT_FALSE(r.ok) << c.card;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.card << ": " << r.error;
    }
}

// Any line the simulator would run as a command is reported with its file and line, wherever
// it comes from; ordinary comments and the title are no commands.
TEST_F(TDeckRead, CommandCardsAreFoundInEveryFileRead)
{
    write("deck/quit.sub", ".subckt A a b\nr1 a b 1\n.ends\n.control\nquit\n.endc\n");
    write("deck/upper.sub", "* x\n   .CONTROL\nshell touch x\n.ENDC\n");
    write("deck/hash.sub", "r1 a b 1\n*# quit\n");
    write("deck/outer.sub", "* outer\n.inc quit.sub\n");
    write("deck/plain.sub", "* comment\n* .control in a comment\n*#\n");
    write("deck/models.lib", ".lib tt\n.param r=1\n.endl\n.lib ff\n.control\nquit\n.endc\n.endl\n");
    write("deck/uses.lib", ".lib tt\n.lib models.lib tt\n.endl\n");
    write("cwd/models.lib", ".lib tt\n.param r=1\n.endl\n.lib ff\n.control\nquit\n.endc\n.endl\n");
    write("cwd/uses.lib", ".lib tt\n.lib models.lib tt\n.endl\n");
    write("cwd/clean.lib", ".lib tt\n.param r=1\n.endl\n");
    write("deck/clean.lib", "*# in the deck folder, not where the simulator looks\n");
    struct Case {
        std::vector<std::string> body;
        std::string at;  // "" for none
    };
    const std::vector<Case> cases = {
        {{".inc quit.sub"}, dir + "deck/quit.sub line 4"},
        {{".inc upper.sub"}, dir + "deck/upper.sub line 2"},
        {{".inc hash.sub"}, dir + "deck/hash.sub line 2"},
        {{".inc outer.sub"}, dir + "deck/quit.sub line 4"},
        {{"r1 1 0 1", ".control", "run", ".endc"}, "deck.sp line 3"},
        {{".inc plain.sub"}, dir + "deck/plain.sub line 3"},  // "*#" alone still is one
        {{".lib models.lib tt"}, "models.lib line 5"},
        {{".lib 'uses.lib' tt"}, "models.lib line 5"},
        {{".lib clean.lib tt"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines, body = c.body;
        body.push_back(".end");
        cmDeckInlineResult r = readDeck(body, lines);
        ASSERT_TRUE(r.ok) << r.error;
        if (r.commandAt.empty()) {
            TInFolder in(dir + "cwd");
            r = cmScanLibraries(lines);
            ASSERT_TRUE(r.ok) << r.error;
        }
        EXPECT_EQ(r.commandAt, c.at) << c.body[0];
    }
    std::vector<std::string> titled = {".control", "* x", ".end"};
    EXPECT_TRUE(cmInlineIncludes(titled, dir, "d").commandAt.empty());
}

TEST_F(TDeckRead, MissingLibraryFileOfTheDeckFails)
{
    std::vector<std::string> lines = {"t", ".lib nothere.lib tt", ".lib tt", ".end"};
    TInFolder in(dir + "cwd");
    cmDeckInlineResult r = cmScanLibraries(lines);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot find library file nothere.lib"), std::string::npos) << r.error;
    // A section start names no file; inside a library a missing file may be in an unused section.
    write("cwd/some.lib", ".lib tt\n.param r=1\n.endl\n.lib mc\n.lib mc_extra.lib mc\n.endl\n");
    lines = {"t", ".lib tt", ".endl", ".lib some.lib tt", ".end"};
    EXPECT_TRUE(cmScanLibraries(lines).ok);
}

TEST_F(TDeckRead, LineBreaks)
{
    write("deck/crlf.inc", "a\r\nb\r\n\r\nc\r");
    std::vector<std::string> lines;
    ASSERT_TRUE(cmReadDeckLines(dir + "deck/crlf.inc", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
}

namespace {

std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

} // namespace

// Include and library cards with comments and quotes: the ngspice program and the inliner (the
// card expander's and the SPICE stage's reading) take the same file from the same card, or both
// find none.
TEST_F(TDeckRead, IncludeCardsReadAsTheSimulatorProgramReadsThem)
{
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the ngspice program is not installed";
    const std::string resistor = "R1 1 0 1k";
    write("deck/x.inc", "* resistor\n" + resistor + "\n");
    write("deck/x y.inc", "* resistor\n" + resistor + "\n");
    write("deck/a$b.inc", "* resistor\n" + resistor + "\n");
    write("deck/sect.lib", "* library\n.lib sect $ the section\n.inc x.inc $ its resistor\n.endl sect\n");
    struct Case {
        const char* card;
        bool found;  // the resistor is read (else the deck is refused)
    };
    const Case cases[] = {
        {".inc x.inc $ the resistor", true},
        {".inc x.inc ; comment", true},
        {".inc x.inc // comment", true},
        {".include x.inc\t$ after a tab", true},
        {".inc x.inc;comment", true},
        {".inc x.inc//comment", true},
        {".inc \"x y.inc\" $ comment", true},
        {".inc 'x y.inc' ; comment", true},
        {".inc \"x y.inc\"// comment", true},
        {".inc x.inc more words", true},
        {".inc a$b.inc", true},  // "$" without a blank before it is part of the name
        {".inc x.inc$c", false},
        {".inc $ x.inc", false},
        {".inc \"x.inc", false},
        {".lib sect.lib sect $ comment", true},
        {".lib sect.lib sect ; comment", true},
    };
    for (const Case& c : cases) {
        const std::string deck = "title\nV1 1 0 1\n" + std::string(c.card) + "\n.op\n.end\n";
        write("deck/d.cir", deck);
        const std::string out = runCommand("cd " + orvtest::ShellQuote(dir + "deck") + " && ngspice -b d.cir 2>&1");
        const bool simulator = out.find("v1#branch") != std::string::npos &&
                               out.find("-1.00000e-03") != std::string::npos;
        EXPECT_EQ(simulator, c.found) << c.card << ": the simulator printed\n" << out;

        TInFolder in(dir + "deck");
        ASSERT_TRUE(in.Ok());
        std::vector<std::string> lines;
        ASSERT_TRUE(cmReadDeckLines(dir + "deck/d.cir", lines));
        cmDeckExpandResult r = cmExpandDeck(lines, dir + "deck/");
        bool ours = r.ok;
        if (ours && std::string(c.card).compare(0, 4, ".lib") == 0) {
            cmDeckInlineResult libs = cmScanLibraries(lines);
            ours = libs.ok && libs.libraries.size() == 1 &&
                   std::find(libs.libraries[0].begin(), libs.libraries[0].end(), resistor) !=
                       libs.libraries[0].end();
        } else if (ours) {
            ours = std::find(lines.begin(), lines.end(), resistor) != lines.end();
        }
        EXPECT_EQ(ours, c.found) << c.card << ": " << r.error;
    }
}
