// Small fixtures of the linear-stage tests: a temporary folder, a model built from a parameter
// string and the refusal of a stage's Setup.
#pragma once

#include <memory>
#include <string>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"
#include "common/TempDir.h"

namespace ORV {
namespace lintest {

using TTempDir = orvtest::TempDir;

// A built-in model from "(name " + items + ")" with the given sample interval and bit time.
struct TModelFixture {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;

    TModelFixture(const std::string& items, double dt, double bitTime)
    {
        tree.Parse("(lintest " + items + ")");
        model.reset(TAMIModel::BuildModel(tree, "lintest", dt, bitTime));
    }
    TSubStage* Stage(size_t i = 0) const
    {
        return model && i < model->Chain().size() ? model->Chain()[i] : nullptr;
    }
    template <class T>
    T* As(size_t i = 0) const
    {
        return dynamic_cast<T*>(Stage(i));
    }
};

// The text a stage's Setup throws as its refusal of a setting, or "" when Setup returns (its
// result then in *ok, when given).
inline std::string SetupRefusal(TSubStage& stage, bool* ok = nullptr)
{
    try {
        const bool done = stage.Setup();
        if (ok)
            *ok = done;
    } catch (const std::string& text) {
        return text;
    }
    return std::string();
}

}  // namespace lintest
}  // namespace ORV
