// The real ngspice program loads the raw files the writer writes (LABELS plain).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/CodeModelLink.h"
#include "wfm/WfmTestUtil.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/raw/TRawWriter.h"

using namespace ORV;

namespace {

// Has the ngspice program load files made by TRawWriter and print chosen values, which are then
// compared with the arrays that were written. The test writes a waveform and a small control deck
// into a temporary directory, and RunCommand runs ngspice there and collects its output. Printed
// turns that output into a map from name to value. If the command cannot be started, the output is
// empty and the lookup of the axis value fails the test.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// "name = value" lines of ngspice's print output.
std::map<std::string, double> Printed(const std::string& out)
{
    // A name printed twice keeps its last value.
    std::map<std::string, double> values;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t eol = out.find('\n', at);
        // The last line may lack a newline; its end is then the end of the text, and the step past
        // it ends the loop.
        if (eol == std::string::npos)
            eol = out.size();
        const std::string line = out.substr(at, eol - at);
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos) {
            std::string name = line.substr(0, eq);
            name.erase(0, name.find_first_not_of(' '));
            values[name] = std::strtod(line.c_str() + eq + 3, nullptr);
        }
        at = eol + 1;
    }
    return values;
}

}  // namespace

TEST(RawWriterWithNgspice, NgspiceLoadsWrittenFiles)
{
    // The test is skipped on hosts without ngspice, as it depends on an installed program.
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the ngspice program is not installed";
    struct Case {
        std::vector<double> x;
        const char* axis;
    };
    // The writer picks the axis name from the values: an axis reaching 3e-9 is called "time", one
    // reaching 1e9 "freq". The print command has to use that same name.
    const std::vector<Case> cases = {{{0, 1e-9, 2e-9, 3e-9}, "time"}, {{1e6, 1e7, 1e8, 1e9}, "freq"}};
    for (const Case& c : cases) {
        std::vector<double> x = c.x;
        std::vector<double> a = {0.5, -1.25, 3.0e-3, 7.0};
        std::vector<double> b = {1e-12, 2.0, -3.5, 4.25};
        TWfmMemory mem(nullptr);
        mem.SetAxis(x.data(), 4);
        mem.AddColumn(a.data(), "va");
        mem.AddColumn(b.data(), "ib");
        wfmtest::TempDir dir;
        const std::string raw = dir.File("w.raw");
        ASSERT_TRUE(TRawWriter().Write(&mem, raw));
        // Fifteen digits are requested because EXPECT_DOUBLE_EQ tolerates a difference of a few
        // units in the last place only.
        const std::string deck = dir.Write(
            "load.cir", "* load check\n.control\nset numdgt=15\nload " + raw + "\nprint " +
                            c.axis + "[3] va[1] ib[0] ib[3]\n.endc\n.end\n");
        const std::string out = RunCommand("cd " + orvtest::ShellQuote(dir.Path()) + " && ngspice -b " +
                                           orvtest::ShellQuote(deck) + " 2>&1");
        std::map<std::string, double> v = Printed(out);
        // Checked before the lookups below, because indexing the map with a missing name would add
        // a 0 instead of failing.
        ASSERT_EQ(1u, v.count(std::string(c.axis) + "[3]")) << out;
        EXPECT_DOUBLE_EQ(x[3], v[std::string(c.axis) + "[3]"]) << out;
        EXPECT_DOUBLE_EQ(-1.25, v["va[1]"]) << out;
        EXPECT_DOUBLE_EQ(1e-12, v["ib[0]"]) << out;
        EXPECT_DOUBLE_EQ(4.25, v["ib[3]"]) << out;
    }
}
