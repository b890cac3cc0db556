#include "foundation/process/LoadedCopies.h"

#include <dlfcn.h>
#include <link.h>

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

void* RecordOf(void* symbol, TRecordFn own, bool (*accept)(const void*))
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
    if (void* r = RecordOf(dlsym(RTLD_DEFAULT, symbol), own, accept))
        return r;
    std::vector<std::string> objects;
    dl_iterate_phdr(ListObject, &objects);
    for (const std::string& name : objects) {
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

}  // namespace ORV
