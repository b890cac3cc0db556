// Five-tap feed-forward equaliser: one pre-cursor, the main cursor and three post-cursors, spaced
// one unit interval apart. The main cursor is 1 minus the sum of the other magnitudes.
#pragma once

#include <vector>

#include "ami/stage/TStage.h"

namespace ORV {

// Impulse response of tap weights spaced samplesPerUI apart (tap k at sample k * samplesPerUI),
// of length taps.size() * samplesPerUI; empty when samplesPerUI < 1.
std::vector<double> gSpacedTaps(const std::vector<double>& taps, int samplesPerUI);

class TFFE : public TStage<TFFE> {
public:
    enum { TAP_COUNT = 5, MAIN_TAP = 1, KEY_COUNT = TAP_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;

    ~TFFE() override;

    bool Setup() override;
    bool Reset() override;
    bool KeepsState() const override { return false; }
    // Process is the default convolution, which checks the block it is given when asked.
    bool ChecksItsInput() const override { return true; }
    bool DefineKeys(TAMIParam& tree) override;

    const std::vector<double>& Taps() const { return mTaps; }

private:
    int mTapCount = TAP_COUNT;
    int mSamplesPerUI = 0;
    std::vector<double> mTaps;
};

}  // namespace ORV
