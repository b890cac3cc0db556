// The embedded simulator under sub-circuits that would end it: simulator commands are refused
// before it sees them, and a simulator that exited anyway is loaded afresh for the next deck,
// also when two copies of the library share it. A guest in the host's process: the stage leaves
// the host's environment and locale as they were, and silences device reports only during its
// own calls.

#include "cmlib/AmiHost.h"

#include <clocale>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cmhost;

namespace {

class TEmbedded : public TNgspiceTest {
protected:
    std::string model(const std::string& ckt, const std::string& sub, const std::string& extra = "")
    {
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME " + sub + ")" +
               extra + ")";
    }
    // A good deck through the library doubles a block.
    void expectGoodDeck(TAmiLib& lib, const std::string& what)
    {
        TAmiModel good(lib, model(write("gain.sp", kGainSubckt), "GAIN2", "(SPC_PARM_VAL GAIN=2)"));
        EXPECT_EQ(good.initResult, 1) << what << "\n" << good.message;
        for (int block = 0; block < 2; ++block) {
            std::vector<double> in = testBlock(128, 0.2 * block), x = in;
            ASSERT_EQ(good.getWave(x), 1) << what;
            for (size_t i = 1; i < x.size(); ++i)
                ASSERT_NEAR(x[i], 2.0 * in[i], 1e-9) << what << " sample " << i;
        }
    }
};

const char* kSub = ".subckt BAD inp inn outp outn\nE1 outp outn inp inn 2\n.ends\n";

std::vector<std::string> environment()
{
    std::vector<std::string> all;
    for (char** p = environ; *p; ++p)
        all.push_back(*p);
    return all;
}

// The entries of one list that the other lacks.
std::string missingFrom(const std::vector<std::string>& from, const std::vector<std::string>& in)
{
    std::string text;
    for (const std::string& e : from)
        if (std::find(in.begin(), in.end(), e) == in.end())
            text += " " + e;
    return text;
}

// What the process writes to its standard output while body runs.
template <class F>
std::string printedBy(const std::string& file, F body)
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    body();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return orvtest::ReadFile(file);
}

// A line of the output that begins with text.
bool hasLine(const std::string& out, const std::string& text)
{
    return out.compare(0, text.size(), text) == 0 || out.find("\n" + text) != std::string::npos;
}

} // namespace

TEST_F(TEmbedded, SimulatorCommandsInSubcircuitFilesAreRefused)
{
    TAmiLib& lib = deliverableLib();
    ASSERT_TRUE(lib.ok());
    const std::string pwned = dir + "pwned";
    write("inner.inc", std::string(kSub) + ".control\nquit\n.endc\n");
    write("models.lib", ".lib tt\n.param g=2\n.control\nquit\n.endc\n.endl\n");
    struct Case {
        const char* name;
        std::string file;  // the sub-circuit file
        std::string text;
        std::string at;  // where the refusal points
    };
    const std::vector<Case> cases = {
        {"control block", "quit.sp", std::string(kSub) + ".control\nquit\n.endc\n", "quit.sp line 4"},
        {"shell command", "shell.sp",
         std::string("  .Control\nshell touch ") + pwned + "\n.endc\n" + kSub, "shell.sp line 1"},
        {"star-hash line", "hash.sp", std::string(kSub) + "*# quit\n", "hash.sp line 4"},
        {"in an included file", "outer.sp", "* outer\n.include " + dir + "inner.inc\n",
         "inner.inc line 4"},
        {"in a library file", "lib.sp", ".lib " + dir + "models.lib tt\n" + kSub, "models.lib line 3"},
    };
    for (const Case& c : cases) {
        TAmiModel bad(lib, model(write(c.file, c.text), "BAD"));
        ASSERT_NE(bad.handle, nullptr) << c.name;
        EXPECT_EQ(bad.initResult, 0) << c.name;
        EXPECT_NE(bad.message.find("simulator commands refused"), std::string::npos)
            << c.name << "\n" << bad.message;
        EXPECT_NE(bad.message.find(c.at), std::string::npos) << c.name << "\n" << bad.message;
        std::vector<double> in = testBlock(64, 0.0), x = in;
        EXPECT_EQ(bad.getWave(x), 0) << c.name;
        EXPECT_EQ(x, in) << c.name;
        EXPECT_FALSE(exists(pwned)) << c.name;
        expectGoodDeck(lib, c.name);
    }
}

