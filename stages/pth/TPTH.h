// Pass-through gain: removes an offset and applies a fixed gain to every sample.
#pragma once

#include "ami/stage/TSubStage.h"

namespace ORV {

class TPTH : public TSubStage {
public:
    enum EKey { KEY_OFST, KEY_GAIN, KEY_COUNT };

    TPTH();
    TPTH(TAMIParam& tree, TAMIModel* owner);
    ~TPTH() override;

    bool Setup() override { return true; }
    bool Reset() override { return true; }
    // Every sample x becomes (x - offset) * gain; the block is left alone without a gain.
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }
    TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) override;
    bool DefineKeys(TAMIParam& tree) override;

private:
    // The settings as last read (again whenever a text changed).
    bool mHasGain = false;
    double mOffset = 0.0;
    double mGain = 1.0;
};

}  // namespace ORV
