// The command-line tool's options and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fsvr/stub/FSvrTestInputs.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Runs the tool with the arguments (no shell), collecting standard output and error.
Result RunTool(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string program = ORV_FIELDSOL_PATH;
        argv.push_back(&program[0]);
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Result r;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(FsvrFieldsolTool, ExitStatusTellsTheOutcome)
{
    orvtest::TempDir dir;
    const std::string input = dir.Write("line.txt", "no stamp\nLINEARUNITS UM\nEND\n");
    const std::string fresh = dir.Write("fresh.txt", "whatever\n");
    const std::string model = dir.Write("fresh.tab", "a model\n");
    // A signal over one dielectric without planes or other conductors: nothing to return on.
    const std::string noReturn = dir.Write(
        "noreturn.txt", orvtest::Stamped("LINEARUNITS UM\nNAME S\nSTACK\nILD1 H=200 E=4.3 TAND=0.01\nCONDUCTORS\n"
                                         "SIGNAL a X1=100 Z1=50 X2=200 Z2=60 SIGMA=5.8E7\nANALYSIS\n"
                                         "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\nEND\n"));
    // Micrometre numbers read as metres.
    const std::string inMils = dir.Write(
        "mils.txt", orvtest::Stamped("LINEARUNITS MILS\n" +
                                     orvtest::StriplineInput().substr(orvtest::StriplineInput().find('\n') + 1)));
    struct timespec older[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, fresh.c_str(), older, 0), 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* output;  // a part of the output; null: no output at all
    } cases[] = {
        {"no option", {}, 2, "Usage: orv_fieldsol -f FILE | --fieldsol FILE"},
        {"help", {"-h"}, 0, "Usage:"},
        {"an unknown option", {"-b", "-f", input}, 2, "Usage:"},
        {"an input that is refused", {"-f", input}, 1, "line.txt carries no stamp on its first line. Abort!"},
        {"a missing input", {"--fieldsol", dir.File("none.txt")}, 1, "none.txt cannot be read (No such file or directory). Abort!"},
        {"an option without its file", {"--fieldsol"}, 2, "Usage:"},
        {"a solve without a return path", {"-f", noReturn}, 1, "\nORV error: TLINE_ERR\nCause: -I- No Return Path\nFAILED."},
        {"an unknown unit word", {"-f", inMils}, 1,
         "Warning: LINEARUNITS MILS is not a unit of M, CM, MM, UM, INCH, MIL: lengths are read in metres\n"},
        {"an unknown unit word's failure", {"-f", inMils}, 1, "\nORV error: TLINE_ERR\nCause: -I- "},
        {"an up-to-date model", {"--fieldsol", fresh}, 0, nullptr},
        {"options after the solve are not read", {"-f", fresh, "--bogus"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        if (c.output)
            EXPECT_NE(r.out.find(c.output), std::string::npos) << c.name << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(orvtest::ReadFile(model), "a model\n");
    EXPECT_FALSE(orvtest::FileExists(dir.File("line.tab")));
}

#ifdef ORV_FSVR_SOLVERS
TEST(FsvrFieldsolTool, SolvesAndWritesTheTableModelBesideTheInput)
{
    orvtest::TempDir dir;
    const std::string input = dir.Write("line.txt", orvtest::Stamped(orvtest::StriplineInput()));
    const Result r = RunTool({"--fieldsol", input});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("...OK.\n"), std::string::npos) << r.out;
    EXPECT_NE(orvtest::ReadFile(dir.File("line.tab")).find(".MODEL STRIP W MODELTYPE=TABLE N=2\n"),
              std::string::npos);
    // Up to date now: nothing is printed or solved.
    const Result again = RunTool({"-f", input});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
}
#endif
