// How the library reads the simulator program's command line: whether the run is a batch run
// (where a fatal report ends the process) and which raw file it writes.
#include <gtest/gtest.h>

#include "cmlib/core/cmProgramEnd.h"

#include <string>
#include <vector>

using ORV::cmProgramRun;
using ORV::cmReadProgramArguments;

TEST(ProgramArguments, BatchRunAndRawFileAsTheProgramReadsThem)
{
    struct Case {
        std::vector<std::string> args;
        bool terminal;  // standard input is a terminal
        bool batch;
        const char* raw;
    };
    const Case cases[] = {
        {{"ngspice", "-b", "-r", "x.raw", "deck.cir"}, true, true, "x.raw"},
        {{"ngspice", "-b", "deck.cir", "-r", "x.raw"}, true, true, "x.raw"},  // options after the deck
        {{"ngspice", "-brx.raw", "deck.cir"}, true, true, "x.raw"},           // grouped, argument joined
        {{"ngspice", "-br", "x.raw", "deck.cir"}, true, true, "x.raw"},
        {{"ngspice", "--batch", "--rawfile=out/x.raw", "deck.cir"}, true, true, "out/x.raw"},
        {{"ngspice", "--bat", "--raw", "x.raw", "deck.cir"}, true, true, "x.raw"},  // unique prefixes
        {{"ngspice", "-o", "-b", "deck.cir"}, true, false, ""},  // "-b" is the log file's name
        {{"ngspice", "deck.cir"}, true, false, ""},               // interactive at a terminal
        {{"ngspice", "deck.cir"}, false, true, ""},               // input from a file: batch
        {{"ngspice", "-p"}, false, false, ""},                    // pipe mode: interactive
        {{"ngspice", "-i", "deck.cir"}, false, false, ""},
        {{"ngspice", "-c", "deck.cir"}, true, true, ""},          // circuit file: not a terminal
        {{"ngspice", "-s"}, true, true, ""},                      // server mode
        {{"ngspice", "--", "-b"}, true, false, ""},               // a deck named "-b"
        {{"ngspice", "-r"}, true, false, ""},                     // no argument left
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        const cmProgramRun run = cmReadProgramArguments(c.args, c.terminal);
        EXPECT_EQ(run.batch, c.batch) << line;
        EXPECT_EQ(run.rawFile, c.raw) << line;
    }
}

// Outside the simulator program (this test, a host that embeds the simulator library) a fatal
// report never ends the process.
TEST(ProgramArguments, NotTheSimulatorProgram)
{
    EXPECT_FALSE(ORV::cmInSimulatorProgram());
    EXPECT_FALSE(ORV::cmFatalEndsProgram());
}
