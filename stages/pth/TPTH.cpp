#include "stages/pth/TPTH.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TPTH, "PTH");

const TStageKey TPTH::kKeys[TPTH::KEY_COUNT] = {
    {"PTH_PARM_OFST", "DC offset before applying gain"},
    {"PTH_PARM_GAIN", "Gain scalar, i.e. output / input"},
};
const TStageKeyRule TPTH::kKeyRule{LastItem};

TPTH::~TPTH() = default;

bool TPTH::Process(double* samples, int count, double* clockTimes)
{
    if (!SameSettings()) {
        // An offset given as no number is refused even where no gain makes it count.
        mHasGain = !Value(KEY_GAIN).empty();
        const double offset = Value(KEY_OFST).empty() ? 0.0 : NumberSetting(KEY_OFST);
        mOffset = mHasGain ? offset : 0.0;
        mGain = mHasGain ? NumberSetting(KEY_GAIN) : 1.0;
        KeepSettings();
    }
    if (!mHasGain)
        return true;
    for (int k = 0; samples && k < count; ++k)
        samples[k] = (samples[k] - mOffset) * mGain;
    return true;
}

}  // namespace ORV
