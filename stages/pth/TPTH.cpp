#include "stages/pth/TPTH.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TPTH);

namespace {
const char* const kKeys[TPTH::KEY_COUNT] = {"PTH_PARM_OFST", "PTH_PARM_GAIN"};
const char* const kDescriptions[TPTH::KEY_COUNT] = {"DC offset before applying gain",
                                                    "Gain scalar, i.e. output / input"};
}  // namespace

TPTH::TPTH() : TSubStage("PTH", KEY_COUNT, nullptr) {}

TPTH::TPTH(TAMIParam& tree, TAMIModel* owner) : TSubStage("PTH", KEY_COUNT, owner)
{
    DefineKeys(tree);
}

TPTH::~TPTH() = default;

TSubStage* TPTH::Clone(TAMIParam& tree, TAMIModel* owner)
{
    return new TPTH(tree, owner);
}

bool TPTH::DefineKeys(TAMIParam& tree)
{
    DefineKeysFrom(tree, kKeys, kDescriptions, KEY_COUNT, LastItem);
    return true;
}

bool TPTH::Process(double* samples, int count, double* clockTimes)
{
    if (!SameSettings()) {
        mHasGain = !Value(KEY_GAIN).empty();
        mOffset = (!mHasGain || Value(KEY_OFST).empty()) ? 0.0 : strToDouble(Value(KEY_OFST));
        mGain = mHasGain ? strToDouble(Value(KEY_GAIN)) : 1.0;
        KeepSettings();
    }
    if (!mHasGain)
        return true;
    for (int k = 0; samples && k < count; ++k)
        samples[k] = (samples[k] - mOffset) * mGain;
    return true;
}

}  // namespace ORV
