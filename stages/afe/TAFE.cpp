/*
 * Analog front-end stage that checks its settings once and then shapes each block in place. Setup
 * turns the settings into members, Reset clears the limiter and filter memories, and Process picks
 * the rail scaling, the low-pass or both by type. The two memories carry over between Process
 * calls, so a waveform cut into blocks continues without a restart at each seam.
 */
#include "stages/afe/TAFE.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TAFE, "AFE");

namespace {
// The key table states the lengths of these lists as 3 and 2, so a new text needs its count raised
// there too.
const char* const kTypes[] = {"AFE_TYPE_PX", "AFE_TYPE_TX", "AFE_TYPE_RX"};
const char* const kDistributions[] = {"UNIFORM", "GAUSSIAN"};

}  // namespace

// The number settings' ranges: what a SerDes front end has.
const TStageKey TAFE::kKeys[TAFE::KEY_COUNT] = {
    {"AMI_AFE_MTYPE", "AFE Module type", SETTING_CHOICE, 0.0, 0.0, nullptr, kTypes, 3,
     "AFE_TYPE_PX",
     "`AFE_TYPE_PX` (each block scaled to the rails, its edges slew-limited), `AFE_TYPE_TX` (the "
     "same when `VOLTH`, `VOLTL` and `EDGET` are all given, then the RC low-pass), `AFE_TYPE_RX` "
     "(the RC low-pass alone)",
     "`AFE_TYPE_PX`"},
    {"AMI_AFE_VOLTH", "High rail voltage", SETTING_NUMBER, -10.0, 10.0,
     "volts: a driver's rails lie within 10 V", nullptr, 0, "0", "-10 to 10 V: the high rail",
     "0 V (a pre-driver then gives 0, a transmitter only filters)"},
    {"AMI_AFE_VOLTL", "Low  rail voltage", SETTING_NUMBER, -10.0, 10.0,
     "volts: a driver's rails lie within 10 V", nullptr, 0, "0", "-10 to 10 V: the low rail",
     "0 V (a pre-driver then gives 0, a transmitter only filters)"},
    {"AMI_AFE_IMPED", "Rs/Rt impedance", SETTING_NUMBER, 0.0, 1e4,
     "ohms: a source or termination resistance", nullptr, 0, "0", "0 to 1e4 ohm",
     "0 (no low-pass)"},
    {"AMI_AFE_EDGET", "Rise/Fall time", SETTING_NUMBER, 0.0, 1e-6,
     "seconds: 0 leaves the slew unlimited", nullptr, 0, "0", "0 (no slew limit) to 1e-6 s"},
    {"AMI_AFE_CCOMP", "Cc value", SETTING_NUMBER, 0.0, 1e-9,
     "farads: a pad's compensation capacitance", nullptr, 0, "0", "0 to 1e-9 F",
     "0 (no low-pass)"},
    {"AMI_AFE_TXDCD", "Tx duty cycle distortion", SETTING_NUMBER, -1.0, 1.0,
     "read and checked, without effect on the wave", nullptr, 0, "0", "-1 to 1; without effect"},
    {"AMI_AFE_TX_RJ", "Tx random jitter", SETTING_NUMBER, 0.0, 1.0,
     "read and checked, without effect on the wave", nullptr, 0, "0", "0 to 1; without effect"},
    {"AMI_AFE_TX_RD", "Tx RJ distribution", SETTING_CHOICE, 0.0, 0.0, nullptr, kDistributions, 2,
     "UNIFORM", "`UNIFORM`, `GAUSSIAN`; without effect", "`UNIFORM`"},
};
const TStageKeyRule TAFE::kKeyRule{LastItem};

TAFE::~TAFE() = default;

bool TAFE::Setup()
{
    // Presence is recorded separately because a blank setting reads as 0 below, just like a given
    // 0.
    mRailsAndEdge = !IsBlank(KEY_VOLTH) && !IsBlank(KEY_VOLTL) && !IsBlank(KEY_EDGET);
    // The pointers must follow the key order from KEY_VOLTH to KEY_TX_RJ, since the loop pairs
    // them by offset; a key added in between needs its pointer at the same position.
    double* const settings[] = {&mHighRail,    &mLowRail,   &mImpedance,   &mEdgeTime,
                                &mCapacitance, &mDutyCycle, &mRandomJitter};
    // An empty value is 0; one that is no number, or lies outside its range, ends the call.
    for (int i = KEY_VOLTH; i <= KEY_TX_RJ; ++i)
        *settings[i - KEY_VOLTH] = CheckedSetting(i, kKeys[i]);
    mType = int(CheckedSetting(KEY_MTYPE, kKeys[KEY_MTYPE]));
    mJitterDistribution = int(CheckedSetting(KEY_TX_RD, kKeys[KEY_TX_RD]));
    return true;
}

// Settings stay as they are; the next block's first sample is again unlimited and seeds the
// low-pass.
bool TAFE::Reset()
{
    mSlew = TAfeSlewState();
    mRc = TAfeRcState();
    return true;
}

bool TAFE::Process(double* samples, int count, double* clockTimes)
{
    const double dt = Context().sampleInterval;
    // Scaling uses the block's own minimum and maximum, so the gain can differ from block to
    // block.
    if (mType == TYPE_PX || (mType == TYPE_TX && mRailsAndEdge))
        gAfeRailScale(samples, count, mHighRail, mLowRail, mEdgeTime, dt, &mSlew);
    // Runs after the scaling, so a transmitter's low-pass smooths the already limited edges. With
    // 0.2 pF, 50 ohm and a 1 ps interval, a is 10 and each sample moves the output 1/11 of the way
    // to the input.
    if (mType == TYPE_RX || mType == TYPE_TX)
        gAfeRcFilter(samples, count, mCapacitance, mImpedance, dt, &mRc);
    return true;
}

}  // namespace ORV
