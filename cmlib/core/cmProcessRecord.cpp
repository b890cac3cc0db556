#include "cmlib/core/cmProcessRecord.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace ORV {

namespace {

const uint32_t kMagic = 0x4f525650;  // "ORVP"
const char* const kSymbol = "OrvaneProcessRecordV1";

// This copy's record, once it has one; what the copy hands to later copies.
std::atomic<cmProcessRecord*> gRecord{nullptr};

typedef void* (*TRecordFn)(void);

// The record a copy's exported function gives (null for this copy's own, or when it has none yet).
cmProcessRecord* recordOf(void* symbol)
{
    auto fn = reinterpret_cast<TRecordFn>(symbol);
    if (!fn || fn == &OrvaneProcessRecordV1)
        return nullptr;
    auto* r = static_cast<cmProcessRecord*>(fn());
    return r && r->magic == kMagic && r->size == sizeof(cmProcessRecord) ? r : nullptr;
}

int listObject(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}

// The record of a copy already loaded in this namespace: one in the global scope (the program's
// exports, libraries loaded with RTLD_GLOBAL), else one in any loaded object.
cmProcessRecord* findLoaded()
{
    if (cmProcessRecord* r = recordOf(dlsym(RTLD_DEFAULT, kSymbol)))
        return r;
    std::vector<std::string> objects;
    dl_iterate_phdr(listObject, &objects);
    for (const std::string& name : objects) {
        // Only objects already loaded into this namespace: no load, no constructor runs.
        void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        cmProcessRecord* r = recordOf(dlsym(handle, kSymbol));
        dlclose(handle);
        if (r)
            return r;
    }
    return nullptr;
}

cmProcessRecord* adopt()
{
    cmProcessRecord* r = findLoaded();
    if (!r) {
        r = new cmProcessRecord();  // kept until process exit
        r->magic = kMagic;
        r->size = sizeof(cmProcessRecord);
        r->generation = 0;
        r->references = 0;
        r->state = 'L';
        r->circuits = 0;
        r->live = 0;
    }
    gRecord.store(r);
    return r;
}

} // namespace

cmProcessRecord& cmShared()
{
    static cmProcessRecord* const record = adopt();
    return *record;
}

namespace {
// At this copy's load, while the loader loads no other object: two copies never make a record
// each.
[[maybe_unused]] const bool gAdoptedAtLoad = (cmShared(), true);
} // namespace

} // namespace ORV

extern "C" __attribute__((visibility("default"))) void* OrvaneProcessRecordV1(void)
{
    return ORV::gRecord.load();
}
