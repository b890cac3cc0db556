/*
 * Keeps recently used line fits in one list, so that a line with the same key and length can take
 * a finished fit. A search moves its hit to the front and an insertion drops entries from the
 * back, so the least recently used fit goes first. The list owns the models inside its fits and
 * frees them on eviction or unload.
 */
#include "cmlib/devices/lytl/lytlFitCache.h"

#include "cmlib/fit/diffModel.h"

#include <list>

namespace ORV {

namespace {

struct TEntry {
    std::vector<double> key;
    double length;
    LytlLineFit fit;
};

void freeModels(TEntry& entry)
{
    diffModelFree(&entry.fit.admittance);
    diffModelFree(&entry.fit.propagation);
}

// Most recently used first; freed, with the fits' models, when this copy is unloaded.
struct TKept {
    std::list<TEntry> list;
    ~TKept()
    {
        for (TEntry& entry : list)
            freeModels(entry);
    }
};

std::list<TEntry>& entries()
{
    static TKept kept;
    return kept.list;
}

} // namespace

const LytlLineFit* lytlFitFind(const std::vector<double>& key, double length)
{
    std::list<TEntry>& list = entries();
    // Key and length must match exactly, without tolerance.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->length == length && it->key == key) {
            // Splicing relinks the node without copying it, so fit pointers handed out earlier
            // stay valid.
            list.splice(list.begin(), list, it);
            return &list.front().fit;
        }
    return nullptr;
}

const LytlLineFit* lytlFitKeep(const std::vector<double>& key, double length, LytlLineFit fit)
{
    std::list<TEntry>& list = entries();
    // No search for an equal key is made here, so call lytlFitFind first. The list takes over the
    // fit's models.
    list.push_front(TEntry{key, length, std::move(fit)});
    // Eviction invalidates pointers to the dropped fit.
    while (int(list.size()) > LYTL_FITS_KEPT) {
        freeModels(list.back());
        list.pop_back();
    }
    return &list.front().fit;
}

int lytlFitCount() { return int(entries().size()); }

} // namespace ORV
