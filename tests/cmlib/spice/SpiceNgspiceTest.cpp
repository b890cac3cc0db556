// The code-model library, the SPICE stage and the deck runner on the real ngspice: the
// stand-alone program loads the libraries with "codemodel", and the AMI exports run the SPICE
// stage embedded and through the outside program. Libraries are loaded
// with the library's own loader.

#include "cmlib/AmiHost.h"
#include "foundation/os/OsDynLib.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace cmhost;

namespace {

// Library links are named relative to the test's folder, so a deck that uses testLibraryLink() has
// to be run with dir as the third argument of runProgram.
class TNgspice : public TNgspiceTest {
protected:
    // A library named in a deck line (pre_codemodel) is given by a link in the test's folder,
    // relative to it: runs start there.
    std::string testLibraryLink() { return orvtest::LinkCodeModel(tmp.Path(), ORV_CMTEST_LIBRARY); }
};

// A sub-circuit through the test device, which reports fatal at fatal_at (negative: never).
std::string deviceSubckt(double gain, double fatalAt)
{
    // Numbers go through the stream's default formatting, so deviceSubckt(3.0, -1.0) writes
    // "gain=3 fatal_at=-1". The %vd ports take a pair of nodes as a differential voltage, which
    // keeps the device's input and output free of a fixed ground.
    std::ostringstream s;
    s << "* through the test code model\n"
      << ".subckt DEVG inp inn outp outn\n"
      << "a1 %vd(inp inn) %vd(outp outn) g1\n"
      << ".model g1 orvgain(gain=" << gain << " fatal_at=" << fatalAt << ")\n"
      << ".ends\n";
    return s.str();
}

} // namespace

TEST_F(TNgspice, CodemodelLoadsAndDevhelpListsEveryDeviceOnce)
{
    for (const char* lib : {ORV_CMTEST_LIBRARY, ORV_LIBRARY_PATH}) {
        SCOPED_TRACE(lib);
        // The device table as the library reports it.
        std::string error;
        // The library is opened in the test process too, so that the list printed by ngspice can
        // be compared with the table the library itself hands out.
        void* h = ORV::os::DlOpen(lib, &error);
        ASSERT_NE(h, nullptr) << error;
        // CMdevNum returns a pointer to the count, not the count, and CMdevs an array of pointers
        // to device records; hence the extra dereference in the loop below.
        auto num = reinterpret_cast<int* (*)()>(ORV::os::DlSym(h, "CMdevNum"));
        auto devs = reinterpret_cast<void** (*)()>(ORV::os::DlSym(h, "CMdevs"));
        ASSERT_NE(num, nullptr) << "CMdevNum not exported";
        ASSERT_NE(devs, nullptr) << "CMdevs not exported";
        // These three are checked for presence and not called: ngspice looks them up by name when
        // it loads a code model.
        ASSERT_NE(ORV::os::DlSym(h, "CMudns"), nullptr);
        ASSERT_NE(ORV::os::DlSym(h, "CMudnNum"), nullptr);
        ASSERT_NE(ORV::os::DlSym(h, "CMgetCoreItfPtr"), nullptr);
        std::vector<std::pair<std::string, std::string>> table;
        for (int i = 0; i < *num(); ++i) {
            // The record starts with the name and description texts.
            char** rec = static_cast<char**>(devs()[i]);
            table.emplace_back(rec[0], rec[1]);
        }

        // SPICE takes the first line of a deck as its title, so the first "devhelp" does nothing;
        // the one inside .control is the command. The library has to be loaded before it for the
        // devices to be listed. With -n no user start-up file is read that could change the
        // output.
        std::string deck = write("devhelp.cir", "devhelp\n.control\n" + orvtest::CodeModelLine(tmp.Path(), lib) +
                                                    "devhelp\n.endc\n.end\n");
        TRun r = runProgram({kNgspice, "-b", "-n", deck}, "", dir);
        // The program's note on standard error lands wherever its buffered listing has got to.
        const std::string note = "Note: No \".plot\", \".print\", or \".fourier\" lines; no simulations run\n";
        // The note can split a listed line in two, so it is cut out before any search. Each search
        // starts again from the beginning, and the loop ends because every pass shortens the text.
        for (size_t at = r.output.find(note); at != std::string::npos; at = r.output.find(note))
            r.output.erase(at, note.size());
        // Leaving off the first letter matches both "Error" and "error"; "arning" below works the
        // same way.
        EXPECT_EQ(countOf(r.output, "rror"), 0) << r.output;
        EXPECT_EQ(countOf(r.output, "arning"), 0) << r.output;
        for (const auto& d : table) {
            std::string line = d.first;
            // The newline before and the space after make this match a whole name at the start of
            // a line: "gain" is not found inside "orvgain" or "gain2".
            size_t at = r.output.find("\n" + d.first + " ");
            EXPECT_NE(at, std::string::npos) << d.first;
            EXPECT_EQ(countOf(r.output, "\n" + d.first + " "), 1) << d.first;
            if (at != std::string::npos) {
                // Starting at at + 1 steps over the newline that was matched. If the listing ends
                // without another one, end is npos and substr simply takes the rest of the text.
                size_t end = r.output.find('\n', at + 1);
                std::string listed = r.output.substr(at + 1, end - at - 1);
                EXPECT_NE(listed.find(d.second), std::string::npos) << listed;
            }
        }
        ORV::os::DlClose(h);
    }
}

