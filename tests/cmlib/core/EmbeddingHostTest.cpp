// A fatal device report, or an extraction that fails at the end of the process, ends only the
// stand-alone simulator program. A host that links the simulator into its own executable (the
// embedding host program, run here under several file names) goes on and ends as it chooses.

#include <gtest/gtest.h>

#include "common/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct TRun {
    int status = -1;  // exit status; -1 when it did not exit
    std::string out;
};

// Runs program with args in dir, standard input from /dev/null (as a batch job has it).
TRun run(const orvtest::TempDir& dir, const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const std::string outPath = dir.File("host.out");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&files, dir.Path().c_str());
    TRun r;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    r.out = orvtest::ReadFile(outPath);
    return r;
}

// A copy of the program file under another name.
std::string copyAs(const orvtest::TempDir& dir, const std::string& program, const std::string& name)
{
    const std::string path = dir.File(name);
    orvtest::WriteFile(path, orvtest::ReadFile(program));
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace

TEST(EmbeddingHost, OnlyTheSimulatorProgramIsEnded)
{
    struct Case {
        const char* name;     // the program file's name
        bool sharedInterface; // it exports ngSpice_Init
        std::vector<std::string> args;
        int status;           // how it ends
    };
    const std::vector<Case> cases = {
        {"orvhost", false, {"fatal", "-b"}, 0},
        {"ngspice", true, {"fatal", "-b"}, 0},
        {"ngspice", false, {"fatal", "-b"}, 1},
        {"ngspice", false, {"fatal", "-i"}, 0},  // an interactive session goes on
        {"ngspice-gui", false, {"fatal", "-b"}, 0},
        {"orvhost", false, {"exit", "-b"}, 0},
        {"ngspice", true, {"exit", "-b"}, 0},
        {"ngspice", false, {"exit", "-b"}, 1},
    };
    for (const Case& c : cases) {
        orvtest::TempDir dir;
        const std::string program =
            copyAs(dir, c.sharedInterface ? ORV_EMBEDDING_HOST_SHARED : ORV_EMBEDDING_HOST, c.name);
        std::vector<std::string> args{ORV_LIBRARY_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TRun r = run(dir, program, args);
        std::string what = std::string(c.name) + (c.sharedInterface ? " (shared interface)" : "");
        for (const std::string& a : c.args)
            what += " " + a;
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.out;
        // The device did its work: a report, or the excitation of the first port.
        EXPECT_NE(r.out.find(c.args[0] == "fatal" ? "apx: [F6011]" : "apx: [I6001]"), std::string::npos)
            << what << "\n" << r.out;
        EXPECT_EQ(r.out.find("host goes on") != std::string::npos, c.status == 0 || c.args[0] == "exit")
            << what << "\n" << r.out;
        if (c.args[0] == "exit")
            EXPECT_NE(r.out.find("status: FAILED"), std::string::npos) << what << "\n" << r.out;
    }
}
