#include "stages/afe/TAFE.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TAFE, "AFE");

namespace {
const char* const kTypes[] = {"AFE_TYPE_PX", "AFE_TYPE_TX", "AFE_TYPE_RX"};
const char* const kDistributions[] = {"UNIFORM", "GAUSSIAN"};

std::string LastItemUpper(const std::string& text)
{
    std::string item = gLastField(text, ",", true);
    strToUpper(item);
    return item;
}
}  // namespace

const TStageKey TAFE::kKeys[TAFE::KEY_COUNT] = {
    {"AMI_AFE_MTYPE", "AFE Module type"},
    {"AMI_AFE_VOLTH", "High rail voltage"},
    {"AMI_AFE_VOLTL", "Low  rail voltage"},
    {"AMI_AFE_IMPED", "Rs/Rt impedance"},
    {"AMI_AFE_EDGET", "Rise/Fall time"},
    {"AMI_AFE_CCOMP", "Cc value"},
    {"AMI_AFE_TXDCD", "Tx duty cycle distortion"},
    {"AMI_AFE_TX_RJ", "Tx random jitter"},
    {"AMI_AFE_TX_RD", "Tx RJ distribution"},
};
const TStageKeyRule TAFE::kKeyRule{LastItemUpper};

TAFE::~TAFE() = default;

bool TAFE::Setup()
{
    mRailsAndEdge = !Value(KEY_VOLTH).empty() && !Value(KEY_VOLTL).empty() &&
                    !Value(KEY_EDGET).empty();
    double* const settings[] = {&mHighRail,    &mLowRail,   &mImpedance,   &mEdgeTime,
                                &mCapacitance, &mDutyCycle, &mRandomJitter};
    for (int i = KEY_VOLTH; i <= KEY_TX_RJ; ++i) {
        double& setting = *settings[i - KEY_VOLTH];
        setting = 0.0;
        // An empty value is 0; one that is no number ends the call.
        if (!Value(i).empty())
            setting = NumberSetting(i);
    }
    mType = FindName(Value(KEY_MTYPE), kTypes, 3);
    if (mType < 0)
        mType = TYPE_PX;
    mJitterDistribution = FindName(Value(KEY_TX_RD), kDistributions, 2);
    if (mJitterDistribution < 0)
        mJitterDistribution = 0;
    return true;
}

bool TAFE::Reset()
{
    mSlew = TAfeSlewState();
    mRc = TAfeRcState();
    return true;
}

bool TAFE::Process(double* samples, int count, double* clockTimes)
{
    const double dt = SampleInterval();
    if (mType == TYPE_PX || (mType == TYPE_TX && mRailsAndEdge))
        gAfeRailScale(samples, count, mHighRail, mLowRail, mEdgeTime, dt, &mSlew);
    if (mType == TYPE_RX || mType == TYPE_TX)
        gAfeRcFilter(samples, count, mCapacitance, mImpedance, dt, &mRc);
    return true;
}

}  // namespace ORV
