/*
 * Scales samples in place by a running gain and moves that gain by a fraction of the error between
 * output level and reference. DefineKeys sets the starting values, Setup replaces those that have
 * a setting, and Process takes a block through Step. The gain is both a setting and the loop's
 * state.
 */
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

// Ranges that keep the running gain finite and meaningful. A setting absent or empty keeps the
// value it had (the running gain included), from the initial values of DefineKeys.
const TStageKey TAGC::kKeys[TAGC::KEY_COUNT] = {
    {"AGC_PARM_ATKR", "Attack_rate for fast changing signals", SETTING_NUMBER, 0.0, 1.0,
     "a rate per sample: above 1 the gain overshoots", nullptr, 0, nullptr,
     "0 to 1 per sample (above 1 the gain overshoots)", "1e-5"},
    {"AGC_PARM_DECR", "Decay rate for slow changing signals", SETTING_NUMBER, 0.0, 1.0,
     "a rate per sample: above 1 the gain overshoots", nullptr, 0, nullptr,
     "0 to 1 per sample (above 1 the gain overshoots)", "1e-4"},
    {"AGC_PARM_REFV", "Reference value", SETTING_NUMBER, 1e-6, 10.0,
     "volts: the level the gain aims at", nullptr, 0, nullptr, "1e-6 to 10 V", "1"},
    {"AGC_PARM_GAIN", "Current gain", SETTING_NUMBER, 1e-4, 1e4, "the gain's floor 1e-4 to 80 dB",
     nullptr, 0, nullptr, "1e-4 (the gain's floor) to 1e4 (80 dB)", "1"},
    {"AGC_PARM_MAXG", "Maximum gain", SETTING_NUMBER, 0.0, 1e4,
     "0 sets no maximum; at most 80 dB", nullptr, 0, nullptr, "0 (no maximum) to 1e4", "1.2"},
};
const TStageKeyRule TAGC::kKeyRule{LastItem};

TAGC::~TAGC() = default;

bool TAGC::DefineKeys(TAMIParam& tree)
{
    // The same values stand as text in the last column of kKeys; change both together.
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
    // In EKey order, since i picks both the target and its table row.
    double* const settings[KEY_COUNT] = {&mAttack, &mDecay, &mReference, &mGain, &mMaxGain};
    for (int i = 0; i < KEY_COUNT; ++i)
        if (!IsBlank(i))
            *settings[i] = CheckedSetting(i, kKeys[i]);
    return true;
}

double TAGC::Step(double x)
{
    const double y = mGain * x;
    const double e = std::fabs(mGain * x) - mReference;
    // With the initial values and gain 1, x = 3 gives e = 2, above the gain, so the attack rate
    // takes the gain to 0.99998; x = 0.5 gives e = -0.5, so the decay rate takes it to 1.00005.
    const double rate = std::fabs(e) > mGain ? mAttack : mDecay;
    mGain -= rate * e;
    if (mGain < 0.0)
        mGain = kFloorGain;
    // Runs after the floor, so a maximum below 1e-4 still wins.
    if (mMaxGain > 0.0 && mGain > mMaxGain)
        mGain = mMaxGain;
    return y;
}

bool TAGC::Process(double* samples, int count, double* clockTimes)
{
    // A null block is skipped and still counts as success.
    for (int k = 0; samples && k < count; ++k)
        samples[k] = Step(samples[k]);
    return true;
}

}  // namespace ORV
