// An AMI library loaded at run time, with the five AMI functions it exports.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ami/abi/AmiAbi.h"

namespace ORV {

class TAmiLibrary {
public:
    TAmiLibrary() = default;
    ~TAmiLibrary();
    TAmiLibrary(const TAmiLibrary&) = delete;
    TAmiLibrary& operator=(const TAmiLibrary&) = delete;

    // Loads path (a name without "/" is taken from the current directory, so the file that was
    // checked is the file that loads) and looks up the five functions. False with the loader's
    // text in error when the file is missing or does not load.
    bool Load(const std::string& path, std::string& error);
    // Forgets the functions and unloads the library.
    void Unload();
    bool IsLoaded() const { return mHandle != nullptr; }
    // AMI_Init, AMI_GetWave and AMI_Close were all found.
    bool HasModelFunctions() const { return init && getWave && close; }
    // Held around every call into the loaded library: a user's library need not be thread-safe,
    // so the calls of all objects that loaded the same library (one loader handle) come one at a
    // time. Locks nothing when no library is loaded.
    std::unique_lock<std::recursive_mutex> LockCalls() const;

    TAmiInitFn init = nullptr;
    TAmiGetWaveFn getWave = nullptr;
    TAmiCloseFn close = nullptr;
    TAmiResolveFn resolve = nullptr;
    TAmiResolveCloseFn resolveClose = nullptr;

private:
    void* mHandle = nullptr;
    std::shared_ptr<std::recursive_mutex> mCalls;
};

}  // namespace ORV