// Sub-circuit files with faults that end the simulator while it reads them (its controlled
// exit); each time the block fails and the next deck runs in a simulator loaded afresh.
TEST_F(TEmbedded, ExitedSimulatorIsLoadedAfresh)
{
    TAmiLib& lib = deliverableLib();
    ASSERT_TRUE(lib.ok());
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no .ends", ".subckt BAD inp inn outp outn\nE1 outp outn inp inn 2\n"},
        {"unclosed brace", ".subckt BAD inp inn outp outn\nE1 outp outn inp inn {2\n.ends\n"},
        {"empty .param", ".param g=\n" + std::string(kSub)},
        {"no .ends again", ".subckt BAD inp inn outp outn\n"},
    };
    for (const Case& c : cases) {
        TAmiModel bad(lib, model(write("bad.sp", c.text), "BAD"));
        EXPECT_EQ(bad.initResult, 0) << c.name;
        EXPECT_NE(bad.message.find("the embedded simulator exited"), std::string::npos)
            << c.name << "\n" << bad.message;
        std::vector<double> in = testBlock(64, 0.0), x = in;
        EXPECT_EQ(bad.getWave(x), 0) << c.name;
        EXPECT_EQ(x, in) << c.name;
        expectGoodDeck(lib, c.name);
    }
}

// Two copies of the library (different files) share one simulator: whichever of them ran the
// deck that ended it, both go on with the simulator loaded afresh, and the copy that loads it
// registers its own code models (the test device of the test library).
TEST_F(TEmbedded, LibraryCopiesGoOnAfterTheSharedSimulatorExited)
{
    TAmiLib& test = cmtestLib();
    TAmiLib& deliverable = deliverableLib();
    ASSERT_TRUE(test.ok() && deliverable.ok());
    const std::string bad = write("bad.sp", ".subckt BAD inp inn outp outn\n");
    const std::string device = write("dev.sp", ".subckt DEVG inp inn outp outn\n"
                                               "a1 %vd(inp inn) %vd(outp outn) g1\n"
                                               ".model g1 orvgain(gain=3)\n.ends\n");
    struct Step {
        TAmiLib* killer;
        TAmiLib* first;
        TAmiLib* second;
    };
    const std::vector<Step> steps = {
        {&test, &deliverable, &test},
        {&deliverable, &deliverable, &test},
        {&test, &test, &deliverable},
        {&deliverable, &test, &deliverable},
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        const std::string step = "step " + std::to_string(k);
        {
            TAmiModel killer(*steps[k].killer, model(bad, "BAD"));
            EXPECT_NE(killer.message.find("the embedded simulator exited"), std::string::npos)
                << step << "\n" << killer.message;
        }
        expectGoodDeck(*steps[k].first, step + " first");
        expectGoodDeck(*steps[k].second, step + " second");
        // The test device is there when the test library loaded the simulator.
        if (steps[k].first == &test) {
            TAmiModel dev(test, model(device, "DEVG"));
            std::vector<double> in = testBlock(64, 0.1), x = in;
            ASSERT_EQ(dev.getWave(x), 1) << step << "\n" << dev.message;
            for (size_t i = 1; i < x.size(); ++i)
                ASSERT_NEAR(x[i], 3.0 * in[i], 1e-9) << step << " sample " << i;
        }
    }
}

