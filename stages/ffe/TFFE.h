// Five-tap feed-forward equaliser: one pre-cursor, the main cursor and three post-cursors, spaced
// one unit interval apart. The main cursor is 1 minus the sum of the other magnitudes.
#pragma once

#include <vector>

#include "ami/stage/TStage.h"

namespace ORV {

// Impulse response of tap weights one bit apart: tap k at k x samplesPerBit samples, shared
// between the two samples around it in proportion to nearness when that is no whole number;
// ceil(taps.size() x samplesPerBit) samples long; empty when samplesPerBit < 1.
std::vector<double> gSpacedTaps(const std::vector<double>& taps, double samplesPerBit);
// Taps one bit apart take a whole number of samples per bit, or at least this many: a tap
// shared between two samples keeps its gain at half the bit rate within cos(pi / 8), 0.7 dB.
constexpr double MIN_SHARED_TAP_SAMPLES = 4.0;
// Throws the stage's refusal when its samples per bit are none of those.
void gRequireTapSpacing(const TSubStage& stage);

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
    double mSamplesPerBit = 0.0;
    std::vector<double> mTaps;
};

}  // namespace ORV
