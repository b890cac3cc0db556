// Loading shared libraries at run time.
#pragma once

#include <string>

namespace ORV {
namespace os {

// dlopen(path, RTLD_NOW | RTLD_LOCAL); null on failure, with the loader's text in *error.
void* DlOpen(const std::string& path, std::string* error = nullptr);
// A new handle on path when it is loaded already (dlopen with RTLD_NOLOAD), else null.
void* DlOpenLoaded(const std::string& path);
// Address of a symbol, or null.
void* DlSym(void* handle, const char* name);
// The file name the loader gave the object holding address (program or library), or "".
std::string DlFileOf(const void* address);
// 0 on success.
int DlClose(void* handle);

}  // namespace os
}  // namespace ORV
