// A fatal device report in the stand-alone program ends its batch run at once with exit status 1,
// the report its last line and no raw file of the failed analysis; an extraction that writes no
// Touchstone file ends it with status 1 too. The same decks in the SPICE stage fail its Init or
// GetWave with the report's text, and the next deck runs.

#include <gtest/gtest.h>

#include "cmlib/AmiHost.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using cmhost::kNgspice;

const char* const kLine1 = "MODEL \"LINE1\"\nFREQ = 1e9\nL 1,1 = 2.5\nC 1,1 = 1.0\nEND\n";
const char* const kFalling = "MODEL \"LINE1\"\nFREQ = 1e9\nL 1,1 = 2.5\nC 1,1 = 1\nFREQ = 1e8\nEND\n";

struct TCase {
    const char* what;
    // Device cards (short cards allowed) and the files they name, relative to prefix ("" in the
    // program's folder, the folder's path with "/" in the stage).
    std::string (*cards)(const std::string& prefix);
    const char* analysis;  // of the stand-alone deck
    const char* report;
};

std::string line(const std::string& device, const std::string& model)
{
    return "vs src 0 dc 1 ac 1\nrs src n0 50\nATX1 n0 0 f0 0 mline\n.model mline " + device + "(" +
           model + ")\nrl f0 0 50\n";
}

std::string portCards(const std::string& prefix, int firstNumber, bool control)
{
    std::string d = "R1 p1 p2 50\n";
    for (int k = 1; k <= 2; ++k) {
        const std::string n = std::to_string(k);
        d += "V" + n + " s" + n + " 0 AC 1\nAPX" + n + " s" + n + " p" + n + " 0 P" + n + "\n.model P" + n +
             " port(z0=50 port=" + std::to_string(k == 1 ? firstNumber : k) + " name=\"port" + n + "\")\n";
    }
    if (control)
        d += "APXC [2] PM\n.model PM port(name=\"" + prefix + "meas.raw\")\n";
    return d + ".ac lin 3 1e6 1e9\n";
}

const std::vector<TCase> kCases = {
    {"pattern source: a pattern of other characters",
     [](const std::string&) { return std::string("a1 %vd(x 0) pm\n.model pm vptn(pat=\"1x01\" nr=0)\nr1 x 0 1k\n"); },
     ".tran 1p 0.4n", "a1: [F5002] Voltage source pattern 1x01 holds characters other than 0 and 1."},
    {"pattern source: a missing pattern file",
     [](const std::string& p) {
         return "a1 %vd(x 0) pm\n.model pm vptn(pat=\"" + p + "missing.txt\" nr=0)\nr1 x 0 1k\n";
     },
     ".tran 1p 0.4n", "a1: [F5005] Voltage source pattern "},
    {"lossless line: AC refused",
     [](const std::string& p) { return line("lltl1", "file=\"" + p + "line1.lcf\" model=\"line1\" length=0.1"); },
     ".ac dec 2 1e6 1e9", "[F2017] lossless t-line does not support AC mode simulation."},
    {"lossless line: a missing table file",
     [](const std::string& p) { return line("lltl1", "file=\"" + p + "none.lcf\" model=\"line1\" length=0.1"); },
     ".tran 1p 1n", "[F2005] tabular file can't be opened or found."},
    {"lossless line: a table of falling frequencies",
     [](const std::string& p) { return line("lltl1", "file=\"" + p + "falling.lcf\" model=\"line1\" length=0.1"); },
     ".tran 1p 1n", "[F2009] frequency is not sorted in ascending order."},
    {"lossy line: a missing table file",
     [](const std::string& p) { return line("lytl1", "file=\"" + p + "none.lcf\" model=\"line1\" length=1"); },
     ".tran 1p 1n", "[F1004] tabular file can't be opened or found."},
    {"S-parameter block: a missing data file",
     [](const std::string& p) {
         return "v1 s 0 dc 0 ac 1\nrs s p1 50\nASX1 p1 p2 0 sm\n.model sm sprm2(file=\"" + p +
                "none.s2p\")\nrl p2 0 50\n";
     },
     ".tran 1p 1n", "[F4003] S-parameter file "},
    {"field solver: a missing input",
     [](const std::string& p) {
         return "a9 %gd(0 0) mfs\n.model mfs fsvr(inp=\"" + p + "none.txt\")\nv1 x 0 1\nr1 x 0 1\n";
     },
     ".tran 1p 10p", "[F0000] field solve of "},
    {"extraction port: two ports numbered 2", [](const std::string& p) { return portCards(p, 2, true); }, "",
     "[F6009] Port numbers must run from 1 to 2, each used once."},
    {"extraction port: no control instance", [](const std::string& p) { return portCards(p, 1, false); }, "",
     "[F6010] Port instances need one control instance (no z0, no port)."},
};

