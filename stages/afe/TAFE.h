// Analog front end: a pre-driver rescales each block to the rails with a limited slew rate, a
// receiver applies a one-pole RC low-pass, a transmitter does both (the first only when rails and
// edge time are given). The slew limiter and the low-pass go on from block to block; Reset
// restarts them.
#pragma once

#include "ami/stage/TStage.h"
#include "stages/afe/AfeShaping.h"

namespace ORV {

class TAFE : public TStage<TAFE> {
public:
    enum EKey {
        KEY_MTYPE, KEY_VOLTH, KEY_VOLTL, KEY_IMPED, KEY_EDGET, KEY_CCOMP, KEY_TXDCD, KEY_TX_RJ,
        KEY_TX_RD, KEY_COUNT
    };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;
    enum EType { TYPE_PX = 0, TYPE_TX = 1, TYPE_RX = 2 };

    ~TAFE() override;

    bool Setup() override;
    bool Reset() override;
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }

    int ModuleType() const { return mType; }

private:
    int mType = TYPE_PX;
    double mHighRail = 0.0, mLowRail = 0.0, mImpedance = 0.0, mEdgeTime = 0.0;
    double mCapacitance = 0.0, mDutyCycle = 0.0, mRandomJitter = 0.0;
    int mJitterDistribution = 0;
    bool mRailsAndEdge = false;
    TAfeSlewState mSlew;
    TAfeRcState mRc;
};

}  // namespace ORV
