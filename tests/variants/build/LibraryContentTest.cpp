// The deliverable library's exports and links: the older AMI-only build exports exactly the five
// AMI functions and the record its copies share, and holds neither the embedded simulator, LAPACK nor the mesher; the full build
// exports the code-model and simulator entry points too, calls LAPACK and opens the simulator.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/CodeModelLink.h"
#include "common/TempDir.h"
#include "variants/OlderBuild.h"

namespace {

using ORV::OLDER_BUILD;

// Standard output of a command line (paths in it quoted with ShellQuote).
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
// The library path as one word of a shell command line.
const std::string kLibraryWord = orvtest::ShellQuote(kLibrary);

TEST(OlderLibrary, ExportsExactly)
{
    std::set<std::string> exported;
    for (const std::string& line : Lines(Output("nm -D --defined-only " + kLibraryWord))) {
        std::istringstream in(line);
        std::string address, type, name;
        if (in >> address >> type >> name)
            exported.insert(name);
    }
    std::set<std::string> expected = {"AMI_Init", "AMI_GetWave", "AMI_Close", "AMI_Resolve",
                                      "AMI_Resolve_Close", "OrvaneFoundationRecordV1"};
    if (!OLDER_BUILD)
        expected.insert({"CMdevs", "CMdevNum", "CMudns", "CMudnNum", "CMgetCoreItfPtr", "OrvaneProcessRecordV1",
                         "ngSpice_Init", "ngSpice_Init_Sync", "ngSpice_Command", "ngSpice_Circ",
                         "ngGet_Vec_Info", "ngSpice_CurPlot", "ngSpice_AllPlots",
                         "ngSpice_AllVecs", "ngSpice_running", "ngSpice_SetBkpt"});
    EXPECT_EQ(exported, expected);
}

// Every routine name the library leaves for the dynamic linker to find elsewhere.
std::set<std::string> Undefined()
{
    std::set<std::string> names;
    for (const std::string& line : Lines(Output("nm -D --undefined-only " + kLibraryWord))) {
        std::istringstream in(line);
        std::string type, name;
        if (in >> type >> name)
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

// Whether a shared library of that name part is mapped into this process.
bool Mapped(const std::string& part)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(OlderLibrary, LinksNoSimulatorLapackOrMesher)
{
    std::vector<std::string> needed;
    const std::regex neededLine(R"(\(NEEDED\)\s+Shared library: \[(.*)\])");
    for (const std::string& line : Lines(Output("readelf -d " + kLibraryWord))) {
        std::smatch m;
        if (std::regex_search(line, m, neededLine))
            needed.push_back(m[1]);
    }
    ASSERT_FALSE(needed.empty());
    EXPECT_FALSE(std::any_of(needed.begin(), needed.end(), [](const std::string& name) {
        return name.find("ngspice") != std::string::npos;
    }));

    // The full build calls dense LAPACK solvers (whichever library provides them); the older none.
    const std::set<std::string> undefined = Undefined();
    const std::vector<std::string> drivers = {"zgetrf_", "zgetrs_", "zgesv_", "zsytrf_", "zsytrs_",
                                              "zgeev_",  "zheev_",  "dgetrf_", "dgesv_", "dsyev_"};
    EXPECT_EQ(std::any_of(drivers.begin(), drivers.end(),
                          [&undefined](const std::string& r) { return undefined.count(r) == 1; }),
              !OLDER_BUILD);

    // Nor are the devices, the solver or the mesher compiled in (every symbol, local ones too).
    const std::string symbols = Output("nm -C " + kLibraryWord);
    EXPECT_EQ(std::regex_search(symbols, std::regex(" ORV::cm[A-Z]")), !OLDER_BUILD);
    if (OLDER_BUILD) {
        EXPECT_EQ(symbols.find("triangulate"), std::string::npos);
        EXPECT_EQ(symbols.find("fsvr"), std::string::npos);
    }
}

// A model that names the SPICE stage opens the simulator at run time in the full build; the older
// build has no such stage and never opens it.
TEST(OlderLibrary, OpensTheSimulatorOnlyInTheFullBuild)
{
    ASSERT_FALSE(Mapped("libngspice"));
    orvtest::TempDir folder;
    const std::string ckt = folder.Write("gain.sp", "* gain\n.subckt GAIN2 inp inn outp outn GAIN=1\n"
                                                    "E1 outp outn inp inn {GAIN}\n.ends\n");

    void* lib = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using Init = long (*)(double*, long, long, double, double, char*, char**, void**, char**);
    using Close = long (*)(void*);
    auto init = reinterpret_cast<Init>(::dlsym(lib, "AMI_Init"));
    auto close = reinterpret_cast<Close>(::dlsym(lib, "AMI_Close"));
    ASSERT_TRUE(init && close);
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    std::string params = "(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                         "\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2))";
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    EXPECT_EQ(init(impulse.data(), long(impulse.size()), 0, 1e-11, 1e-10, &params[0], &out, &handle,
                   &msg),
              1)
        << (msg ? msg : "");
    EXPECT_EQ(Mapped("libngspice"), !OLDER_BUILD);
    if (handle)
        close(handle);
}

}  // namespace
