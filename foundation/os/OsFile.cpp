/*
 * Wraps POSIX file, directory, time and environment calls, reporting failure through return values
 * instead of exceptions of its own. Functions that open a path inspect the resulting descriptor,
 * so the checks apply to the very file that was opened. The path queries use stat, which follows
 * symbolic links.
 */
#include "foundation/os/OsFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ORV {
namespace os {

namespace {

// What a path that is no regular file names, as " (a directory)", or nothing when unknown.
std::string KindOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return " (a directory)";
    if (S_ISFIFO(st.st_mode))
        return " (a FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return " (a device)";
    if (S_ISSOCK(st.st_mode))
        return " (a socket)";
    return std::string();
}

}  // namespace

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Not the negation of IsDirectory: a path that does not exist gives false from both.
bool IsNonDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool OpensForReading(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

std::FILE* OpenRegularFile(const std::string& path, int64_t maxBytes, int64_t& size,
                           std::string& error)
{
    size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + " cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    // Zeroed so that KindOf sees no file type and adds nothing to the message when fstat fails.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file" + KindOf(st);
        return nullptr;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Nonblocking mode was wanted only for the open; the stream handed to the caller reads in the
    // ordinary blocking mode.
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor and the caller's fclose releases both; on failure
    // it is still ours to close, after errno has been read.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        error = path + " cannot be opened: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    size = static_cast<int64_t>(st.st_size);
    return file;
}

// Gives 0 for a path that does not open or is a directory, and -1 for one that opens but cannot
// seek, such as a FIFO. A result of 0 therefore does not prove that an empty file exists.
int64_t SeekEnd(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    int64_t end = 0;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
        end = 0;
    else
        end = static_cast<int64_t>(::lseek(fd, 0, SEEK_END));
    ::close(fd);
    return end < 0 ? -1 : end;
}

bool CanEnterDirectory(const std::string& path)
{
    // For a directory, X_OK asks for search permission, and access checks it for the real user,
    // not the effective one.
    return IsDirectory(path) && ::access(path.c_str(), X_OK) == 0;
}

bool FileIdentity(const std::string& path, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool ModTimeNs(const std::string& path, int64_t& ns)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names, bool& complete)
{
    names.clear();
    complete = false;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call. After an error the function still returns true, with
        // the names read so far and complete left false.
        errno = 0;
        struct dirent* e = ::readdir(d);
        if (!e) {
            complete = (errno == 0);
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(name);
    }
    ::closedir(d);
    return true;
}

bool MakeTempFile(std::string& templ)
{
    if (templ.size() < 6 || templ.compare(templ.size() - 6, 6, "XXXXXX") != 0)
        return false;
    std::string buf = templ;
    // mkstemp replaces the six X characters in place and creates the file, hence the copy: templ
    // keeps its old value on failure. The file stays on disk, so the caller has to remove it.
    const int fd = ::mkstemp(&buf[0]);
    if (fd < 0)
        return false;
    ::close(fd);
    templ = buf;
    return true;
}

bool CpuSeconds(double& seconds)
{
    struct rusage ru;
    if (::getrusage(RUSAGE_SELF, &ru) != 0)
        return false;
    // Adds user and system time, each as whole seconds plus microseconds.
    seconds = static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec * 1e-6 +
              static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec * 1e-6;
    return true;
}

bool LocalTime(std::time_t t, std::tm& out)
{
    // The reentrant form fills the caller's structure, so threads do not share a static result.
    return ::localtime_r(&t, &out) != nullptr;
}

const char* GetEnv(const char* name)
{
    return name ? std::getenv(name) : nullptr;
}

bool Unlink(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool MakeDirectory(const std::string& path)
{
    // The process umask reduces the 0777 mode. An existing directory counts as failure, and
    // missing parents are not created.
    return ::mkdir(path.c_str(), 0777) == 0;
}

}  // namespace os
}  // namespace ORV
