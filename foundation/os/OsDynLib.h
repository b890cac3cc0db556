// Loading shared libraries at run time.
#pragma once

#include <string>

namespace ORV {
namespace os {

// dlopen(path, RTLD_NOW | RTLD_LOCAL); null on failure, with the loader's text in *error.
void* DlOpen(const std::string& path, std::string* error = nullptr);
// Address of a symbol, or null.
void* DlSym(void* handle, const char* name);
// 0 on success.
int DlClose(void* handle);

}  // namespace os
}  // namespace ORV
