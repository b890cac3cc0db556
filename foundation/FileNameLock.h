// A file of a fixed name (a call record, an exchange or settings file in the current folder) is
// one per process: instances that name the same file in different threads hold its lock while
// they write or read it, so that each sees its own contents, as one thread's calls do. Names are
// compared as given (a leading "./" aside). Recursive: a holder may lock the same name again.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORV {

class TFileNameLock {
public:
    explicit TFileNameLock(const std::string& path);
    // Every non-empty name of the list, taken in one fixed order (no two holders wait on each
    // other).
    explicit TFileNameLock(const std::vector<std::string>& paths);
    ~TFileNameLock();
    TFileNameLock(const TFileNameLock&) = delete;
    TFileNameLock& operator=(const TFileNameLock&) = delete;

private:
    void Release();

    std::vector<std::shared_ptr<std::recursive_mutex>> mHeld;
    std::vector<std::string> mKeys;
};

}  // namespace ORV
