#include "ami/abi/TAmiLibrary.h"

#include <map>

#include "foundation/InputFile.h"
#include "foundation/os/OsDynLib.h"
#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

template <class F>
F Lookup(void* handle, const char* name)
{
    return reinterpret_cast<F>(os::DlSym(handle, name));
}

// The call lock of each loaded library, by loader handle, while any object holds it.
std::mutex gLocksLock;
std::map<void*, std::weak_ptr<std::recursive_mutex>> gCallLocks;

std::shared_ptr<std::recursive_mutex> CallLockOf(void* handle)
{
    std::lock_guard<std::mutex> lock(gLocksLock);
    for (auto it = gCallLocks.begin(); it != gCallLocks.end();)
        it = it->second.expired() ? gCallLocks.erase(it) : std::next(it);
    std::shared_ptr<std::recursive_mutex> calls = gCallLocks[handle].lock();
    if (!calls) {
        calls = std::make_shared<std::recursive_mutex>();
        gCallLocks[handle] = calls;
    }
    return calls;
}

}  // namespace

TAmiLibrary::~TAmiLibrary()
{
    Unload();
}

bool TAmiLibrary::Load(const std::string& path, std::string& error)
{
    Unload();
    // The loader would wait on a FIFO and read a device without end; a path that names something
    // other than a readable file is named for what it is (a folder, a file that does not open).
    TInputFile probe;
    if (!probe.Open(path, MAX_DATA_FILE_BYTES)) {
        const bool named = os::IsDirectory(path) || os::IsNonDirectory(path);
        error = named ? probe.Error() : path + ": file not found";
        return false;
    }
    probe.Close();
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    mHandle = os::DlOpen(file, &error);
    if (!mHandle)
        return false;
    mCalls = CallLockOf(mHandle);
    init = Lookup<TAmiInitFn>(mHandle, "AMI_Init");
    getWave = Lookup<TAmiGetWaveFn>(mHandle, "AMI_GetWave");
    close = Lookup<TAmiCloseFn>(mHandle, "AMI_Close");
    resolve = Lookup<TAmiResolveFn>(mHandle, "AMI_Resolve");
    resolveClose = Lookup<TAmiResolveCloseFn>(mHandle, "AMI_Resolve_Close");
    return true;
}

void TAmiLibrary::Unload()
{
    init = nullptr;
    getWave = nullptr;
    close = nullptr;
    resolve = nullptr;
    resolveClose = nullptr;
    if (mHandle) {
        os::DlClose(mHandle);
        mHandle = nullptr;
    }
    mCalls.reset();
}

std::unique_lock<std::recursive_mutex> TAmiLibrary::LockCalls() const
{
    return mCalls ? std::unique_lock<std::recursive_mutex>(*mCalls)
                  : std::unique_lock<std::recursive_mutex>();
}

}  // namespace ORV
