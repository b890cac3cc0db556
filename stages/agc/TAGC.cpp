#include "stages/agc/TAGC.h"

#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TAGC, "AGC");

namespace {
const double kFloorGain = 1e-4;
}  // namespace

const TStageKey TAGC::kKeys[TAGC::KEY_COUNT] = {
    {"AGC_PARM_ATKR", "Attack_rate for fast changing signals"},
    {"AGC_PARM_DECR", "Decay rate for slow changing signals"},
    {"AGC_PARM_REFV", "Reference value"},
    {"AGC_PARM_GAIN", "Current gain"},
    {"AGC_PARM_MAXG", "Maximum gain"},
};
const TStageKeyRule TAGC::kKeyRule{LastItem};

TAGC::~TAGC() = default;

bool TAGC::DefineKeys(TAMIParam& tree)
{
    mAttack = 1e-5;
    mDecay = 1e-4;
    mReference = 1.0;
    mGain = 1.0;
    mMaxGain = 1.2;
    DefineTableKeys(tree);
    return true;
}

bool TAGC::Setup()
{
    // Ranges that keep the running gain finite and meaningful.
    struct TRange {
        double lo, hi;
        const char* reason;
    };
    static const TRange ranges[KEY_COUNT] = {
        {0.0, 1.0, "a rate per sample: above 1 the gain overshoots"},
        {0.0, 1.0, "a rate per sample: above 1 the gain overshoots"},
        {1e-6, 10.0, "volts: the level the gain aims at"},
        {1e-4, 1e4, "the gain's floor 1e-4 to 80 dB"},
        {0.0, 1e4, "0 sets no maximum; at most 80 dB"},
    };
    double* const settings[KEY_COUNT] = {&mAttack, &mDecay, &mReference, &mGain, &mMaxGain};
    for (int i = 0; i < KEY_COUNT; ++i)
        if (!IsBlank(i))
            *settings[i] = NumberSetting(i, ranges[i].lo, ranges[i].hi, ranges[i].reason);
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
