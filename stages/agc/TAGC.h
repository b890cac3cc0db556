// Automatic gain control: a running gain that follows the signal level from sample to sample and
// from block to block.
#pragma once

#include "ami/stage/TStage.h"

namespace ORV {

class TAGC : public TStage<TAGC> {
public:
    enum EKey { KEY_ATKR, KEY_DECR, KEY_REFV, KEY_GAIN, KEY_MAXG, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;

    ~TAGC() override;

    // Takes every setting that has a value; the others keep theirs (the running gain included).
    bool Setup() override;
    bool Reset() override { return true; }
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return true; }
    bool DefineKeys(TAMIParam& tree) override;

    // Output g * x with the gain before its update for this sample.
    double Step(double x);
    double Gain() const { return mGain; }

private:
    double mAttack = 1e-5, mDecay = 1e-4, mReference = 1.0, mGain = 1.0, mMaxGain = 1.2;
};

}  // namespace ORV
