#include "foundation/process/TFoundationRecord.h"

#include "foundation/process/LoadedCopies.h"

namespace ORV {

namespace {

const uint32_t kMagic = 0x4f525646;  // "ORVF"

// This copy's record, once it has one; what the copy hands to later copies.
std::atomic<TFoundationRecord*> gRecord{nullptr};

void Init(TFoundationRecord& r)
{
    r.fftwPlannerSafe = 0;
    r.gslGuards = 0;
    r.gslHostHandler = nullptr;
}

TFoundationRecord* Adopt()
{
    TFoundationRecord* r = gAdoptRecord<TFoundationRecord, kMagic>(
        "OrvaneFoundationRecordV1", &OrvaneFoundationRecordV1, Init);
    gRecord.store(r);
    return r;
}

}  // namespace

TFoundationRecord& gFoundationRecord()
{
    static TFoundationRecord* const record = Adopt();
    return *record;
}

namespace {
// The copy unloaded last frees the record.
TRecordRelease<TFoundationRecord> gRelease __attribute__((init_priority(101))) = {
    gRecord, "OrvaneFoundationRecordV1", &OrvaneFoundationRecordV1};
// At this copy's load, while the loader runs no other copy's initialisers.
[[maybe_unused]] const bool gAdoptedAtLoad = (gFoundationRecord(), true);
}  // namespace

}  // namespace ORV

extern "C" __attribute__((visibility("default"))) void* OrvaneFoundationRecordV1(void)
{
    return ORV::gRecord.load();
}
