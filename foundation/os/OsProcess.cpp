/*
 * Runs a program in a child process with an empty signal mask and blocks until it ends; a shell
 * command takes the same path with /bin/sh as the program.
 */
#include "foundation/os/OsProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ORV {
namespace os {

int RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    // The argument array needs writable strings: copy owns them and must not grow once argv points
    // into it.
    std::vector<std::string> copy(args.empty() ? std::vector<std::string>{program} : args);
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    sigset_t none;
    sigemptyset(&none);
    const bool set = posix_spawnattr_setsigmask(&attr, &none) == 0 &&
                     posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK) == 0;
    pid_t pid = 0;
    const int started = set ? posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(),
                                          environ)
                            : -1;
    posix_spawnattr_destroy(&attr);
    if (started != 0)
        return -1;
    int status = 0;
    // A signal handler that interrupts the wait gives EINTR; waiting again keeps the child's
    // status from being lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

int RunCommand(const std::string& command)
{
    // After "--", a command that starts with a dash is not read as a shell option.
    return RunProgram("/bin/sh", {"sh", "-c", "--", command});
}

}  // namespace os
}  // namespace ORV
