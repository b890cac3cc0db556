// Finding what the copies of this library in a process share. Copies loaded from other files (two
// models' libraries, lanes loaded RTLD_LOCAL) each hold their own statics, while the libraries they
// link (GSL, FFTW, the simulator library) are one per process: state that guards those is kept in
// a record that the copy loaded first makes and every later copy finds, at its own load, through an
// exported function of a copy already loaded. The record's layout is fixed for every build that
// exports the function's name; a new layout comes with a new name.
#pragma once

#include <atomic>
#include <cstdint>

namespace ORV {

typedef void* (*TRecordFn)(void);

// The record that the exported function named symbol of another copy already loaded in this
// link-map namespace gives and accept takes (one in the global scope first: the program's exports,
// libraries loaded with RTLD_GLOBAL; then one in any loaded object, RTLD_LOCAL ones included);
// null when there is none. own is this copy's function, which is passed over. Loads nothing and
// runs no constructor. Copies in another namespace have libraries, and so records, of their own.
void* gRecordOfLoadedCopy(const char* symbol, TRecordFn own, bool (*accept)(const void* record));

// Whether another copy loaded in this link-map namespace holds record (its function named
// symbol gives it). Looks through the loader's maps of the objects and takes no reference on
// them, so it serves while this copy is unloaded and at the end of the process.
bool gLoadedCopyHolds(const char* symbol, TRecordFn own, const void* record);

// Marks an object as kept for the life of the process (for the leak checker of a sanitizer
// build: not a leak): a record, which a copy unloaded first leaves to the others and whose state
// of a shared library outlives the copies, or an object that must outlive static destruction.
void gKeepForProcess(const void* object);

// Whether a record found is of this layout: its first members, uint32_t magic and size, say so.
template <class TRecord, uint32_t Magic>
bool gRecordFits(const void* record)
{
    const auto* r = static_cast<const TRecord*>(record);
    return r->magic == Magic && r->size == sizeof(TRecord);
}

// The record of a copy already loaded, else a new one with its magic and size set and the rest
// set by init, which the copy unloaded last frees (TRecordRelease).
template <class TRecord, uint32_t Magic>
TRecord* gAdoptRecord(const char* symbol, TRecordFn own, void (*init)(TRecord&))
{
    auto* r = static_cast<TRecord*>(gRecordOfLoadedCopy(symbol, own, gRecordFits<TRecord, Magic>));
    if (!r) {
        r = new TRecord();
        gKeepForProcess(r);
        r->magic = Magic;
        r->size = sizeof(TRecord);
        init(*r);
    }
    return r;
}

// Frees the record this copy holds (held, then null) when the copy is unloaded, unless another
// copy still loaded holds it: the copy unloaded last frees it, and a process that loads and
// unloads the library again and again keeps no record of the copies gone. Defined once per
// record at namespace scope with init_priority(101): made before every other static of the copy,
// it is destroyed after them all, once nothing of the copy uses the record.
template <class TRecord>
struct TRecordRelease {
    std::atomic<TRecord*>& held;
    const char* symbol;
    TRecordFn own;
    ~TRecordRelease()
    {
        TRecord* r = held.exchange(nullptr);
        if (r && !gLoadedCopyHolds(symbol, own, r))
            delete r;
    }
};

}  // namespace ORV
