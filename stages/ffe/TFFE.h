// Five-tap feed-forward equaliser: one pre-cursor, the main cursor and three post-cursors, spaced
// one unit interval apart. The main cursor is 1 minus the sum of the other magnitudes.
#pragma once

#include <vector>

#include "ami/stage/TSubStage.h"

namespace ORV {

// Impulse response of tap weights spaced samplesPerUI apart (tap k at sample k * samplesPerUI),
// of length taps.size() * samplesPerUI; empty when samplesPerUI < 1.
std::vector<double> gSpacedTaps(const std::vector<double>& taps, int samplesPerUI);

class TFFE : public TSubStage {
public:
    enum { TAP_COUNT = 5, MAIN_TAP = 1 };

    TFFE();
    TFFE(TAMIParam& tree, TAMIModel* owner);
    ~TFFE() override;

    bool Setup() override;
    bool Reset() override;
    bool KeepsState() const override { return false; }
    TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) override;
    bool DefineKeys(TAMIParam& tree) override;

    const std::vector<double>& Taps() const { return mTaps; }

private:
    int mTapCount = 0;
    int mSamplesPerUI = 0;
    std::vector<double> mTaps;
};

}  // namespace ORV