TEST_F(TNgspice, TestDeviceComputesInTheStandAloneProgram)
{
    // Commands with the pre_ prefix run before the circuit is parsed, so orvgain is known by the
    // time the .model line is read.
    std::string deck = write("op.cir", std::string("gain device\n.control\npre_codemodel ") +
                                           testLibraryLink() +
                                           "\n.endc\nv1 in 0 0.75\na1 in out g1\n"
                                           ".model g1 orvgain(gain=3)\nr1 out 0 1k\n"
                                           ".op\n.print op v(out)\n.end\n");
    TRun r = runProgram({kNgspice, "-b", "-n", deck}, "", dir);
    EXPECT_EQ(r.status, 0) << r.output;
    // 0.75 V times a gain of 3 is 2.25 V, in the format .print uses.
    EXPECT_NE(r.output.find("2.250000e+00"), std::string::npos) << r.output;
}

TEST_F(TNgspice, FatalDeviceReportEndsTheStandAloneRunWithFailure)
{
    // The run lasts 5 ns and the device reports fatal at 1 ns, so the failure comes in the middle
    // of a transient that has already started, not while the deck is being set up.
    std::string deck = write("fatal.cir", std::string("fatal device\n.control\npre_codemodel ") +
                                              testLibraryLink() +
                                              "\n.endc\nv1 in 0 sin(0 1 1g)\na1 in out g1\n"
                                              ".model g1 orvgain(gain=2 fatal_at=1n)\nr1 out 0 1k\n"
                                              ".tran 10p 5n\n.print tran v(out)\n.end\n");
    TRun r = runProgram({kNgspice, "-b", "-n", deck}, "", dir);
    EXPECT_NE(r.status, 0) << r.output;
    // The report must carry the instance name a1, which tells the user which device in the deck
    // gave up.
    EXPECT_NE(r.output.find("a1: [F0000] forced fatal report"), std::string::npos) << r.output;
}

