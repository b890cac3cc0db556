// A loaded AMI library: the five entry points of one shared object.
#pragma once

#include <string>

namespace orvhost {

typedef long (*TAmiInit)(double*, long, long, double, double, char*, char**, void**, char**);
typedef long (*TAmiGetWave)(double*, long, double*, char**, void*);
typedef long (*TAmiClose)(void*);
typedef void (*TAmiResolve)(double, char*, char**);
typedef void (*TAmiResolveClose)(void*);

class TAmiLibrary {
public:
    TAmiLibrary() = default;
    ~TAmiLibrary();
    TAmiLibrary(const TAmiLibrary&) = delete;
    TAmiLibrary& operator=(const TAmiLibrary&) = delete;

    // Loads the file (a name without "/" is taken from the current directory); false with the
    // loader's text in error when it does not load or lacks AMI_Init, AMI_GetWave or AMI_Close.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return mHandle != nullptr; }

    TAmiInit Init = nullptr;
    TAmiGetWave GetWave = nullptr;
    TAmiClose CloseModel = nullptr;
    TAmiResolve Resolve = nullptr;        // optional
    TAmiResolveClose ResolveClose = nullptr;  // optional

private:
    void* mHandle = nullptr;
};

}  // namespace orvhost
