// Small stages for the model tests: a linear stage with taps from "XLIN_TAPS" and a stage that
// keeps state and counts its calls.
#pragma once

#include <string>
#include <vector>

#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"

namespace orvtest {

class TFakeLinear : public ORV::TSubStage {
public:
    TFakeLinear() : TSubStage("XLIN", 2, nullptr) {}
    TFakeLinear(ORV::TAMIParam& tree, ORV::TAMIModel* owner) : TSubStage("XLIN", 2, owner)
    {
        DefineKeys(tree);
    }
    bool DefineKeys(ORV::TAMIParam& tree) override;
    bool Setup() override;
    bool Reset() override
    {
        ++resets;
        mImpulse.clear();
        return true;
    }
    bool KeepsState() const override { return false; }
    ORV::TSubStage* Clone(ORV::TAMIParam& tree, ORV::TAMIModel* owner) override
    {
        return new TFakeLinear(tree, owner);
    }
    int setups = 0;
    int resets = 0;
};

class TFakeState : public ORV::TSubStage {
public:
    TFakeState() : TSubStage("XSTATE", 1, nullptr) {}
    TFakeState(ORV::TAMIParam& tree, ORV::TAMIModel* owner) : TSubStage("XSTATE", 1, owner)
    {
        DefineKeys(tree);
    }
    bool DefineKeys(ORV::TAMIParam& tree) override;
    bool Setup() override
    {
        ++setups;
        return true;
    }
    bool Reset() override { return true; }
    // Adds the number of samples seen before each sample.
    bool Process(double* samples, int count, double* /*clockTimes*/) override
    {
        for (int i = 0; i < count; ++i)
            samples[i] += double(seen++);
        return true;
    }
    bool KeepsState() const override { return true; }
    ORV::TSubStage* Clone(ORV::TAMIParam& tree, ORV::TAMIModel* owner) override
    {
        return new TFakeState(tree, owner);
    }
    int setups = 0;
    long seen = 0;
};

}  // namespace orvtest