std::string lastLine(const std::string& text)
{
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return std::string();
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class TFatalRun : public cmhost::TStandAlone {
protected:
    void SetUp() override
    {
        cmhost::TStandAlone::SetUp();
        if (IsSkipped())
            return;
        tmp.Write("line1.lcf", kLine1);
        tmp.Write("falling.lcf", kFalling);
    }
    // Expands the short cards and runs "ngspice -b -r <raw>" in the folder.
    cmhost::TRun program(const std::string& deck, const std::string& raw = "x.raw")
    {
        const std::string shortDeck = tmp.Write("deck.cir", deck);
        const std::string full = dir + "deck.full.cir";
        cmhost::TRun expand = cmhost::runProgram({ORV_EXPAND_TOOL, shortDeck, full});
        EXPECT_EQ(expand.status, 0) << expand.output;
        return cmhost::runProgram({kNgspice, "-b", "-r", raw, "deck.full.cir"}, "", tmp.Path());
    }
};

} // namespace

TEST_F(TFatalRun, ProgramEndsWithStatusOneAndNoRawFile)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::remove((dir + "x.raw").c_str());
        cmhost::TRun r = program(std::string("fatal\n") + c.cards("") + c.analysis + "\n.end\n");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(cmhost::countOf(r.output, c.report), 1) << r.output;
        EXPECT_NE(lastLine(r.output).find(c.report), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Timestep too small"), std::string::npos) << r.output;
        EXPECT_FALSE(cmhost::exists(dir + "x.raw")) << r.output;
    }
    // A raw file of an earlier run is not this run's: a deck that fails before its analysis
    // starts leaves it.
    std::remove((dir + "x.raw").c_str());
    cmhost::TRun good = program("good\n" + kCases[0].cards("").replace(
        kCases[0].cards("").find("1x01"), 4, "0110") + ".tran 1p 0.4n\n.end\n");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_TRUE(cmhost::exists(dir + "x.raw")) << good.output;
}

TEST_F(TFatalRun, ExtractionThatWritesNothingEndsWithStatusOne)
{
    // Three ports present, the control card counts two: a port's data is missing.
    const std::string deck = "fewer\n" + portCards("", 1, false) + "R3 p3 0 50\nV3 s3 0 AC 1\nAPX3 s3 p3 0 P3\n"
                             ".model P3 port(z0=50 port=3 name=\"port3\")\nAPXC [2] PM\n"
                             ".model PM port(name=\"meas.raw\")\n.end\n";
    cmhost::TRun r = program(deck, "meas.raw");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Error processing data for port port"), std::string::npos) << r.output;
    EXPECT_EQ(lastLine(r.output), "Generate meas.s3p status: FAILED") << r.output;
    // The results in another raw file than the control card names: the conversion finds none.
    std::remove((dir + "meas.raw").c_str());
    r = cmhost::runProgram({kNgspice, "-b", "-r", "other.raw", "deck.full.cir"}, "", tmp.Path());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Generate meas.raw is not found for processing"), std::string::npos) << r.output;
    EXPECT_EQ(lastLine(r.output), "Generate meas.s3p status: FAILED") << r.output;
}

// An interactive session goes on after a fatal report (the user is at its prompt).
TEST_F(TFatalRun, InteractiveSessionLivesOn)
{
    tmp.Write("bad.cir", "bad\n" + kCases[0].cards("") + ".tran 1p 0.4n\n.end\n");
    const std::string commands = tmp.Write("commands.txt", "source bad.cir\nrun\necho still here\nquit\n");
    cmhost::TRun r = cmhost::runProgram({kNgspice, "-p"}, commands, tmp.Path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(kCases[0].report), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("still here"), std::string::npos) << r.output;
}

// The same device cards inside a SPICE stage sub-circuit file: the stage's Init or GetWave fails
// with the report, the host lives, and the next deck runs.
TEST_F(TFatalRun, SpiceStageFailsAndTheNextDeckRuns)
{
    cmhost::TAmiLib& lib = cmhost::deliverableLib();
    ASSERT_TRUE(lib.ok());
    auto params = [](const std::string& ckt) {
        return "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME PASS))";
    };
    const std::string pass = ".subckt PASS inp inn outp outn\nE1 outp outn inp inn 1\n.ends\n";
    const std::string good = tmp.Write("good.sp", pass);
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The analysis is the stage's transient; an AC refusal needs its own AC card.
        std::string cards = c.cards(dir);
        if (std::string(c.analysis).rfind(".ac", 0) == 0)
            cards += std::string(c.analysis) + "\n";
        const std::string bad = tmp.Write("bad.sp", pass + cards);
        {
            cmhost::TAmiModel failing(lib, params(bad));
            EXPECT_EQ(failing.initResult, 0);
            const std::string report = c.report;
            EXPECT_NE(failing.message.find("SPICE stage: device reported a fatal error: "), std::string::npos)
                << failing.message;
            EXPECT_NE(failing.message.find(report.substr(report.find('['))), std::string::npos) << failing.message;
            std::vector<double> x = cmhost::testBlock(64, 0.0);
            EXPECT_EQ(failing.getWave(x), 0);
        }
        cmhost::TAmiModel next(lib, params(good));
        EXPECT_EQ(next.initResult, 1) << next.message;
        std::vector<double> in = cmhost::testBlock(64, 0.2), x = in;
        EXPECT_EQ(next.getWave(x), 1);
        for (size_t i = 1; i < x.size(); ++i)
            ASSERT_NEAR(x[i], in[i], 1e-9) << i;
    }
}
