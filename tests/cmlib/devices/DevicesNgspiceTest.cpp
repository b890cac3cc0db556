// The library's devices in an interactive session of the real simulator, which loads the library
// from a ".spiceinit": the device list, the device records, asking an instance, and a session
// that goes on after a deck stopped with a fatal report.

#include <gtest/gtest.h>

#include "cmlib/AmiHost.h"


#include <string>

namespace {

using cmhost::kNgspice;

class TSession : public cmhost::TStandAlone {
protected:
    // "ngspice -p" in the folder, reading the commands from its standard input.
    cmhost::TRun session(const std::string& commands)
    {
        return cmhost::runProgram({kNgspice, "-p"}, tmp.Write("commands.txt", commands), tmp.Path());
    }
};

// The line of a device in the device list: its name, blanks, ":", a tab and its description.
int listed(const std::string& out, const std::string& name, const std::string& description)
{
    int n = 0;
    for (size_t p = out.find("\n" + name + " "); p != std::string::npos; p = out.find("\n" + name + " ", p + 1)) {
        size_t colon = out.find(":\t", p);
        size_t end = out.find('\n', p + 1);
        if (colon < end && out.substr(colon + 2, end - colon - 2) == description &&
            out.find_first_not_of(' ', p + 1 + name.size()) == colon)
            ++n;
    }
    return n;
}

} // namespace

TEST_F(TSession, DevhelpListsEachDeviceOnceWithItsRecord)
{
    cmhost::TRun r = session("devhelp\ndevhelp port\ndevhelp vptn\ndevhelp lltl2\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(listed(r.output, "port", "S-parameter extraction port"), 1) << r.output;
    EXPECT_EQ(listed(r.output, "vptn", "Pattern voltage interface for code model"), 1) << r.output;
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(listed(r.output, "lltl" + std::to_string(n),
                         std::to_string(n) + " lossy transmission line(s) (W-Element)"), 1) << n;
    for (const char* entry : {"0\t z0        \t inout\t RefZ", "1\t port      \t inout\t PortID",
                              "2\t name      \t inout\t PortName", "3\t devPtr    \t out\t Device Pointer",
                              "4\t simInit   \t out\t sim init", "0\t pat       \t inout\t pattern name",
                              "1\t nr        \t inout\t No. of repeat", "3\t bt        \t inout\t bittime",
                              "6\t dly       \t inout\t delay", "9\t mdlDone   \t out\t Modeling done",
                              "0\t file      \t inout\t line file name", "2\t length    \t inout\t length",
                              "4\t oldVolt   \t out\t Previous volt"})
        EXPECT_NE(r.output.find(entry), std::string::npos) << entry << "\n" << r.output;
}

TEST_F(TSession, NextDeckRunsAfterAFatalReportAndInstancesCanBeAsked)
{
    auto deck = [&](const std::string& name, const std::string& pat) {
        return tmp.Write(name, "pattern\na1 %vd(out 0) pm\n.model pm vptn(pat=\"" + pat +
                                   "\" nr=0)\nr1 out 0 1k\n.tran 1p 0.4n\n"
                                   ".meas tran mid find v(out) at=0.15n\n.end\n");
    };
    const std::string bad = deck("bad.cir", "1x01"), good = deck("good.cir", "0110");
    cmhost::TRun r = session("source " + bad + "\nrun\nsource " + good + "\nrun\nshow a1\n"
                              "source " + bad + "\nrun\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(cmhost::countOf(r.output, "a1: [F5002] Voltage source pattern 1x01 holds characters "
                                         "other than 0 and 1."), 2) << r.output;
    EXPECT_NE(r.output.find("mid                 =  1.000000e+00"), std::string::npos) << r.output;
    // The record pointer reads as an empty text.
    EXPECT_NE(r.output.find("     devPtr                      \n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("    mdlDone                     1\n"), std::string::npos) << r.output;
}
