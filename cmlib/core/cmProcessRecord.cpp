#include "cmlib/core/cmProcessRecord.h"

#include "foundation/process/LoadedCopies.h"

namespace ORV {

namespace {

const uint32_t kMagic = 0x4f525650;  // "ORVP"
const char* const kSymbol = "OrvaneProcessRecordV1";

// This copy's record, once it has one; what the copy hands to later copies.
std::atomic<cmProcessRecord*> gRecord{nullptr};

void init(cmProcessRecord& r)
{
    r.generation = 0;
    r.references = 0;
    r.state = 'L';
    r.circuits = 0;
    r.live = 0;
}

cmProcessRecord* adopt()
{
    cmProcessRecord* r = gAdoptRecord<cmProcessRecord, kMagic>(kSymbol, &OrvaneProcessRecordV1, init);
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
// The copy unloaded last frees the record.
TRecordRelease<cmProcessRecord> gRelease __attribute__((init_priority(101))) = {
    gRecord, kSymbol, &OrvaneProcessRecordV1};
// At this copy's load, while the loader loads no other object: two copies never make a record
// each.
[[maybe_unused]] const bool gAdoptedAtLoad = (cmShared(), true);
} // namespace

} // namespace ORV

extern "C" __attribute__((visibility("default"))) void* OrvaneProcessRecordV1(void)
{
    return ORV::gRecord.load();
}
