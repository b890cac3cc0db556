#include "ami/model/TStageRegistry.h"

#include <algorithm>

#include "ami/stage/TSubStage.h"

namespace ORV {

namespace {

struct TFactoryEntry {
    TStageFactory factory;
    const char* name;
};

std::vector<TFactoryEntry>& Factories()
{
    static std::vector<TFactoryEntry> factories;
    return factories;
}

std::vector<TSubStage*>& Registered()
{
    static std::vector<TSubStage*> prototypes;
    return prototypes;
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

void TStageRegistry::RegisterPrototypes()
{
    std::vector<TSubStage*> made;
    try {
        for (const TFactoryEntry& entry : Factories()) {
            TSubStage* prototype = entry.factory();
            if (prototype)
                made.push_back(prototype);
        }
    } catch (...) {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            delete *it;
        throw;
    }
    const auto& order = KnownOrder();
    auto rank = [&order](const TSubStage* s) {
        auto it = std::find(order.begin(), order.end(), s->StageName());
        return std::size_t(it - order.begin());
    };
    std::stable_sort(made.begin(), made.end(),
                     [&rank](const TSubStage* a, const TSubStage* b) { return rank(a) < rank(b); });
    for (TSubStage* prototype : made)
        RegisterStage(prototype);
}

void TStageRegistry::ReleasePrototypes()
{
    std::vector<TSubStage*>& prototypes = Registered();
    while (!prototypes.empty()) {
        TSubStage* prototype = prototypes.back();
        prototypes.pop_back();
        delete prototype;
    }
}

void TStageRegistry::RegisterStage(TSubStage* prototype)
{
    if (prototype)
        Registered().push_back(prototype);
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
