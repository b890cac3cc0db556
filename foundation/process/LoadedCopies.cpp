#include "foundation/process/LoadedCopies.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ORV_LEAK_CHECKED 1
#endif
#endif
#ifdef ORV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace ORV {

namespace {

void* RecordOf(void* symbol, TRecordFn own, const std::function<bool(const void*)>& accept)
{
    auto fn = reinterpret_cast<TRecordFn>(symbol);
    if (!fn || fn == own)
        return nullptr;
    void* record = fn();
    return record && accept(record) ? record : nullptr;
}

int ListObject(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}

// An address inside each loaded object but the program (the start of its first loaded segment).
int ListAddress(struct dl_phdr_info* info, size_t, void* data)
{
    if (!info->dlpi_name || !info->dlpi_name[0])
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            static_cast<std::vector<uintptr_t>*>(data)->push_back(info->dlpi_addr +
                                                                  info->dlpi_phdr[i].p_vaddr);
            break;
        }
    return 0;
}

// The loader's map of the object that holds address (a handle dlsym and dlinfo take, holding no
// reference) and its link-map namespace.
bool MapOf(const void* address, void*& map, Lmid_t& ns)
{
    Dl_info info;
    map = nullptr;
    return dladdr1(address, &info, &map, RTLD_DL_LINKMAP) && map &&
           dlinfo(map, RTLD_DI_LMID, &ns) == 0;
}

// This copy: the object that holds this file's code (the program, when linked in).
const void* const SELF = reinterpret_cast<const void*>(&ListObject);

// The first record that the function named symbol of another copy gives and accept takes, in
// the global scope first, then in every object loaded in this namespace, each opened by its name
// without loading it (at a copy's load: the objects loaded with it may not be ready for a look-up
// through the loader's map yet).
void* FindByName(const char* symbol, TRecordFn own, const std::function<bool(const void*)>& accept)
{
    if (void* r = RecordOf(dlsym(RTLD_DEFAULT, symbol), own, accept))
        return r;
    Dl_info self;
    const std::string ownName = dladdr(SELF, &self) && self.dli_fname ? self.dli_fname : "";
    std::vector<std::string> objects;
    dl_iterate_phdr(ListObject, &objects);
    for (const std::string& name : objects) {
        if (name == ownName)
            continue;
        // Only objects already loaded into this namespace: no load, no constructor runs.
        void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        void* r = RecordOf(dlsym(handle, symbol), own, accept);
        dlclose(handle);
        if (r)
            return r;
    }
    return nullptr;
}

// The same through the loader's maps of the objects, taking no reference on them (at a copy's
// unload, or at the end of the process: a reference given back could unload the copy on the
// spot, while its code runs).
void* FindByMap(const char* symbol, TRecordFn own, const std::function<bool(const void*)>& accept)
{
    if (void* r = RecordOf(dlsym(RTLD_DEFAULT, symbol), own, accept))
        return r;
    void* ownMap = nullptr;
    Lmid_t ownNs = 0;
    if (!MapOf(SELF, ownMap, ownNs))
        return nullptr;
    std::vector<uintptr_t> objects;
    dl_iterate_phdr(ListAddress, &objects);
    for (uintptr_t inside : objects) {
        void* map = nullptr;
        Lmid_t ns = 0;
        if (!MapOf(reinterpret_cast<const void*>(inside), map, ns) || ns != ownNs || map == ownMap)
            continue;
        if (void* r = RecordOf(dlsym(map, symbol), own, accept))
            return r;
    }
    return nullptr;
}

}  // namespace

void gKeepForProcess(const void* object)
{
#ifdef ORV_LEAK_CHECKED
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
}

void* gRecordOfLoadedCopy(const char* symbol, TRecordFn own, bool (*accept)(const void* record))
{
    return FindByName(symbol, own, accept);
}

bool gLoadedCopyHolds(const char* symbol, TRecordFn own, const void* record)
{
    return record && FindByMap(symbol, own, [record](const void* r) { return r == record; });
}

}  // namespace ORV