// The stage's decks (continuing, two models in turn, one that ends the simulator, both copies of
// the library) leave the host's environment and locale exactly as they were.
TEST_F(TEmbedded, HostEnvironmentAndLocaleStayAsTheyWere)
{
    TAmiLib& deliverable = deliverableLib();
    TAmiLib& test = cmtestLib();
    ASSERT_TRUE(deliverable.ok() && test.ok());
    const std::vector<std::string> before = environment();
    char** const table = environ;
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    expectGoodDeck(deliverable, "deliverable");
    expectGoodDeck(test, "test library");
    {
        // Two models' runs in turn: each block runs again from the input history.
        TAmiModel one(deliverable, model(write("g.sp", kGainSubckt), "GAIN2", "(SPC_PARM_VAL GAIN=2)"));
        TAmiModel two(test, model(write("g.sp", kGainSubckt), "GAIN2", "(SPC_PARM_VAL GAIN=3)"));
        for (int block = 0; block < 2; ++block) {
            std::vector<double> x = testBlock(64, 0.1 * block), y = x;
            EXPECT_EQ(one.getWave(x), 1) << one.message;
            EXPECT_EQ(two.getWave(y), 1) << two.message;
        }
    }
    {
        TAmiModel killer(test, model(write("bad.sp", ".subckt BAD inp inn outp outn\n"), "BAD"));
        EXPECT_NE(killer.message.find("the embedded simulator exited"), std::string::npos) << killer.message;
    }
    expectGoodDeck(deliverable, "after the simulator was loaded afresh");
    const std::vector<std::string> after = environment();
    EXPECT_TRUE(after == before) << "added or changed:" << missingFrom(after, before)
                                 << "\nremoved or changed:" << missingFrom(before, after);
    EXPECT_EQ(environ, table);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

// Device reports go unprinted during the stage's own calls only (the stage carries them in its
// message): a host's own circuit, run through the library's simulator interface after the stage
// has run, has its reports printed.
TEST_F(TEmbedded, ReportsAreSilencedOnlyDuringTheStagesCalls)
{
    TAmiLib& lib = deliverableLib();
    ASSERT_TRUE(lib.ok());
    void* handle = dlopen(ORV_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto circ = reinterpret_cast<int (*)(char**)>(dlsym(handle, "ngSpice_Circ"));
    auto command = reinterpret_cast<int (*)(char*)>(dlsym(handle, "ngSpice_Command"));
    ASSERT_TRUE(circ && command);
    const std::string source = "a1 %vd(x 0) pm\n.model pm vptn(pat=\"1x01\" nr=0)\nr1 x 0 1k\n";
    const std::string report = "[F5002] Voltage source pattern 1x01 holds characters other than 0 and 1.";
    for (int round = 0; round < 2; ++round) {
        const std::string what = "round " + std::to_string(round);
        // The stage: its Init fails with the report, which the device does not print (the
        // stage's own log line carries it).
        const std::string sub = write("src.sp", ".subckt SRC inp inn outp outn\n" + source +
                                                    "E1 outp outn x 0 1\n.ends\n");
        std::string message;
        const std::string stageOut = printedBy(dir + "stage.out", [&] {
            TAmiModel stage(lib, model(sub, "SRC"));
            message = stage.message;
        });
        EXPECT_NE(message.find("a.xami.a1: " + report), std::string::npos) << what << "\n" << message;
        EXPECT_FALSE(hasLine(stageOut, "a.xami.a1: [F5002]")) << what << "\n" << stageOut;
        // The host's own circuit afterwards: printed.
        std::vector<std::string> lines = {"host deck", "a1 %vd(x 0) pm", ".model pm vptn(pat=\"1x01\" nr=0)",
                                          "r1 x 0 1k", ".tran 1p 0.4n", ".end"};
        std::vector<char*> deck;
        for (std::string& l : lines)
            deck.push_back(&l[0]);
        deck.push_back(nullptr);
        const std::string hostOut = printedBy(dir + "host.out", [&] {
            circ(deck.data());
            std::string run = "run", remove = "remcirc";
            command(&run[0]);
            command(&remove[0]);
        });
        EXPECT_TRUE(hasLine(hostOut, "a1: " + report)) << what << "\n" << hostOut;
        expectGoodDeck(lib, what + ": the stage after the host's circuit");
    }
    dlclose(handle);
}

// The simulator holds the devices of the copy of the library that loaded it. A deck that the
// other copy runs meets them, and their fatal report and their work at the end of the run reach
// the copy that ran the deck: its Init fails with the report, and the extraction writes its
// Touchstone file.
TEST_F(TEmbedded, DevicesOfTheLoadingCopyReportToTheCopyThatRuns)
{
    TAmiLib& test = cmtestLib();
    TAmiLib& deliverable = deliverableLib();
    ASSERT_TRUE(test.ok() && deliverable.ok());
    LowerCaseTempDir lower;  // the simulator lower-cases the raw file's name
    std::string cards = "R1 p1 p2 50\n";
    for (const char* k : {"1", "2"})
        cards += std::string("V") + k + " s" + k + " 0 AC 1\nAPX" + k + " s" + k + " p" + k + " 0 P" + k +
                 "\n.model P" + k + " port(z0=50 port=" + k + " name=\"port" + k + "\")\n";
    cards += "APXC [2] PM\n.model PM port(name=\"" + lower.File("meas.raw") + "\")\n.ac lin 3 1e6 1e9\n";
    const std::string port = lower.Write("port.sp", ".subckt PASS inp inn outp outn\nE1 outp outn inp inn 1\n.ends\n" + cards);
    const std::string source = write("src.sp", ".subckt SRC inp inn outp outn\na1 %vd(x 0) pm\n"
                                               ".model pm vptn(pat=\"1x01\" nr=0)\nr1 x 0 1k\n"
                                               "E1 outp outn x 0 1\n.ends\n");
    const std::vector<std::pair<const char*, TAmiLib*>> runners = {{"the other copy", &deliverable},
                                                                   {"the loading copy", &test}};
    for (const auto& runner : runners) {
        // The test library loads the simulator afresh: its devices are the simulator's.
        {
            TAmiModel killer(test, model(write("bad.sp", ".subckt BAD inp inn outp outn\n"), "BAD"));
        }
        expectGoodDeck(test, "the loading copy");
        {
            TAmiModel failing(*runner.second, model(source, "SRC"));
            EXPECT_EQ(failing.initResult, 0) << runner.first << "\n" << failing.message;
            EXPECT_NE(failing.message.find("device reported a fatal error: a.xami.a1: [F5002]"), std::string::npos)
                << runner.first << "\n" << failing.message;
        }
        std::remove(lower.File("meas.s2p").c_str());
        TAmiModel extraction(*runner.second, model(port, "PASS"));
        EXPECT_EQ(extraction.initResult, 1) << runner.first << "\n" << extraction.message;
        EXPECT_TRUE(exists(lower.File("meas.s2p"))) << runner.first;
    }
}
