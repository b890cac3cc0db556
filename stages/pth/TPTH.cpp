/*
 * Subtracts an offset from each sample and multiplies the rest by a gain. Process runs Setup on
 * every block, and Setup reads the settings again only when SameSettings reports a change.
 */
#include "stages/pth/TPTH.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TPTH, "PTH");

const TStageKey TPTH::kKeys[TPTH::KEY_COUNT] = {
    {"PTH_PARM_OFST", "DC offset before applying gain", SETTING_NUMBER, -10.0, 10.0,
     "volts: a signal's offset lies within 10 V", nullptr, 0, "0",
     "-10 to 10 V (applied only with a gain)"},
    // Absent, the block passes unchanged.
    {"PTH_PARM_GAIN", "Gain scalar, i.e. output / input", SETTING_NUMBER, -1e3, 1e3,
     "an amplifier's gain, 60 dB", nullptr, 0, nullptr, "-1000 to 1000 (60 dB)",
     "the block passes unchanged"},
};
const TStageKeyRule TPTH::kKeyRule{LastItem};

TPTH::~TPTH() = default;

bool TPTH::Setup()
{
    if (!SameSettings()) {
        // An offset outside its range is refused even where no gain makes it count.
        mHasGain = !IsBlank(KEY_GAIN);
        const double offset = CheckedSetting(KEY_OFST, kKeys[KEY_OFST]);
        mOffset = mHasGain ? offset : 0.0;
        mGain = mHasGain ? CheckedSetting(KEY_GAIN, kKeys[KEY_GAIN]) : 1.0;
        // Comes after both checks, so a thrown refusal never reaches it.
        KeepSettings();
    }
    return true;
}

bool TPTH::Process(double* samples, int count, double* clockTimes)
{
    Setup();
    if (!mHasGain)
        return true;
    // The offset comes off first: with offset 0.5 and gain 2, a sample of 1.5 becomes 2.
    for (int k = 0; samples && k < count; ++k)
        samples[k] = (samples[k] - mOffset) * mGain;
    return true;
}

}  // namespace ORV
