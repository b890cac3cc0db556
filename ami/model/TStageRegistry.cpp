/*
 * Collects stage factories while the library loads and turns them into one sorted list of
 * prototypes at the first look-up. AddFactory only appends to the list in Factories(); the first
 * call of Prototypes or FindPrototype runs the factories and sorts what they made. A factory added
 * after that gets no prototype, though NameOf still finds it.
 */
#include "ami/model/TStageRegistry.h"

#include <algorithm>

#include "ami/stage/TSubStage.h"

namespace ORV {

namespace {

// The name is kept as the pointer given, so it must outlive the registry, as a string literal
// does.
struct TFactoryEntry {
    TStageFactory factory;
    const char* name;
};

// A local static, because registrars in other source files may run before this file's own statics
// would be constructed.
std::vector<TFactoryEntry>& Factories()
{
    static std::vector<TFactoryEntry> factories;
    return factories;
}

// One prototype per factory, sorted into the fixed order; made at the first use (after every
// registration at load time) and only read afterwards, destroyed in reverse order at unload.
class TPrototypes {
public:
    TPrototypes();
    ~TPrototypes()
    {
        for (auto it = mList.rbegin(); it != mList.rend(); ++it)
            delete *it;
    }
    // The list owns its prototypes, so a copy would delete them a second time.
    TPrototypes(const TPrototypes&) = delete;
    TPrototypes& operator=(const TPrototypes&) = delete;
    const std::vector<TSubStage*>& List() const { return mList; }

private:
    std::vector<TSubStage*> mList;
};

const std::vector<TSubStage*>& Registered()
{
    // Concurrent first callers wait until the list is complete. A stage constructor runs inside
    // this initialisation, so it may call NameOf but must not ask for prototypes. If a factory
    // throws, the static stays unmade and the next call tries again.
    static const TPrototypes prototypes;
    return prototypes.List();
}

}  // namespace

const std::vector<std::string>& TStageRegistry::KnownOrder()
{
    static const std::vector<std::string> order = {"AFE", "PTH", "AGC",   "DSP",  "VCO",
                                                   "FFE", "DFE", "SPICE", "CTLE", "FFEOPT"};
    return order;
}

void TStageRegistry::AddFactory(TStageFactory factory, const char* name)
{
    if (factory)
        Factories().push_back(TFactoryEntry{factory, name});
}

std::string TStageRegistry::NameOf(TStageFactory factory)
{
    for (const TFactoryEntry& entry : Factories())
        if (entry.factory == factory && entry.name)
            return entry.name;
    return std::string();
}

TPrototypes::TPrototypes()
{
    std::vector<TSubStage*>& made = mList;
    try {
        for (const TFactoryEntry& entry : Factories()) {
            TSubStage* prototype = entry.factory();
            if (prototype)
                made.push_back(prototype);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the prototypes
        // made so far are released here.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        throw;
    }
    const auto& order = TStageRegistry::KnownOrder();
    // The rank is the position in the fixed order: "AFE" gives 0, "CTLE" gives 8, and an unlisted
    // name gives 10, behind them all. The stable sort keeps equal ranks in registration order.
    auto rank = [&order](const TSubStage* s) {
        auto it = std::find(order.begin(), order.end(), s->StageName());
        return std::size_t(it - order.begin());
    };
    std::stable_sort(made.begin(), made.end(),
                     [&rank](const TSubStage* a, const TSubStage* b) { return rank(a) < rank(b); });
}

const std::vector<TSubStage*>& TStageRegistry::Prototypes()
{
    return Registered();
}

TSubStage* TStageRegistry::FindPrototype(const std::string& name)
{
    for (TSubStage* prototype : Registered())
        if (prototype->StageName() == name)
            return prototype;
    return nullptr;
}

}  // namespace ORV
