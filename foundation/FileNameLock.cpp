/*
 * Keeps one recursive mutex per file name in a process-wide map and lets a holder object lock a
 * set of them for its lifetime. The constructors turn paths into keys, fetch or create each mutex
 * through the map and lock it; Release undoes this and drops map entries that nobody uses.
 * gNamesLock guards just the map and is not held while waiting for a name.
 */
#include "foundation/FileNameLock.h"

#include <algorithm>
#include <map>

namespace ORV {

namespace {

std::mutex gNamesLock;
// The lock of each name while some holder has it.
std::map<std::string, std::weak_ptr<std::recursive_mutex>> gNames;

std::string Key(std::string path)
{
    while (path.size() > 2 && path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    return path;
}

std::shared_ptr<std::recursive_mutex> LockOf(const std::string& key)
{
    std::lock_guard<std::mutex> lock(gNamesLock);
    std::weak_ptr<std::recursive_mutex>& slot = gNames[key];
    std::shared_ptr<std::recursive_mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::recursive_mutex>();
        slot = mutex;
    }
    return mutex;
}

void Forget(const std::string& key)
{
    std::lock_guard<std::mutex> lock(gNamesLock);
    const auto it = gNames.find(key);
    // Another thread may have fetched the mutex meanwhile, so the entry goes only when no owner is
    // left.
    if (it != gNames.end() && it->second.expired())
        gNames.erase(it);
}

}  // namespace

TFileNameLock::TFileNameLock(const std::string& path)
    : TFileNameLock(std::vector<std::string>{path})
{
}

TFileNameLock::TFileNameLock(const std::vector<std::string>& paths)
{
    std::vector<std::string> keys;
    for (const std::string& path : paths)
        if (!path.empty())
            keys.push_back(Key(path));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    try {
        for (const std::string& key : keys) {
            std::shared_ptr<std::recursive_mutex> mutex = LockOf(key);
            mutex->lock();
            mHeld.push_back(mutex);
            mKeys.push_back(key);
        }
    } catch (...) {
        Release();
        throw;
    }
}

TFileNameLock::~TFileNameLock()
{
    Release();
}

void TFileNameLock::Release()
{
    for (std::size_t i = mHeld.size(); i-- > 0;) {
        mHeld[i]->unlock();
        // The reference must go before Forget, which would otherwise still find the mutex in use.
        mHeld[i].reset();
        Forget(mKeys[i]);
    }
    mHeld.clear();
    mKeys.clear();
}

}  // namespace ORV
