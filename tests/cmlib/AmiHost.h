// A host for the tests that run the real ngspice: programs started without a shell, the AMI
// exports of a library loaded with the library's AMI loader, and a fixture with a fresh folder. Tests that use
// it define ORV_CMTEST_LIBRARY (the test library with the whole system and the test device).
#pragma once

#include <gtest/gtest.h>

#include "common/CodeModelLink.h"
#include "common/TempDir.h"
#include "common/KeptAmiLibrary.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace cmhost {

inline const char* const kNgspice = "/usr/bin/ngspice";

struct TRun {
    int status = -1;
    std::string output;
};

// Runs a program with its arguments (no shell), standard output and error captured; standard
// input reads the file stdinPath when one is given, and the program starts in cwd when one is.
inline TRun runProgram(const std::vector<std::string>& args, const std::string& stdinPath = "",
                       const std::string& cwd = "")
{
    TRun r;
    int fd[2];
    if (pipe(fd) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDONLY, 0);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fd[1], 2);
    posix_spawn_file_actions_addclose(&fa, fd[0]);
    std::vector<std::string> copy(args);
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fd[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd[0], buf, sizeof buf)) > 0)
            r.output.append(buf, size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(fd[0]);
    return r;
}

inline int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

inline bool exists(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The AMI exports of a library loaded into this process.
struct TAmiLib {
    TAmiInitFn init = nullptr;
    TAmiGetWaveFn wave = nullptr;
    TAmiCloseFn close = nullptr;

    explicit TAmiLib(const char* path)
    {
        const ORV::TAmiLibrary& library = orvtest::KeptAmiLibrary(path).library;
        init = library.init;
        wave = library.getWave;
        close = library.close;
    }
    bool ok() const { return init && wave && close; }
};

// Singleton: the library and its embedded simulator stay loaded for the whole test program.
inline TAmiLib& cmtestLib()
{
    static TAmiLib lib(ORV_CMTEST_LIBRARY);
    return lib;
}

// Loaded beside the test library in the same process, the deliverable shares the one simulator
// library with it (the first of them to run a deck initialises it).
inline TAmiLib& deliverableLib()
{
    static TAmiLib lib(ORV_LIBRARY_PATH);
    return lib;
}

struct TAmiModel {
    TAmiLib& lib;
    void* handle = nullptr;
    long initResult = 0;
    std::string message;

    TAmiModel(TAmiLib& l, const std::string& params, double dt = 1e-11, double ui = 1e-10)
        : lib(l)
    {
        std::vector<double> impulse(64, 0.0);
        impulse[0] = 1.0;
        std::string p = params;
        char* out = nullptr;
        char* msg = nullptr;
        initResult = lib.init(impulse.data(), long(impulse.size()), 0, dt, ui, &p[0], &out, &handle, &msg);
        if (msg)
            message = msg;
    }
    ~TAmiModel()
    {
        if (handle)
            lib.close(handle);
    }
    long getWave(std::vector<double>& block)
    {
        std::vector<double> clocks(block.size() + 1, 0.0);
        char* out = nullptr;
        return lib.wave(block.data(), long(block.size()), clocks.data(), &out, handle);
    }
};

inline std::vector<double> testBlock(size_t n, double phase)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.4 * std::sin(0.05 * double(i) + phase) + ((i / 16) % 2 ? 0.25 : -0.25);
    return x;
}

inline const char* const kGainSubckt =
    "* differential gain\n"
    ".subckt GAIN2 inp inn outp outn GAIN=1\n"
    "E1 outp outn inp inn {GAIN}\n"
    ".ends\n";

class TNgspiceTest : public ::testing::Test {
protected:
    orvtest::TempDir tmp;
    std::string dir = tmp.Path() + "/";
    void SetUp() override
    {
        if (!exists(kNgspice))
            GTEST_SKIP() << "ngspice program not installed";
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name) << text;
        return dir + name;
    }
};

// A fresh temporary folder whose path has no capital letters (the simulator lower-cases every
// line of a deck, file names in quotes included), removed with its content afterwards.
class LowerCaseTempDir {
public:
    LowerCaseTempDir()
    {
        std::string base = "/tmp";
        const char* env = std::getenv("TMPDIR");
        if (env && *env && isLower(env))
            base = env;
        for (int n = 0; n < 1000 && mPath.empty(); ++n) {
            std::string p = base + "/orv-lc-" + std::to_string(long(getpid())) + "-" + std::to_string(n);
            if (::mkdir(p.c_str(), 0755) == 0)
                mPath = p;
        }
        if (mPath.empty())
            throw std::runtime_error("cannot make a temporary folder under " + base);
    }
    ~LowerCaseTempDir()
    {
        nftw(mPath.c_str(),
             [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    LowerCaseTempDir(const LowerCaseTempDir&) = delete;
    LowerCaseTempDir& operator=(const LowerCaseTempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << content;
        return File(name);
    }

private:
    static bool isLower(const std::string& s)
    {
        for (unsigned char c : s)
            if (std::isupper(c))
                return false;
        return true;
    }
    std::string mPath;
};

// Tests on the stand-alone program: a fresh lower-case folder whose ".spiceinit" loads the
// deliverable library through a link in the folder (the program reads that file from the folder
// it starts in, and runs start there).
class TStandAlone : public ::testing::Test {
protected:
    LowerCaseTempDir tmp;
    std::string dir = tmp.Path() + "/";

    void SetUp() override
    {
        if (!exists(kNgspice))
            GTEST_SKIP() << "ngspice program not installed";
        tmp.Write(".spiceinit", orvtest::CodeModelLine(tmp.Path(), ORV_LIBRARY_PATH));
    }
};

} // namespace cmhost