namespace {

// An ASSERT in here returns from this helper alone, not from the calling test, so callers should
// make it their last step or check for failure themselves.
void expectDoubledBlocks(TAmiLib& lib, const std::string& dir, const std::string& ckt)
{
    ASSERT_TRUE(lib.ok());
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside program" : "embedded");
        // The outer parenthesis stays open until the optional SPC_EXE_FILE branch has been added.
        // Without that branch the stage uses the embedded simulator.
        std::string params = "(orvspice (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                             "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2)";
        if (outside)
            params += std::string("(SPC_EXE_FILE \"") + kNgspice + "\")";
        params += ")";
        TAmiModel model(lib, params);
        ASSERT_NE(model.handle, nullptr);
        EXPECT_EQ(model.initResult, 1) << model.message;
        for (int block = 0; block < 2; ++block) {
            // getWave overwrites its argument with the output, so the input is kept in a second
            // vector for the comparison.
            std::vector<double> in = testBlock(256, 0.3 * block), x = in;
            ASSERT_EQ(model.getWave(x), 1) << "block " << block;
            // Every sample, the first of each block too: the run goes on across blocks.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(x[i], 2.0 * in[i], 1e-9) << "block " << block << " sample " << i;
        }
        // The deck lives in the stage's own folder, not beside the sub-circuit.
        EXPECT_FALSE(exists(dir + "ORVAMISPC.sp"));
    }
    // The stages removed their deck and result when they were closed.
    EXPECT_FALSE(exists(dir + "ORVAMISPC.sp"));
    EXPECT_FALSE(exists(dir + "ORVAMISPC.raw"));
}

} // namespace

TEST_F(TNgspice, SpiceStageDoublesTheBlockEmbeddedAndOutside)
{
    expectDoubledBlocks(cmtestLib(), dir, write("gain.sp", kGainSubckt));
}

// The same through the deliverable library itself.
TEST_F(TNgspice, DeliverableRunsTheSpiceStage)
{
    TAmiLib& lib = deliverableLib();
    ASSERT_TRUE(lib.ok()) << ORV_LIBRARY_PATH;
    expectDoubledBlocks(lib, dir, write("gain.sp", kGainSubckt));
}

// Two copies of the library (different files) in one host share one simulator library.
TEST_F(TNgspice, TwoLibraryCopiesInOneProcess)
{
    std::string ckt = write("gain.sp", kGainSubckt);
    const std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                               "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2))";
    // The third turn goes back to the first library after the other copy has run, so a simulator
    // left unusable by the change of library would show. Each model is closed before the next one
    // opens.
    for (TAmiLib* lib : {&cmtestLib(), &deliverableLib(), &cmtestLib()}) {
        ASSERT_TRUE(lib->ok());
        TAmiModel model(*lib, params);
        std::vector<double> in = testBlock(128, 0.1), x = in;
        ASSERT_EQ(model.getWave(x), 1);
        // Sample 0 is left out here; expectDoubledBlocks compares it as well.
        for (size_t i = 1; i < x.size(); ++i)
            ASSERT_NEAR(x[i], 2.0 * in[i], 1e-9) << i;
    }
}

TEST_F(TNgspice, FatalDeviceReportFailsTheBlockAndTheNextDeckRuns)
{
    TAmiLib& lib = cmtestLib();
    ASSERT_TRUE(lib.ok());
    ::mkdir((dir + "bad").c_str(), 0755);
    ::mkdir((dir + "good").c_str(), 0755);
    // Both files have the same name and define the same sub-circuit, and differ in folder, gain
    // and fatal time. A fatal time of 0 makes the first deck fail at its start; -1 turns the
    // report off in the second.
    std::string bad = write("bad/dev.sp", deviceSubckt(2.0, 0.0));
    std::string good = write("good/dev.sp", deviceSubckt(3.0, -1.0));
    auto params = [](const std::string& ckt) {
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME DEVG))";
    };
    {
        TAmiModel failing(lib, params(bad));
        ASSERT_NE(failing.handle, nullptr);
        // The report is already in the message from Init, before any GetWave call.
        EXPECT_NE(failing.message.find("[F0000] forced fatal report"), std::string::npos)
            << failing.message;
        std::vector<double> in = testBlock(64, 0.0), x = in;
        EXPECT_EQ(failing.getWave(x), 0);
        EXPECT_EQ(x, in);  // the block is left as it came
    }
    // The failing model is closed by now. Its gain was 2 and this one's is 3, so output left over
    // from the first deck could not pass the check below.
    TAmiModel working(lib, params(good));
    EXPECT_EQ(working.initResult, 1) << working.message;
    std::vector<double> in = testBlock(64, 0.0), x = in;
    ASSERT_EQ(working.getWave(x), 1);
    for (size_t i = 1; i < x.size(); ++i)
        ASSERT_NEAR(x[i], 3.0 * in[i], 1e-9) << i;
}

