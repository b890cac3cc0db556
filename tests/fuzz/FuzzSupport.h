// Shared helpers of the fuzz targets: a private scratch folder (the current directory if wanted), the
// input written to a file for readers that take a path, and the input read as numbers.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/TempDir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

extern char** environ;

namespace orvfuzz {

// Removes path with its content once this process has ended, however it ends: libFuzzer ends a
// run that is interrupted (a time limit's SIGTERM) or an input that takes too long with _Exit,
// which runs no destructor. A watcher shell in a session of its own (a signal to the fuzzer's
// process group leaves it) reads a pipe whose other end only this process holds, then runs
// "rm -rf". It holds no other descriptor, so that no reader of the fuzzer's output waits for it.
// It is spawned, not forked: a forked child of a process with threads runs the fork handlers of
// the libraries loaded (the OpenMP runtime's frees memory), and hung when another thread held the
// allocator's lock at the fork.
inline void RemoveWhenProcessEnds(const std::string& path)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string target = path;
    char sh[] = "/bin/sh", c[] = "-c", script[] = "cat > /dev/null; exec /bin/rm -rf -- \"$1\"";
    char name[] = "orv-fuzz-scratch";
    char* argv[] = {sh, c, script, name, &target[0], nullptr};
    pid_t pid = 0;
    ::posix_spawn(&pid, sh, &actions, &attributes, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (pid <= 0)
        ::close(ends[1]);
}

// A private scratch folder under TMPDIR, made once per process and removed with its content when
// the process exits, or by a watcher when it is ended otherwise. It becomes the process's TMPDIR:
// what the code under test makes there (a field solve's run folder, a SPICE stage's files) goes
// with it (a run ended by a time limit during a solve left its orv-fsvr-* folder).
inline const std::string& ScratchDir()
{
    static orvtest::TempDir dir;
    static const bool watched = (RemoveWhenProcessEnds(dir.Path()), ::setenv("TMPDIR", dir.Path().c_str(), 1), true);
    (void)watched;
    return dir.Path();
}

// Makes the scratch folder the current directory, once per process; returns it.
inline const std::string& EnterScratchDir()
{
    static const bool entered = ::chdir(ScratchDir().c_str()) == 0;
    (void)entered;
    return ScratchDir();
}

// Writes the input to name in the scratch folder and returns its path.
inline std::string InputFile(const std::string& name, const uint8_t* data, std::size_t size)
{
    const std::string path = EnterScratchDir() + "/" + name;
    orvtest::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    return path;
}

// An array of exactly size elements, as a caller sizes one it hands to the library, with a
// canary behind it: elements that must keep their value (a write past the end changes them).
// Under AddressSanitizer the canary is poisoned too, so that a read or write of it is reported
// where it happens.
template <class T>
class TCanaryArray {
public:
    TCanaryArray(std::size_t size, T canary) : mSize(size), mCanary(canary), mData(size + kCanaries, canary)
    {
        Poison(true);
    }
    ~TCanaryArray() { Poison(false); }
    TCanaryArray(const TCanaryArray&) = delete;
    TCanaryArray& operator=(const TCanaryArray&) = delete;

    T* Data() { return mData.data(); }
    std::size_t Size() const { return mSize; }
    bool Intact()
    {
        Poison(false);
        bool intact = true;
        for (std::size_t k = mSize; k < mData.size(); ++k)
            intact = intact && std::memcmp(&mData[k], &mCanary, sizeof(T)) == 0;
        Poison(true);
        return intact;
    }

private:
    void Poison(bool on)
    {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        if (on)
            __asan_poison_memory_region(mData.data() + mSize, kCanaries * sizeof(T));
        else
            __asan_unpoison_memory_region(mData.data() + mSize, kCanaries * sizeof(T));
#endif
#endif
        (void)on;
    }

    static const std::size_t kCanaries = 4;
    std::size_t mSize;
    T mCanary;
    std::vector<T> mData;
};

// Whether text holds word, ignoring case.
inline bool HoldsWord(const std::string& text, const std::string& word)
{
    if (word.empty() || text.size() < word.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() &&
               std::toupper(static_cast<unsigned char>(text[i + k])) ==
                   std::toupper(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// The input read as doubles: 8 raw bytes each (NaN, infinities and subnormals included); once
// fewer than 8 are left, one byte each as a small integer over tailDivisor; 0 at the end.
struct TByteReader {
    const uint8_t* p;
    std::size_t n;
    double tailDivisor = 16.0;
    double next()
    {
        double v = 0.0;
        if (n >= 8) {
            std::memcpy(&v, p, 8);
            p += 8;
            n -= 8;
        } else if (n > 0) {
            v = double(int8_t(*p)) / tailDivisor;
            ++p;
            --n;
        }
        return v;
    }
};

}  // namespace orvfuzz
