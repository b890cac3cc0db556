// Shared helpers of the fuzz targets: a private scratch folder (the current directory if wanted), the
// input written to a file for readers that take a path, and the input read as numbers.
#pragma once

#include <fcntl.h>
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

namespace orvfuzz {

// Removes path with its content once this process has ended, however it ends: libFuzzer ends a
// run that is interrupted (a time limit's SIGTERM) or an input that takes too long with _Exit,
// which runs no destructor. A watcher process of its own session (a signal to the fuzzer's
// process group leaves it) waits for the end of a pipe whose other end only this process holds,
// then runs "rm -rf". It holds no other descriptor, so that no reader of the fuzzer's output
// waits for it.
inline void RemoveWhenProcessEnds(const std::string& path)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::string target = path;
    char rm[] = "/bin/rm", rf[] = "-rf", dashes[] = "--";
    char* argv[] = {rm, rf, dashes, &target[0], nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // only calls that are safe in the child of a process with threads
        ::setsid();
        for (int fd = 0; fd < 4096; ++fd)
            if (fd != ends[0])
                ::close(fd);
        char byte;
        while (::read(ends[0], &byte, 1) != 0 && errno == EINTR) {
        }
        ::execv(rm, argv);
        ::_exit(0);
    }
    ::close(ends[0]);
    if (pid < 0)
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