TEST_F(TNgspice, BadSettingsRunNothing)
{
    TAmiLib& lib = cmtestLib();
    ASSERT_TRUE(lib.ok());
    std::string ckt = write("gain.sp", kGainSubckt);
    std::string semi = write("a;b.sp", kGainSubckt);
    struct Case {
        const char* name;
        std::string params;
        const char* message;
    };
    // In the first case the value has several lines: copied unchanged into a deck, the later ones
    // would be simulator commands that create the file "pwned". In the second, ngspice reads ';'
    // as the start of a trailing comment, which would cut the path short.
    const std::vector<Case> cases = {
        {"newline in a value",
         "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
             "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL \"GAIN=2\n.control\nshell touch " + dir +
             "pwned\n.endc\"))",
         "control character"},
        {"path with ;",
         "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + semi + "\")(SPC_SUB_NAME GAIN2))", "';'"},
    };
    for (const Case& c : cases) {
        TAmiModel model(lib, c.params);
        // Init hands back a handle even for settings it refuses. The reason is in the message, and
        // GetWave then returns 0 and leaves the block unchanged.
        ASSERT_NE(model.handle, nullptr) << c.name;
        EXPECT_NE(model.message.find(c.message), std::string::npos) << c.name << model.message;
        std::vector<double> in = testBlock(32, 0.0), x = in;
        EXPECT_EQ(model.getWave(x), 0) << c.name;
        EXPECT_EQ(x, in) << c.name;
        EXPECT_FALSE(exists(dir + "ORVAMISPC.sp")) << c.name;
        EXPECT_FALSE(exists(dir + "pwned")) << c.name;
    }
}

// A deck the simulator cannot run fails the block, embedded and outside, and leaves no result.
TEST_F(TNgspice, SimulationFailureIsReported)
{
    TAmiLib& lib = cmtestLib();
    ASSERT_TRUE(lib.ok());
    std::string ckt = write("gain.sp", kGainSubckt);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "outside program" : "embedded");
        // gain.sp defines no NOSUCHSUB, so the settings are well formed and the failure comes from
        // the simulator when it reads the deck.
        std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                             "\")(SPC_SUB_NAME NOSUCHSUB)";
        if (outside)
            params += std::string("(SPC_EXE_FILE \"") + kNgspice + "\")";
        TAmiModel model(lib, params + ")");
        ASSERT_NE(model.handle, nullptr);
        EXPECT_EQ(model.initResult, 0);
        EXPECT_NE(model.message.find("Status after Simulate: Failed"), std::string::npos)
            << model.message;
        std::vector<double> in = testBlock(32, 0.0), x = in;
        EXPECT_EQ(model.getWave(x), 0);
        EXPECT_EQ(x, in);
        EXPECT_FALSE(exists(dir + "ORVAMISPC.raw"));
    }
}

TEST_F(TNgspice, ExpandToolWritesDecksTheProgramReads)
{
    // The title in the deck below also contains "ASX1" but must come through unchanged, while the
    // ASX1 line in the included file is expanded.
    write("lines.inc", ".subckt TWO a b c d\nASX1 a b c P\n.ends\n");
    std::string deck = write("short.cir", "title ASX1 x\n.include lines.inc\nX1 1 2 3 4 TWO\n.end\n");
    std::string out = dir + "full.cir";
    TRun r = runProgram({ORV_EXPAND_TOOL, deck, out});
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The text is compared exactly, down to the two spaces before P. The include line is replaced
    // by the file's contents, and nodes "a b c" become "a c b c a b c 0"; the .subckt and X1 lines
    // stay as written.
    EXPECT_EQ(text.str(), "title ASX1 x\n.subckt TWO a b c d\nASX1 a c b c a b c 0  P\n.ends\n"
                          "X1 1 2 3 4 TWO\n.end\n");
    TRun bad = runProgram({ORV_EXPAND_TOOL, dir + "missing.cir"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("cannot read"), std::string::npos);
}
