// The field-solver device in the real simulator: stand-alone (the library in a ".spiceinit") and
// embedded through the SPICE stage of the deliverable. A solve that gives no model stops the run
// with the device's report and the next deck runs; with both solvers in the build, the deck's line
// device reads the model the device made at set-up, once.

#include <gtest/gtest.h>

#include "cmlib/AmiHost.h"
#include "cmlib/expand/cmCardExpand.h"
#include "fsvr/stub/FSvrTestInputs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using cmhost::kNgspice;
using orvtest::Stamped;

// One stripline conductor 100 x 10 um between planes 410 um apart, er 4.3.
std::string StriplineBody()
{
    return orvtest::StriplineInput("SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n");
}

// A microstrip stack-up without traces.
std::string BoardBody()
{
    return "UNIT = UM\nMODEL = TL1\nNUM_LAYER = 3\n"
           "LAYER_0 = 0, TOP, 35, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
           "LAYER_1 = 1, DIEL, 100, 0, x, 4.2, 0.02, 0, y, MEDIUM\n"
           "LAYER_2 = 2, GND, 35, 5.8e7, x, 1, 0, 0, y, PLANE\n";
}

struct timespec ModTime(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// The file's modification time an hour back (the file system's clock runs in ticks).
void Age(const std::string& path)
{
    struct timespec t[2] = {ModTime(path), ModTime(path)};
    t[0].tv_sec -= 3600;
    t[1].tv_sec -= 3600;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

// An instance card of the device and a line of 10 cm reading the model, driven by a 50 ps ramp
// at 100 ps through 50 ohm into 1 Mohm; prints the far end's first crossing of 0.1 V.
std::string LineDeck(const std::string& fsvrModel, const std::string& lineModel)
{
    return "field-solved line\na9 %gd(0 0) mfs\n.model mfs fsvr(" + fsvrModel + ")\n"
           "vs src 0 pwl(0 0 100p 0 150p 1)\nrs src n0 50\n"
           + ORV::cmExpandLineCard({"atx1", "n0", "0", "f0", "0", "mline"}) + "\n"
           ".model mline lltl1(" + lineModel + " length=0.1)\nrl f0 0 1meg\n"
           ".tran 1p 2n\n.meas tran arrive when v(f0)=0.1 rise=1\n.end\n";
}

double Printed(const std::string& out, const std::string& name)
{
    size_t p = out.find("\n" + name + " ");
    if (p == std::string::npos)
        return NAN;
    p = out.find('=', p);
    return p == std::string::npos ? NAN : std::strtod(out.c_str() + p + 1, nullptr);
}

class TFsvrDeck : public cmhost::TStandAlone {
protected:
    cmhost::TRun Batch(const std::string& deck)
    {
        return cmhost::runProgram({kNgspice, "-b", tmp.Write("deck.cir", deck)}, "", tmp.Path());
    }
    cmhost::TRun Session(const std::string& commands)
    {
        return cmhost::runProgram({kNgspice, "-p"}, tmp.Write("commands.txt", commands), tmp.Path());
    }
    std::string FailingDeck(const std::string& model)
    {
        return "fsvr\na9 %gd(0 0) mfs\n.model mfs fsvr(" + model + ")\nvs s 0 dc 1\nr1 s 0 50\n"
               ".tran 1p 10p\n.print tran v(s)\n.end\n";
    }
};

} // namespace

TEST_F(TFsvrDeck, TheDeviceIsListedWithItsRecord)
{
    cmhost::TRun r = Session("devhelp\ndevhelp fsvr\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "\nfsvr                 :\t2D Field solver process\n"), 1) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "\nfsvr                 :"), 1) << r.output;
    for (const char* entry : {"0\t inp       \t inout\t inpFile", "1\t out       \t inout\t outMode",
                              "2\t mdl       \t inout\t mdlName", "3\t trc       \t inout\t traceDsc",
                              "4\t mdlDone   \t out\t Modeling done"})
        EXPECT_NE(r.output.find(entry), std::string::npos) << entry << "\n" << r.output;
}

// Inputs that give no model: the report, the run stopped, no model and no copy left behind.
TEST_F(TFsvrDeck, ASolveWithoutAModelStopsTheRun)
{
    tmp.Write("tampered.txt", "0123\n" + StriplineBody());
    tmp.Write("board.fsv", Stamped(BoardBody()));
    ::mkdir((dir + "blocked").c_str(), 0755);
    tmp.Write("blocked/line.txt", Stamped(StriplineBody()));
    ::mkdir((dir + "blocked/line.tab").c_str(), 0755);  // a folder where the model goes
    ::mkdir((dir + "scratch").c_str(), 0755);
    struct Case {
        const char* what;
        std::string model;
        std::string report;
    };
    std::vector<Case> cases = {
        {"missing file", "inp=\"" + dir + "none.txt\"",
         "a9: [F0000] field solve of " + dir + "none.txt failed: cannot be read (No such file or directory). Abort."},
        {"missing file with traces", "inp=\"" + dir + "none.fsv\" trc=\"x\"",
         "a9: [F0000] cannot read the input file " + dir + "none.fsv."},
        {"tampered input", "inp=\"" + dir + "tampered.txt\" mdl=\"0xline\"",
         "a9: [F0000] field solve of " + dir + "tampered.txt failed: carries no stamp on its first line. Abort."},
        {"no input", "mdl=\"line1\"", "a9: [F0000] no field-solver input file given."},
        // The simulator's model-card reader splits string values at commas: a stack-up trace entry
        // cannot pass, and the solve refuses what is left of it.
        {"trace entry from the deck", "inp=\"" + dir + "board.fsv\" trc=\"0, se, 5, 0.5, 10, 0, a, b, top\"",
         "a9: [F0000] field solve of " + dir +
             "board.fsv failed: in its copy with trc's pieces as TRACE_0 on, line 8: TRACE_0 has fewer than 9 fields."},
        {"unwritable model file", "inp=\"" + dir + "blocked/line.txt\"",
         "a9: [F0000] field solve of " + dir + "blocked/line.txt failed: Cannot write the model file " + dir +
             "blocked/line.tab."},
    };
#ifdef ORV_FSVR_SOLVERS
    cases.push_back({"unwritable model file with traces", "inp=\"" + dir + "blocked/line.txt\" trc=\"x\"",
                     "a9: [F0000] cannot write the model file " + dir + "blocked/line.tab."});
#else
    cases.push_back({"a build without its solver", "inp=\"" + dir + "blocked/line.txt\" mdl=\"0xl\"",
                     "a9: [F0000] field solve of " + dir +
                         "blocked/line.txt failed: The field solver is built without its static solver; ORV error: "
                         "SOLVER_INCONSISTENT."});
#endif
    setenv("TMPDIR", (dir + "scratch").c_str(), 1);
    for (const Case& c : cases) {
        cmhost::TRun r = Batch(FailingDeck(c.model));
        EXPECT_EQ(r.status, 1) << c.what;  // the fatal report ends the run: its last line
        EXPECT_EQ(cmhost::countOf(r.output, c.report + "\n"), 1) << c.what << "\n" << r.output;
        const size_t at = r.output.find(c.report + "\n");
        EXPECT_TRUE(at != std::string::npos &&
                    r.output.find_first_not_of("\r\n", at + c.report.size()) == std::string::npos)
            << c.what << "\n" << r.output;
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(orvtest::ListFolder(tmp.Path()),
              (std::vector<std::string>{".spiceinit", "blocked", "board.fsv", "deck.cir", "orvaneami.so", "scratch",
                                        "tampered.txt"}));
    EXPECT_EQ(orvtest::ListFolder(dir + "blocked"), (std::vector<std::string>{"line.tab", "line.txt"}));
    EXPECT_TRUE(orvtest::ListFolder(dir + "scratch").empty());
}

// In one session a deck whose solve failed is followed by one that runs.
TEST_F(TFsvrDeck, TheNextDeckRunsAfterAFailedSolve)
{
    const std::string bad = tmp.Write("bad.cir", FailingDeck("inp=\"" + dir + "none.txt\""));
    const std::string good = tmp.Write("good.cir", "good\nvs s 0 dc 1\nr1 s m 50\nr2 m 0 50\n.tran 1p 10p\n"
                                                   ".meas tran mid find v(m) at=5p\n.end\n");
    cmhost::TRun r = Session("source " + bad + "\nrun\nsource " + good + "\nrun\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "[F0000] field solve of " + dir + "none.txt failed: cannot be read"), 1)
        << r.output;
    EXPECT_NE(r.output.find("mid                 =  5.000000e-01"), std::string::npos) << r.output;
}

#ifdef ORV_FSVR_SOLVERS
// A thin coating over a back plane alone (er 3.3 under a 100 x 35 um trace whose bottom is 0.2 um
// above the coating's) stops the run, and the device's fatal line, cut to the report's length, still
// names the layer and what would mesh: 0.2 um thick, refused before meshing; 0.5 um, after the
// mesher stopped at its bound (the mesher's own line came first, the layer fell beyond the cut).
TEST_F(TFsvrDeck, AThinCoatingsReportNamesTheLayerAndWhatWouldMesh)
{
    for (const char* d : {"0.2", "0.5"}) {
        SCOPED_TRACE(d);
        const std::string input = tmp.Write(
            "coating.txt", Stamped(std::string("LINEARUNITS UM\nNAME COAT\nSTACK\nILD3 H=35 E=1 TAND=0\nILD2 H=") + d +
                                   " E=3.3 TAND=0.02\nILD1 H=100 E=4.3 TAND=0.02\nBACKPLANE H=18 SIGMA=5.8E7\n"
                                   "CONDUCTORS\nSIGNAL a X1=0 Z1=100.2 X2=100 Z2=135.2 SIGMA=5.8E7\nANALYSIS\n"
                                   "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nEND\n"));
        cmhost::TRun r = Batch(FailingDeck("inp=\"" + input + "\""));
        EXPECT_EQ(r.status, 1) << r.output;
        const std::size_t at = r.output.find("a9: [F0000] field solve of ");
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string report = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(report.find("coating.txt failed: Error: the layer of relative permittivity 3.3 from 0.0001 m to "),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find(" (layer 2 from the bottom) is too thin to mesh: it meshes from "), std::string::npos)
            << report;
        EXPECT_NE(report.find(" m thick on; a top plane may let it mesh thinner"), std::string::npos) << report;
    }
}

// A file model made at set-up is read by the line in the same run (10 cm of stripline in er 4.3:
// 0.6917 ns from the closed form, a little more with the conductors' internal inductance); the
// next run finds it newer than the input and solves nothing; a newer input is solved again.
TEST_F(TFsvrDeck, TheModelIsMadeOnceAtSetUpAndTheLineReadsIt)
{
    const std::string input = tmp.Write("line.txt", Stamped(StriplineBody()));
    Age(input);
    const std::string deck = LineDeck("inp=\"" + input + "\" mdl=\"line1\"",
                                      "file=\"" + dir + "line.tab\" model=\"line1\"");
    cmhost::TRun first = Batch(deck);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(cmhost::countOf(first.output, "solving: " + input + "...OK."), 1) << first.output;
    const double expected = 0.1e-9 + 0.1 * std::sqrt(4.3) / 299792458.0;
    EXPECT_NEAR(Printed(first.output, "arrive"), expected + 5e-12, 0.02 * expected) << first.output;
    const struct timespec made = ModTime(dir + "line.tab");
    cmhost::TRun second = Batch(deck);
    EXPECT_EQ(second.output.find("solving:"), std::string::npos) << second.output;
    EXPECT_EQ(Printed(second.output, "arrive"), Printed(first.output, "arrive"));
    EXPECT_EQ(ModTime(dir + "line.tab").tv_nsec, made.tv_nsec);
    EXPECT_EQ(ModTime(dir + "line.tab").tv_sec, made.tv_sec);
    tmp.Write("line.txt", Stamped(StriplineBody()));
    cmhost::TRun third = Batch(deck);
    EXPECT_EQ(cmhost::countOf(third.output, "solving: " + input + "...OK."), 1) << third.output;
}

// A stack-up's model in memory for the line, or in the file beside the stack-up: the same wave,
// which for a microstrip lies between the speeds of air and of the dielectric.
TEST_F(TFsvrDeck, AStackupModelInMemoryOrBesideTheStackup)
{
    const std::string board =
        tmp.Write("board.fsv", Stamped(BoardBody() + "NUM_TRACE = 1\nTRACE_0 = 0, SE, 180, 0, 10, 0, a, b, TOP\n"));
    cmhost::TRun memory = Batch(LineDeck("inp=\"" + board + "\" mdl=\"0xms\"", "file=\"0xms\" model=\"0xms\""));
    cmhost::TRun file = Batch(LineDeck("inp=\"" + board + "\" mdl=\"ms\"", "file=\"" + dir + "board.tab\" model=\"ms\""));
    ASSERT_EQ(memory.status, 0) << memory.output;
    ASSERT_EQ(file.status, 0) << file.output;
    for (const cmhost::TRun* r : {&memory, &file}) {
        const double t = Printed(r->output, "arrive") - 0.1e-9;
        EXPECT_GT(t, 0.1 / 299792458.0) << r->output;
        EXPECT_LT(t, 0.1 * std::sqrt(4.2) / 299792458.0) << r->output;
    }
    EXPECT_EQ(Printed(memory.output, "arrive"), Printed(file.output, "arrive"));
    EXPECT_NE(orvtest::ReadFile(dir + "board.tab").find(".MODEL ms W MODELTYPE=TABLE N=1\n"), std::string::npos);
    EXPECT_EQ(orvtest::ListFolder(tmp.Path()),
              (std::vector<std::string>{".spiceinit", "board.fsv", "board.tab", "deck.cir", "orvaneami.so"}));
}
#endif

// Embedded: a sub-circuit with the device runs in the SPICE stage of the deliverable. A failed
// solve fails the block with the report and the host goes on with the next deck.
TEST_F(TFsvrDeck, EmbeddedAFailedSolveFailsTheBlockAndTheHostGoesOn)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    const std::string bad = tmp.Write("bad.sp", ".subckt SOLVED inp inn outp outn\na9 %gd(0 0) mfs\n"
                                                ".model mfs fsvr(inp=\"" + dir + "none.txt\" mdl=\"0xgone\")\n"
                                                "e1 outp outn inp inn 2\n.ends\n");
    const std::string good = tmp.Write("gain.sp", cmhost::kGainSubckt);
    {
        cmhost::TAmiModel failing(lib, "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + bad + "\")(SPC_SUB_NAME SOLVED))");
        ASSERT_NE(failing.handle, nullptr);
        std::vector<double> in = cmhost::testBlock(64, 0.0), x = in;
        const long wave = failing.initResult == 1 ? failing.getWave(x) : 0;
        EXPECT_EQ(wave, 0);
        EXPECT_NE(failing.message.find("[F0000] field solve of " + dir + "none.txt failed: cannot be read"),
                  std::string::npos)
            << failing.message;
        EXPECT_EQ(x, in);
    }
    cmhost::TAmiModel working(lib, "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + good +
                                       "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2))");
    EXPECT_EQ(working.initResult, 1) << working.message;
    std::vector<double> in = cmhost::testBlock(64, 0.0), x = in;
    ASSERT_EQ(working.getWave(x), 1);
    for (size_t i = 1; i < x.size(); ++i)
        ASSERT_NEAR(x[i], 2.0 * in[i], 1e-9) << i;
}

#ifdef ORV_FSVR_SOLVERS
// Embedded, with the model in memory: the line of the sub-circuit delays the block by the
// stripline's 0.69 ns (69 samples of 10 ps), over two blocks.
TEST_F(TFsvrDeck, EmbeddedTheLineReadsTheModelMadeInMemory)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    const std::string input = tmp.Write("line.txt", Stamped(StriplineBody()));
    const std::string ckt = tmp.Write(
        "line.sp", ".subckt LINE inp inn outp outn\na9 %gd(0 0) mfs\n.model mfs fsvr(inp=\"" + input +
                       "\" mdl=\"0xembedded\")\nrs inp n0 1m\nATX1 n0 inn f0 inn mline\nrl f0 inn 1meg\n"
                       "e1 outp outn f0 inn 1\n.model mline lltl1(file=\"0xembedded\" model=\"0xembedded\" length=0.1)\n"
                       ".ends\n");
    cmhost::TAmiModel model(lib, "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME LINE))");
    ASSERT_NE(model.handle, nullptr);
    ASSERT_EQ(model.initResult, 1) << model.message;
    std::vector<double> all, out;
    for (int block = 0; block < 2; ++block) {
        std::vector<double> in = cmhost::testBlock(256, 0.4 * block), x = in;
        ASSERT_EQ(model.getWave(x), 1) << model.message;
        all.insert(all.end(), in.begin(), in.end());
        out.insert(out.end(), x.begin(), x.end());
    }
    // The delay that matches the output best, in whole samples.
    int best = -1;
    double bestErr = 1e9;
    for (int d = 50; d < 90; ++d) {
        double err = 0.0;
        for (size_t i = 120; i < out.size(); ++i)
            err = std::max(err, std::fabs(out[i] - all[i - size_t(d)]));
        if (err < bestErr)
            bestErr = err, best = d;
    }
    EXPECT_EQ(best, 69) << bestErr;
}
#endif
