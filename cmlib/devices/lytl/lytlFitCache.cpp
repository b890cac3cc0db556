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

// Most recently used first; freed when this copy is unloaded.
std::list<TEntry>& entries()
{
    static std::list<TEntry> kept;
    return kept;
}

} // namespace

const LytlLineFit* lytlFitFind(const std::vector<double>& key, double length)
{
    std::list<TEntry>& list = entries();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->length == length && it->key == key) {
            list.splice(list.begin(), list, it);
            return &list.front().fit;
        }
    return nullptr;
}

const LytlLineFit* lytlFitKeep(const std::vector<double>& key, double length, LytlLineFit fit)
{
    std::list<TEntry>& list = entries();
    list.push_front(TEntry{key, length, std::move(fit)});
    while (int(list.size()) > LYTL_FITS_KEPT) {
        diffModelFree(&list.back().fit.admittance);
        diffModelFree(&list.back().fit.propagation);
        list.pop_back();
    }
    return &list.front().fit;
}

int lytlFitCount() { return int(entries().size()); }

} // namespace ORV
