// The frame of a chain stage class T, declared "class T : public TStage<T>". T gives
//   - a constructor without arguments (every member initialised there);
//   - KEY_COUNT and its settings table: static const TStageKey kKeys[KEY_COUNT] (a row's kind,
//     range and fallback serve the range checks, CheckedSetting; its README cells the README);
//   - optionally kKeyRule (static constexpr TStageKeyRule): how the tree's texts are taken;
//   - its behaviour (Setup, Reset, Process, KeepsState, ...).
// The frame gives the prototype constructor (the stage name is the one its registration line
// ORV_REGISTER_STAGE(T, "NAME") gives), Clone, and DefineKeys over the key table. A T whose
// keys need more work overrides DefineKeys and calls DefineTableKeys from it.
#pragma once

#include <memory>
#include <type_traits>

#include "ami/model/TStageRegistry.h"
#include "ami/stage/TSubStage.h"

namespace ORV {

// How a stage takes its settings from the parameter tree.
struct TStageKeyRule {
    // Applied to the tree's text (null: the text as found).
    TSubStage::TValueReduce reduce = nullptr;
    // The value of a key the tree does not hold.
    const char* absent = "";
    // A key the tree does not hold keeps the value it held (absent is then unused).
    bool keep = false;
};

// The number of entries of T: T::kEntryCount when T declares one (a build may leave the last
// keys out), else KEY_COUNT.
template <class T, class = void>
struct TStageEntries {
    static int Count() { return T::KEY_COUNT; }
};
template <class T>
struct TStageEntries<T, std::void_t<decltype(T::kEntryCount)>> {
    static int Count() { return T::kEntryCount; }
};

template <class T>
class TStage : public TSubStage {
public:
    static constexpr TStageKeyRule kKeyRule{};

    // A configured stage of class T: owned by the caller, reads its keys from tree.
    static T* Configured(TAMIParam& tree, TAMIModel* owner)
    {
        std::unique_ptr<T> stage(new T());
        stage->mOwner = owner;
        stage->DefineKeys(tree);
        return stage.release();
    }

    TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) override
    {
        return Configured(tree, owner);
    }
    bool DefineKeys(TAMIParam& tree) override
    {
        DefineTableKeys(tree);
        return true;
    }
    std::vector<TSettingsTable> SettingsTables() const override
    {
        return {TSettingsTable{T::kKeys, TStageEntries<T>::Count()}};
    }

protected:
    TStage()
        : TSubStage(TStageRegistry::NameOf(&TStageRegistry::Make<T>), TStageEntries<T>::Count(),
                    nullptr)
    {
    }

    void DefineTableKeys(TAMIParam& tree)
    {
        const TStageKeyRule& rule = T::kKeyRule;
        if (rule.keep)
            DefineKeysKeeping(tree, T::kKeys, TStageEntries<T>::Count());
        else
            DefineKeysFrom(tree, T::kKeys, TStageEntries<T>::Count(), rule.reduce, rule.absent);
    }
};

}  // namespace ORV
