// Small fixtures of the linear-stage tests: a temporary folder and a model built from a
// parameter string.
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

}  // namespace lintest
}  // namespace ORV
