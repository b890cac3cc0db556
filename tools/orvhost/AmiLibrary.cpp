/*
 * Opens a shared object and looks up its AMI entry points. The function pointers are valid just as
 * long as the handle is open, so Close clears both together, and Open and the destructor go
 * through it.
 */
#include "tools/orvhost/AmiLibrary.h"

#include <dlfcn.h>

namespace orvhost {

TAmiLibrary::~TAmiLibrary()
{
    Close();
}

bool TAmiLibrary::Open(const std::string& path, std::string& error)
{
    Close();
    // dlopen searches the system's library paths for a name without a slash; "model.so" becomes
    // "./model.so" to stay in the current directory.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* text = dlerror();
        error = text ? text : "cannot load " + file;
        return false;
    }
    Init = reinterpret_cast<TAmiInit>(dlsym(mHandle, "AMI_Init"));
    GetWave = reinterpret_cast<TAmiGetWave>(dlsym(mHandle, "AMI_GetWave"));
    CloseModel = reinterpret_cast<TAmiClose>(dlsym(mHandle, "AMI_Close"));
    Resolve = reinterpret_cast<TAmiResolve>(dlsym(mHandle, "AMI_Resolve"));
    ResolveClose = reinterpret_cast<TAmiResolveClose>(dlsym(mHandle, "AMI_Resolve_Close"));
    if (!Init || !GetWave || !CloseModel) {
        error = file + " lacks AMI_Init, AMI_GetWave or AMI_Close";
        // Drops the entry points that were found, so a failed Open leaves no partial set.
        Close();
        return false;
    }
    return true;
}

void TAmiLibrary::Close()
{
    if (mHandle)
        dlclose(mHandle);
    mHandle = nullptr;
    Init = nullptr;
    GetWave = nullptr;
    CloseModel = nullptr;
    Resolve = nullptr;
    ResolveClose = nullptr;
}

}  // namespace orvhost
