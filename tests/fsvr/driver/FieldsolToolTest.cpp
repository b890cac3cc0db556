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

// The status of -1 stands for a tool that could not be started through the pipe or that did not
// exit normally, for example one ended by a signal.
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
        // Standard output and error share one pipe, so a test sees both in a single text. The
        // original descriptors are closed next, leaving only the two duplicates to keep the pipe
        // open.
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string program = ORV_FIELDSOL_PATH;
        argv.push_back(&program[0]);
        // execv wants writable char pointers, so argv points into these copies. They and the
        // program string must stay alive and unchanged until the call.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit keeps the child from flushing stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and the read loop below would never
    // see the end of the output.
    close(pipeFds[1]);
    Result r;
    // The output is drained before waiting for the child. Waiting first could block both sides
    // once the tool had filled the pipe.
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
    // Puts the input's time far in the past, so that fresh.tab, written just now, is newer. The
    // input holds no stamp either, so the silent status 0 expected for it shows that the freshness
    // check comes before the stamp check.
    struct timespec older[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, fresh.c_str(), older, 0), 0);
    // Status 0 covers help and an up-to-date model, 1 a refused input or failed solve, and 2 a
    // usage error. An option error wins over the file named after it: "-b" before "-f" gives 2 and
    // no solve.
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
        // Without an expected text the tool must have printed nothing at all on either stream.
        if (c.output)
            EXPECT_NE(r.out.find(c.output), std::string::npos) << c.name << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "") << c.name;
    }
    // The exact old text shows that the up-to-date model was not rewritten, and the refused input
    // must not have produced a model.
    EXPECT_EQ(orvtest::ReadFile(model), "a model\n");
    EXPECT_FALSE(orvtest::FileExists(dir.File("line.tab")));
}

#ifdef ORV_FSVR_SOLVERS
TEST(FsvrFieldsolTool, SolvesAndWritesTheTableModelBesideTheInput)
{
    orvtest::TempDir dir;
    const std::string input = dir.Write("line.txt", orvtest::Stamped(orvtest::StriplineInput()));
    // The first run uses the long option and the second the short one, so the two spellings are
    // shown to lead to the same model file.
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

#ifdef ORV_FSVR_SOLVERS
// Inputs no board's cross-section is, each refused by name before the solvers' work: the exit
// status is 1 and the output names the file, the line, the keyword or entry and the value.
TEST(FsvrFieldsolTool, ValuesABoardDoesNotHoldAreRefusedByName)
{
    orvtest::TempDir dir;
    const std::string plain = "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\n";
    const std::string conductor = "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n";
    auto line = [&](const char* name, const std::string& conductors, const std::string& frequency) {
        return dir.Write(name, orvtest::Stamped(orvtest::StriplineInput(conductors, 4.3, frequency)));
    };
    // The width is passed as text so that a case can write a word such as nan into the field.
    auto stackup = [&](const char* name, int traces, const char* width) {
        std::string t = "UNIT = UM\nMODEL = TL1\nNUM_LAYER = 3\nLAYER_0 = 0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
                        "LAYER_1 = 1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM\n"
                        "LAYER_2 = 2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE\nNUM_TRACE = " + std::to_string(traces) + "\n";
        for (int k = 0; k < traces; ++k)
            t += "TRACE_" + std::to_string(k) + " = 0, SE, " + width + ", 0.5, 10, 0, a, b, TOP\n";
        return dir.Write(name, orvtest::Stamped(t));
    };
    // 0.2 um of er 3.3 under a 100 x 35 um trace, 100 um over a back plane alone.
    const std::string coating = dir.Write("coating.txt", orvtest::Stamped(
        "LINEARUNITS UM\nNAME COAT\nSTACK\nILD3 H=35 E=1 TAND=0\nILD2 H=0.2 E=3.3 TAND=0.02\n"
        "ILD1 H=100 E=4.3 TAND=0.02\nBACKPLANE H=18 SIGMA=5.8E7\nCONDUCTORS\n"
        "SIGNAL a X1=0 Z1=100.2 X2=100 Z2=135.2 SIGMA=5.8E7\nANALYSIS\n" + plain + "END\n"));
    // The wide conductor reaches 1e12 um and the smallest feature is 10 um, a ratio of 1e11
    // against a limit of 1e6. The far one is only 100 um wide and is still refused, because the
    // distance from the origin is what counts. The coating lies on 100 um of dielectric, so it
    // spans 0.0001 m to 0.0001002 m, 2e-07 m thick against the 7.3e-07 m the mesh needs.
    const struct {
        const char* name;
        std::string input;
        std::string message;
    } cases[] = {
        {"a conductor 1e12 um wide", line("wide.txt", "SIGNAL a X1=0 Z1=200 X2=1e12 Z2=210 SIGMA=5.8E7\n", plain),
         "wide.txt, line 10 (SIGNAL a): reaches 1e+12 UM from the origin, 1e+11 times the cross-section's smallest "
         "feature (the 10 UM thickness of TOPPLANE, line 5; at most 1e+06 times it)\n"},
        {"a conductor at x = 1e12 um", line("far.txt", "SIGNAL a X1=1e12 Z1=200 X2=1000000000100 Z2=210 SIGMA=5.8E7\n", plain),
         "far.txt, line 10 (SIGNAL a): reaches 1e+12 UM from the origin"},
        {"10^4 traces", stackup("bus.fsv", 10000, "5"), "bus.fsv, line 8: NUM_TRACE \"10000\" is not an integer from 0 to 32\n"},
        {"a trace width nan", stackup("nan.fsv", 1, "nan"), "nan.fsv, line 9: TRACE_0's WIDTH (field 3) \"nan\" is not a finite number\n"},
        {"a negative start", line("begin.txt", conductor, "FREQUENCY BEGIN=-1E6 END=1E10 POINTS=5\n"),
         "begin.txt, line 12 (FREQUENCY): BEGIN \"-1E6\" is not a frequency above 0 Hz and at most 1e+12 Hz\n"},
        {"no points", line("points.txt", conductor, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=0\n"),
         "points.txt, line 12 (FREQUENCY): POINTS \"0\" is not an integer from 1 to 10000\n"},
        {"a thin coating in an open domain", coating,
         "Error: the layer of relative permittivity 3.3 from 0.0001 m to 0.0001002 m (layer 2 from the bottom) is too "
         "thin to mesh: it meshes from 7.3e-07 m thick on; a top plane may let it mesh thinner. It is 2e-07 m thick"},
    };
    for (const auto& c : cases) {
        const Result r = RunTool({"-f", c.input});
        // All the refusals must end like a failed solve, with status 1 and the closing FAILED
        // line, whichever stage refused the value.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("FAILED.\n"), std::string::npos) << c.name;
    }
    // Checked for one input refused on its extent and one refused by the mesh limit, so neither
    // path leaves a model behind.
    EXPECT_FALSE(orvtest::FileExists(dir.File("wide.tab")));
    EXPECT_FALSE(orvtest::FileExists(dir.File("coating.tab")));
}
#endif
