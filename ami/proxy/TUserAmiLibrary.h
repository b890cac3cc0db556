// A user's AMI library, loaded at run time, with the five AMI functions it exports.
#pragma once

#include <string>

namespace ORV {

class TUserAmiLibrary {
public:
    // The IBIS-AMI C signatures ("long" integers).
    typedef long (*TInitFn)(double*, long, long, double, double, char*, char**, void**, char**);
    typedef long (*TGetWaveFn)(double*, long, double*, char**, void*);
    typedef long (*TCloseFn)(void*);
    typedef void (*TResolveFn)(double, char*, char**);
    typedef void (*TResolveCloseFn)(void*);

    TUserAmiLibrary() = default;
    ~TUserAmiLibrary();
    TUserAmiLibrary(const TUserAmiLibrary&) = delete;
    TUserAmiLibrary& operator=(const TUserAmiLibrary&) = delete;

    // Loads path (a name without "/" is taken from the current directory, so the file that was
    // checked is the file that loads) and looks up the five functions. False with the loader's
    // text in error when the file is missing or does not load.
    bool Load(const std::string& path, std::string& error);
    // Forgets the functions and unloads the library.
    void Unload();
    bool IsLoaded() const { return mHandle != nullptr; }

    TInitFn init = nullptr;
    TGetWaveFn getWave = nullptr;
    TCloseFn close = nullptr;
    TResolveFn resolve = nullptr;
    TResolveCloseFn resolveClose = nullptr;

private:
    void* mHandle = nullptr;
};

}  // namespace ORV
