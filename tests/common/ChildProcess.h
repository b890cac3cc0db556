// Runs a scenario in a child process with a time limit, so that a crash or a hang of the library
// shows as a test failure instead of ending the test program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "common/TempDir.h"

namespace orvtest {

struct TChildResult {
    bool exited = false;    // ended through exit
    int status = -1;        // its exit status
    int signal = 0;         // the signal that ended it
    bool timedOut = false;
    std::string out;        // its standard output
    std::string report;     // what the scenario wrote to its report file
};

// body(reportPath) returns the child's exit status; its standard output is collected.
inline TChildResult RunChild(const TempDir& dir, const std::function<int(const std::string&)>& body,
                             int timeoutSeconds = 60)
{
    TChildResult r;
    const std::string outPath = dir.File("child.out");
    const std::string reportPath = dir.File("child.report");
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
        int status = 99;
        try {
            status = body(reportPath);
        } catch (...) {
            status = 98;
        }
        std::cout.flush();
        std::fflush(nullptr);
        _exit(status);
    }
    if (pid < 0)
        return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.timedOut) {
        if (WIFEXITED(wstatus)) {
            r.exited = true;
            r.status = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
            r.signal = WTERMSIG(wstatus);
        }
    }
    r.out = ReadFile(outPath);
    r.report = ReadFile(reportPath);
    return r;
}

}  // namespace orvtest
