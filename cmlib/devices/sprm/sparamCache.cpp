/*
 * Lets blocks that use the same S-parameter file under the same settings share one parsed model.
 * sparamModelFor looks the file up by its identity on disk and the settings, and reads and
 * resamples it on a miss. sparamModelImpulses later adds the impulse responses to that shared
 * model, so the first transient setup does the work for every holder.
 */
#include "cmlib/devices/sprm/sparamCache.h"

#include "foundation/Number.h"

#include <sys/stat.h>

#include <list>
#include <tuple>

namespace ORV {

namespace {

// Bounds the list only: a dropped model lives on while a block still holds its pointer.
constexpr size_t kKeptModels = 16;

// The stat fields make a rewritten file miss the cache under an unchanged path. The filter belongs
// here although reading ignores it, because the impulse responses stored in the shared model
// depend on it.
struct TKey {
    std::string path;
    unsigned long long device, inode, size;
    long long mtimeSec, mtimeNsec;
    int interpMode;
    double filter;
    bool filterGiven;
    // A new field must go into both ties, or models that differ in it would be shared.
    bool operator==(const TKey& o) const
    {
        return std::tie(path, device, inode, size, mtimeSec, mtimeNsec, interpMode, filter, filterGiven) ==
               std::tie(o.path, o.device, o.inode, o.size, o.mtimeSec, o.mtimeNsec, o.interpMode, o.filter,
                        o.filterGiven);
    }
};

struct TEntry {
    TKey key;
    std::shared_ptr<SparamModel> model;
};

// Most recently used first; freed when this copy is unloaded.
std::list<TEntry>& kept()
{
    static std::list<TEntry> list;
    return list;
}

bool keyOf(const std::string& path, const SparamSettings& s, TKey& key)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    key = {path, (unsigned long long)st.st_dev, (unsigned long long)st.st_ino, (unsigned long long)st.st_size,
           (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec, s.interpMode, s.filter, s.filterGiven};
    return true;
}

} // namespace

int sparamModelFor(const std::string& path, const SparamSettings& settings,
                   std::shared_ptr<SparamModel>& out, std::string* cause)
{
    out.reset();
    TKey key;
    // The key holds no debug element, so a model made with one bypasses the cache both ways. A
    // failed stat also bypasses it, and sparamRead then supplies the cause.
    const bool keyed = keyOf(path, settings, key) && settings.debugElement < 0;
    std::list<TEntry>& list = kept();
    if (keyed)
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->key == key) {
                // Splicing relinks the node without copying, so the iterator stays valid for the
                // next line.
                list.splice(list.begin(), list, it);
                out = it->model;
                return 0;
            }
    auto model = std::make_shared<SparamModel>();
    model->path = path;
    const int rc = sparamRead(path, model->data, model->notices, cause);
    if (rc != 0)
        return rc;
    // A positive result is the point count that was refused; the model stays usable with its data
    // as read and carries a notice.
    const int needed = sparamResample(model->data, settings.interpMode, settings.debugElement);
    if (needed > 0)
        model->notices.push_back(
            {SparamNotice::SETTING, 0, 0, double(needed),
             gFormat("S-parameter file %s: NG_SPARAM_INTERP resamples nothing: 20 points per GHz up to %.6g GHz "
                     "would be %d points, more than the %d its %zu entries may have; the data stay as read.",
                     path.c_str(), model->data.freq.back(), needed, sparamMostResampledPoints(model->data),
                     model->data.elements.size())});
    if (keyed) {
        // The key predates the read, so a file replaced in between no longer matches at the next
        // lookup. A seventeenth model pushes out the least recently used one.
        list.push_front({key, model});
        while (list.size() > kKeptModels)
            list.pop_back();
    }
    out = model;
    return 0;
}

// Runs once per model and remembers failure too, so later callers get the same result without a
// retry. Their settings go unused then, which holds because sharing requires equal filter
// settings.
int sparamModelImpulses(SparamModel& model, const SparamSettings& settings)
{
    if (!model.impulsesDone) {
        model.impulseResult = sparamToImpulse(model.data, settings.filter, settings.filterGiven);
        model.impulsesDone = true;
        if (model.impulseResult == 0)
            sparamLevelCheck(model.data, model.impulseNotices, model.path);
    }
    return model.impulseResult;
}

size_t sparamCachedModels() { return kept().size(); }

void sparamClearCache() { kept().clear(); }

} // namespace ORV
