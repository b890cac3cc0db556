// The deliverable library's exports and links: the older AMI-only build exports exactly the five
// AMI functions and holds neither the embedded simulator, LAPACK nor the mesher; the full build
// exports the code-model and simulator entry points too and links LAPACK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "variants/OlderBuild.h"

namespace {

using ORV::OLDER_BUILD;

// Standard output of a command line (the library path is ours, without quotes or blanks).
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            text.append(buf, n);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string kLibrary = ORV_LIBRARY_PATH;

TEST(OlderLibrary, ExportsExactly)
{
    std::set<std::string> exported;
    for (const std::string& line : Lines(Output("nm -D --defined-only " + kLibrary))) {
        std::istringstream in(line);
        std::string address, type, name;
        if (in >> address >> type >> name)
            exported.insert(name);
    }
    std::set<std::string> expected = {"AMI_Init", "AMI_GetWave", "AMI_Close", "AMI_Resolve",
                                      "AMI_Resolve_Close"};
    if (!OLDER_BUILD)
        expected.insert({"CMdevs", "CMdevNum", "CMudns", "CMudnNum", "CMgetCoreItfPtr",
                         "ngSpice_Init", "ngSpice_Init_Sync", "ngSpice_Command", "ngSpice_Circ",
                         "ngGet_Vec_Info", "ngSpice_CurPlot", "ngSpice_AllPlots",
                         "ngSpice_AllVecs", "ngSpice_running", "ngSpice_SetBkpt"});
    EXPECT_EQ(exported, expected);
}

TEST(OlderLibrary, LinksNoSimulatorLapackOrMesher)
{
    std::vector<std::string> needed;
    const std::regex neededLine(R"(\(NEEDED\)\s+Shared library: \[(.*)\])");
    for (const std::string& line : Lines(Output("readelf -d " + kLibrary))) {
        std::smatch m;
        if (std::regex_search(line, m, neededLine))
            needed.push_back(m[1]);
    }
    ASSERT_FALSE(needed.empty());
    auto links = [&needed](const std::string& part) {
        return std::any_of(needed.begin(), needed.end(), [&part](const std::string& name) {
            return name.find(part) != std::string::npos;
        });
    };
    EXPECT_FALSE(links("ngspice"));
    EXPECT_EQ(links("liblapack"), !OLDER_BUILD);
    EXPECT_EQ(links("libblas"), !OLDER_BUILD);

    // Nor is the simulator opened at run time, nor are the devices, the solver or the mesher
    // compiled in (every symbol, local ones too).
    std::ifstream file(kLibrary, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("libngspice") != std::string::npos, !OLDER_BUILD);
    const std::string symbols = Output("nm -C " + kLibrary);
    EXPECT_EQ(std::regex_search(symbols, std::regex(" ORV::cm[A-Z]")), !OLDER_BUILD);
    if (OLDER_BUILD) {
        EXPECT_EQ(symbols.find("triangulate"), std::string::npos);
        EXPECT_EQ(symbols.find("fsvr"), std::string::npos);
    }
}

}  // namespace
