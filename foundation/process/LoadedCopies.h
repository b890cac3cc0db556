// Finding what the copies of this library in a process share. Copies loaded from other files (two
// models' libraries, lanes loaded RTLD_LOCAL) each hold their own statics, while the libraries they
// link (GSL, FFTW, the simulator library) are one per process: state that guards those is kept in
// a record that the copy loaded first makes and every later copy finds, at its own load, through an
// exported function of a copy already loaded. The record's layout is fixed for every build that
// exports the function's name; a new layout comes with a new name.
#pragma once

#include <cstdint>

namespace ORV {

typedef void* (*TRecordFn)(void);

// The record that the exported function named symbol of another copy already loaded in this
// link-map namespace gives and accept takes (one in the global scope first: the program's exports,
// libraries loaded with RTLD_GLOBAL; then one in any loaded object, RTLD_LOCAL ones included);
// null when there is none. own is this copy's function, which is passed over. Loads nothing and
// runs no constructor. Copies in another namespace have libraries, and so records, of their own.
void* gRecordOfLoadedCopy(const char* symbol, TRecordFn own, bool (*accept)(const void* record));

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

// The record of a copy already loaded, else a new one (kept until process exit) with its magic
// and size set and the rest set by init.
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

}  // namespace ORV
