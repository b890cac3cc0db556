#include "stages/agc/TAGC.h"

#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TAGC);

namespace {
const char* const kKeys[TAGC::KEY_COUNT] = {"AGC_PARM_ATKR", "AGC_PARM_DECR", "AGC_PARM_REFV",
                                            "AGC_PARM_GAIN", "AGC_PARM_MAXG"};
const char* const kDescriptions[TAGC::KEY_COUNT] = {
    "Attack_rate for fast changing signals", "Decay rate for slow changing signals",
    "Reference value", "Current gain", "Maximum gain"};
const double kFloorGain = 1e-4;
}  // namespace

TAGC::TAGC() : TSubStage("AGC", KEY_COUNT, nullptr) {}

TAGC::TAGC(TAMIParam& tree, TAMIModel* owner) : TSubStage("AGC", KEY_COUNT, owner)
{
    DefineKeys(tree);
}

TAGC::~TAGC() = default;

TSubStage* TAGC::Clone(TAMIParam& tree, TAMIModel* owner)
{
    return new TAGC(tree, owner);
}

bool TAGC::DefineKeys(TAMIParam& tree)
{
    mAttack = 1e-5;
    mDecay = 1e-4;
    mReference = 1.0;
    mGain = 1.0;
    mMaxGain = 1.2;
    DefineKeysFrom(tree, kKeys, kDescriptions, KEY_COUNT, LastItem);
    return true;
}

bool TAGC::Setup()
{
    double* const settings[KEY_COUNT] = {&mAttack, &mDecay, &mReference, &mGain, &mMaxGain};
    for (int i = 0; i < KEY_COUNT; ++i)
        if (!Value(i).empty())
            *settings[i] = strToDouble(Value(i));
    return true;
}

double TAGC::Step(double x)
{
    const double y = mGain * x;
    const double e = std::fabs(mGain * x) - mReference;
    const double rate = std::fabs(e) > mGain ? mAttack : mDecay;
    mGain -= rate * e;
    if (mGain < 0.0)
        mGain = kFloorGain;
    if (mMaxGain > 0.0 && mGain > mMaxGain)
        mGain = mMaxGain;
    return y;
}

bool TAGC::Process(double* samples, int count, double* clockTimes)
{
    for (int k = 0; samples && k < count; ++k)
        samples[k] = Step(samples[k]);
    return true;
}

}  // namespace ORV
