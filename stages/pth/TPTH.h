// Pass-through gain: removes an offset and applies a fixed gain to every sample.
#pragma once

#include "ami/stage/TStage.h"

namespace ORV {

class TPTH : public TStage<TPTH> {
public:
    enum EKey { KEY_OFST, KEY_GAIN, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;

    ~TPTH() override;

    // Reads the settings when they changed (a refusal throws its text).
    bool Setup() override;
    bool Reset() override { return true; }
    // Every sample x becomes (x - offset) * gain; the block is left alone without a gain.
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }

private:
    // The settings as last read (again whenever a text changed).
    bool mHasGain = false;
    double mOffset = 0.0;
    double mGain = 1.0;
};

}  // namespace ORV
