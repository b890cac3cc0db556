/*
 * Thin wrappers over the dynamic loader that turn null arguments and lookup failures into plain
 * return values.
 */
#include "foundation/os/OsDynLib.h"

#include <dlfcn.h>

namespace ORV {
namespace os {

void* DlOpen(const std::string& path, std::string* error)
{
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The dlerror call before dlopen discarded any older message, so this text belongs to this
    // attempt.
    if (!handle && error) {
        const char* text = ::dlerror();
        *error = text ? text : "unknown loader error";
    }
    return handle;
}

void* DlOpenLoaded(const std::string& path)
{
    // Success still adds a reference to the library, so the handle needs its own DlClose.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void* DlSym(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return ::dlsym(handle, name);
}

std::string DlFileOf(const void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

int DlClose(void* handle)
{
    return handle ? ::dlclose(handle) : -1;
}

}  // namespace os
}  // namespace ORV
