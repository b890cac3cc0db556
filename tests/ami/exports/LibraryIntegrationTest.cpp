// The real OrvaneAMI.so driven through the example host's code, each scenario in a child process
// of its own, in a fresh temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/CodeModelLink.h"
#include "common/ChildProcess.h"
#include "common/TempDir.h"
#include "ami/abi/TAmiLibrary.h"
#include "tools/orvhost/OrvHost.h"
#include "common/LibraryCalls.h"

namespace {

using orvtest::Init;
using orvtest::LibraryPath;
using orvtest::Report;
using orvtest::RunChild;
using orvtest::TChildResult;
using orvtest::TInitCall;
using TTempDir = orvtest::TempDir;

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// An ECMAScript regular expression, hence the doubled backslashes before literal dots and
// parentheses. The build date and time are matched by shape, so the text holds for any build; the
// day may start with a space, as __DATE__ writes days below ten.
const char* const MODEL_BANNER_RX =
    " \n"
    "------------------------------  OrvaneModel ------------------------------\n"
    " \n"
    "Purpose: A Orvane Spec\\. IBIS AMI model for channel analysis\n"
    "Version: V1\\.20 \\(Built [A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\\)\n"
    "OS Type: Linux64\n"
    "-{73}\n"
    "Orvane Built-in AMI library\n"
    " \n";

TEST(AmiLibrary, EmptyChainPassesThroughWithGoldenTexts)
{
    TTempDir dir;
    // The child gives its verdict as an exit status, with a different code for each step that can
    // fail, and passes text back through the report file. The parent asserts on both after the
    // child has ended.
    const TChildResult r = RunChild(dir, [&](const std::string& report) {
        orvhost::THostOptions options;
        options.library = LibraryPath();
        options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
        options.parameters = std::string(ORV_SOURCE_DIR) + "/examples/empty_chain.ami";
        options.bits = 512;
        options.blockSize = 3000;
        orvhost::THostResult result;
        std::string error;
        const int status = orvhost::RunHost(options, result, error);
        Report(report, result.initMessage);
        if (status != 0)
            return 10 + status;
        // The comparison is exact, element by element: an empty chain may not change a sample even
        // by rounding.
        if (result.impulseOut != result.impulseIn || result.waveOut != result.waveIn)
            return 20;
        // The count of 6 follows from bits and blockSize above; changing either means working it
        // out again.
        if (!result.initParamsOut.empty() || result.getWaveResults.size() != 6)
            return 21;
        // The files go to the parent's temporary directory, which outlives the child, so the
        // parent can look for them at the end of the test.
        if (!orvhost::WriteHostResults(dir.Path(), result, error))
            return 22;
        return 0;
    });
    // The exit status means something only if the child exited by itself, so a signal or a timeout
    // ends the test here.
    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string status = "I [003]: Status after Setup: OK\nI [003]: Status after CalTD: OK\n"
                               "I [003]: Status after Reset: OK\n";
    // The whole message is compared, so an added, missing or reordered line fails. The three
    // status lines are expected twice after the header.
    EXPECT_EQ(r.report, "I [008]: <<<<[ orvane_rx ]>>>>\n" + status + status);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(MODEL_BANNER_RX))) << r.out;
    // The search above shows that the banner is there; this shows that it is printed once only.
    EXPECT_EQ(CountOf(r.out, "OrvaneModel"), 1);
    for (const char* file : {"impulse_response.csv", "waveform.csv", "clock_times.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;
}

TEST(AmiLibrary, MissingPresetTableFailsWithItsMessage)
{
    TTempDir dir;
    // The path lies in the fresh directory and is not created, so it cannot exist by chance.
    const std::string missing = dir.File("no_such_table.csv");
    const TChildResult r = RunChild(dir, [&](const std::string& report) {
        ORV::TAmiLibrary lib;
        std::string error;
        if (!lib.Load(LibraryPath(), error))
            return 2;
        std::vector<double> ir(8, 0.0);
        const std::string params =
            "(rx (MDL_IDX_FILE \"" + missing + "\")(MDL_IDX_VALU 0))";
        const TInitCall c = Init(lib, params.c_str(), ir);
        Report(report, c.msg);
        // A failed Init has to do three things together: return 0, leave the handle null and still
        // set a message.
        if (c.result != 0 || c.handle != nullptr || !c.msgSet)
            return 3;
        // The library still works afterwards, and its message holds only its own creation.
        const TInitCall next = Init(lib, "(rx2)", ir);
        // 8005 is the code of the first failure; finding it here would mean that the old message
        // was carried over into the next instance's.
        if (next.result != 1 || !next.handle || next.msg.find("8005") != std::string::npos)
            return 4;
        return lib.close(next.handle) == 1 ? 0 : 5;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.report.find("I [012]: Loading data from " + missing + "..."), std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("F [8005]: can not find specified file " + missing), std::string::npos)
        << r.report;
}

// The FFEOPT's least-squares solve runs in the BLAS, whose OpenMP threads stay in their pool
// after it: a host that unloads the library after such a run, loads it again and runs again
// keeps its process (the runtime's code under those threads was unloaded with the library: the
// process died of SIGSEGV at the first unload).
TEST(AmiLibrary, UnloadedAfterASolveInTheBlasThreadsAndLoadedAgain)
{
    TTempDir dir;
    const std::string pulse = dir.File("pulse.csv");
    // Written before the child starts, as each run reads it through AMI_FFEO_CHAN.
    orvtest::WriteFile(pulse, "time,pulse\n0,0.1\n1e-10,0.1\n2e-10,0.15\n3e-10,0.35\n4e-10,1.0\n"
                              "5e-10,0.5\n6e-10,0.25\n7e-10,0.12\n8e-10,0.1\n9e-10,0.1\n");
    const TChildResult r = RunChild(dir, [&](const std::string& report) {
        // AMI_FFEO_NPOS is 2, 3 and 4 over the three runs, so a later run does not just repeat the
        // settings of the one before.
        for (int run = 0; run < 3; ++run) {
            orvhost::THostOptions options;
            options.library = LibraryPath();
            options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
            options.parameterText = "(rx (MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN \"" + pulse +
                                    "\")(AMI_FFEO_NPRE 1)(AMI_FFEO_NPOS " +
                                    std::to_string(2 + run) + "))";
            options.bits = 256;
            options.blockSize = 2000;
            orvhost::THostResult result;
            std::string error;
            const int status = orvhost::RunHost(options, result, error);
            Report(report, result.initMessage);
            // The tens digit tells the run: a host status of 1 in the third run gives 31.
            if (status != 0)
                return 10 * (run + 1) + status;
        }
        return 0;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.status, 0) << r.report << r.out;
}

TEST(AmiLibrary, ReInitOnOneHandle)
{
    TTempDir dir;
    const TChildResult r = RunChild(dir, [&](const std::string& report) {
        ORV::TAmiLibrary lib;
        std::string error;
        if (!lib.Load(LibraryPath(), error))
            return 2;
        std::vector<double> ir = {1, 0, 0, 0};
        const TInitCall first = Init(lib, "(rx (MDL_SUB_MODS \"\"))", ir);
        // Passing the first handle back in asks for a new setup of the same instance, not for a
        // second one.
        const TInitCall again = Init(lib, "(rx (MDL_SUB_MODS \"\"))", ir, first.handle);
        Report(report, first.msg + "|" + again.msg);
        if (first.result != 1 || again.result != 1 || again.handle != first.handle)
            return 3;
        // Equal messages show that the second Init starts its text afresh; if it appended,
        // again.msg would be longer.
        if (first.msg != again.msg || first.msg.empty())
            return 4;
        // Both calls gave the same handle, so one close ends the instance.
        return lib.close(first.handle) == 1 ? 0 : 5;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_EQ(CountOf(r.out, "OrvaneModel"), 1) << r.out;
}

// Resolve takes no handle, so the library itself has to know which instance is meant. Each
// instance saves into its own directory, and the file that appears shows which one was reached.
TEST(AmiLibrary, ResolveReachesTheInstanceCreatedLast)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    const std::string resolveA = dir.File("a/first_Resolve.txt");
    const std::string resolveB = dir.File("b/second_Resolve.txt");
    const TChildResult r = RunChild(dir, [&](const std::string&) {
        ORV::TAmiLibrary lib;
        std::string error;
        // The two resolve entry points are tested for null before use, since a successful Load
        // alone is not taken as proof that they were found.
        if (!lib.Load(LibraryPath(), error) || !lib.resolve || !lib.resolveClose)
            return 2;
        std::vector<double> ir = {1, 0};
        const std::string pa = "(first (MDL_INP_SAVE \"" + dir.File("a") + "\"))";
        const std::string pb = "(second (MDL_INP_SAVE \"" + dir.File("b") + "\"))";
        const TInitCall a = Init(lib, pa.c_str(), ir);
        const TInitCall b = Init(lib, pb.c_str(), ir);
        if (a.result != 1 || b.result != 1)
            return 3;
        char in[] = "(second)";
        char* out = nullptr;
        lib.resolve(32e-12, in, &out);
        lib.resolveClose(nullptr);
        if (std::filesystem::exists(resolveA) || !std::filesystem::exists(resolveB))
            return 4;
        // Closing the first instance clears the current one: Resolve then does nothing.
        std::filesystem::remove(resolveB);
        // The file of the first Resolve was removed just above; otherwise it would still be there
        // and the check below could not tell whether a new one was written.
        if (lib.close(a.handle) != 1)
            return 5;
        lib.resolve(32e-12, in, nullptr);
        lib.resolveClose(nullptr);
        // The second instance is still open here, so a missing file means that Resolve does not
        // fall back to it.
        if (std::filesystem::exists(resolveB))
            return 6;
        return lib.close(b.handle) == 1 ? 0 : 7;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(AmiLibrary, NullPointersFromTheHost)
{
    TTempDir dir;
    const TChildResult r = RunChild(dir, [&](const std::string&) {
        ORV::TAmiLibrary lib;
        std::string error;
        if (!lib.Load(LibraryPath(), error))
            return 2;
        std::vector<double> ir = {1, 0};
        char params[] = "(rx)";
        // Without a handle address the new instance could not be given back, so the call has to
        // return 0.
        if (lib.init(ir.data(), 2, 0, 1e-12, 32e-12, params, nullptr, nullptr, nullptr) != 0)
            return 3;  // no handle address
        void* handle = nullptr;
        // The output string and the message are optional: with both addresses null, Init still
        // succeeds.
        if (lib.init(ir.data(), 2, 0, 1e-12, 32e-12, params, nullptr, &handle, nullptr) != 1)
            return 4;
        std::vector<double> wave = {1, 2, 3};
        // Null clock times and a null parameter output are accepted as long as the handle is live;
        // the next call differs only in its null handle and has to return 0.
        if (lib.getWave(wave.data(), 3, nullptr, nullptr, handle) != 1)
            return 5;
        if (lib.getWave(wave.data(), 3, nullptr, nullptr, nullptr) != 0)
            return 6;
        if (lib.close(nullptr) != 0)
            return 7;
        char* msg = nullptr;
        void* none = nullptr;
        // A separate handle variable keeps the live instance out of this call. The test for a null
        // msg comes before strstr, which must not be given a null pointer.
        if (lib.init(ir.data(), 2, 0, 1e-12, 32e-12, nullptr, nullptr, &none, &msg) != 0 || !msg ||
            !std::strstr(msg, "AMI_parameters_in is null") || none != nullptr)
            return 8;  // a null parameter string creates nothing, and the message names it
        return lib.close(handle) == 1 ? 0 : 9;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.out;
}

// Whether a string is refused or accepted is left open. Status 10 stands for a refusal and 11 for
// a full run of Init, GetWave and Close; other codes, a signal or a timeout fail.
TEST(AmiLibrary, BadParameterStringsEndInTimeWithoutACrash)
{
    struct TCase {
        const char* label;
        std::string text;
        // A std::string cannot stand for a null pointer, so this flag tells the null case from the
        // empty one.
        bool isNull;
    };
    // The long runs of parentheses would exhaust the stack of a parser that recurses too deeply.
    // "deep nesting" has 20000 openings but 19999 closings, so it is also one short of balanced.
    const std::vector<TCase> cases = {
        {"null", "", true},
        {"empty", "", false},
        {"one parenthesis", "(", false},
        {"only openings", std::string(100000, '('), false},
        {"only closings", std::string(100000, ')'), false},
        {"unclosed quote", "(rx (MDL_SUB_MODS \"CTLE DFE)(a 1)", false},
        {"unbalanced parentheses", "(rx (a 1)(b (c 2)(MDL_SUB_MODS (x", false},
        {"deep nesting", std::string(20000, '(') + "rx" + std::string(19999, ')'), false},
        {"bad numbers", "(rx (MDL_SUB_MODS CTLE)(MDL_SAMP_INT abc)(CTLE_PARM_TYPE CTLE_DATA_PARM))",
         false},
        {"control bytes", std::string("(r\x01x (\x7f\xff \"\t\n))"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TTempDir dir;
        // A child for each case keeps a crash or a hang from taking the test process with it; the
        // last argument limits how long it may run.
        const TChildResult r = RunChild(
            dir,
            [&](const std::string&) {
                ORV::TAmiLibrary lib;
                std::string error;
                if (!lib.Load(LibraryPath(), error))
                    return 2;
                std::vector<double> ir = {1, 0.5, 0.25, 0};
                const TInitCall init = Init(lib, c.isNull ? nullptr : c.text.c_str(), ir);
                // A refused Init may still have left a handle; it then has to close properly, or
                // the status is 3.
                if (init.result == 0)
                    return init.handle ? lib.close(init.handle) == 1 ? 10 : 3 : 10;
                std::vector<double> wave(64, 0.25);
                // The result is ignored on purpose of the check: after a damaged string the call
                // only has to return, and the instance has to close.
                lib.getWave(wave.data(), long(wave.size()), nullptr, nullptr, init.handle);
                return lib.close(init.handle) == 1 ? 11 : 4;
            },
            120);
        // The timeout is tested first, so a hang is reported as one and not as a death by signal.
        ASSERT_FALSE(r.timedOut);
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_TRUE(r.status == 10 || r.status == 11) << r.status << "\n" << r.out;
    }
}

TEST(AmiLibrary, ExportsAreExactlyThoseOfTheMap)
{
    std::ifstream map(std::string(ORV_SOURCE_DIR) + "/cmake/exports-full.map");
    ASSERT_TRUE(map.good());
    std::string text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
    const std::size_t global = text.find("global:");
    const std::size_t local = text.find("local:");
    ASSERT_NE(global, std::string::npos);
    ASSERT_NE(local, std::string::npos);
    std::set<std::string> expected;
    // The 7 is the length of "global:". The names are taken from between the first "global:" and
    // the first "local:", which has to come after it. Each identifier in that stretch counts as an
    // export, even one inside a comment.
    const std::string names = text.substr(global + 7, local - global - 7);
    const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), word);
         it != std::sregex_iterator(); ++it)
        expected.insert(it->str());
    // Without this, an empty list from the map would match an empty list from nm.
    ASSERT_FALSE(expected.empty());

    // nm -D lists the dynamic symbols, and --defined-only leaves out those the library imports.
    // The path is quoted because popen hands the command to a shell.
    const std::string command = "nm -D --defined-only " + orvtest::ShellQuote(ORV_LIBRARY_PATH);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string address, type, name;
        // A defined symbol is printed as address, type and name; lines with fewer fields are
        // skipped.
        if (!(in >> address >> type >> name))
            continue;
        // Version nodes and the linker's own markers are not symbols of the library.
        if (type == "A" || name.find('@') != std::string::npos)
            continue;
        exported.insert(name);
    }
    // popen succeeds even when the shell cannot find nm, so only the exit status shows that the
    // list is complete.
    ASSERT_EQ(pclose(pipe), 0);
    // Comparing sets catches both directions, a symbol exported but not in the map and one in the
    // map but not exported.
    EXPECT_EQ(exported, expected);
}

}  // namespace
