#include "stages/afe/TAFE.h"

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "variants/OlderBuild.h"

namespace ORV {

ORV_REGISTER_STAGE(TAFE);

namespace {
const char* const kKeys[TAFE::KEY_COUNT] = {"AMI_AFE_MTYPE", "AMI_AFE_VOLTH", "AMI_AFE_VOLTL",
                                            "AMI_AFE_IMPED", "AMI_AFE_EDGET", "AMI_AFE_CCOMP",
                                            "AMI_AFE_TXDCD", "AMI_AFE_TX_RJ", "AMI_AFE_TX_RD"};
const char* const kDescriptions[TAFE::KEY_COUNT] = {
    "AFE Module type", "High rail voltage", "Low  rail voltage",
    "Rs/Rt impedance", "Rise/Fall time",    "Cc value",
    "Tx duty cycle distortion", "Tx random jitter", "Tx RJ distribution"};
const char* const kTypes[] = {"AFE_TYPE_PX", "AFE_TYPE_TX", "AFE_TYPE_RX"};
const char* const kDistributions[] = {"UNIFORM", "GAUSSIAN"};

std::string LastItemUpper(const std::string& text)
{
    std::string item = gLastField(text, ",", true);
    strToUpper(item);
    return item;
}
}  // namespace

TAFE::TAFE() : TSubStage("AFE", KEY_COUNT, nullptr) {}

TAFE::TAFE(TAMIParam& tree, TAMIModel* owner) : TSubStage("AFE", KEY_COUNT, owner)
{
    DefineKeys(tree);
}

TAFE::~TAFE() = default;

TSubStage* TAFE::Clone(TAMIParam& tree, TAMIModel* owner)
{
    return new TAFE(tree, owner);
}

bool TAFE::DefineKeys(TAMIParam& tree)
{
    DefineKeysFrom(tree, kKeys, kDescriptions, KEY_COUNT, LastItemUpper);
    return true;
}

bool TAFE::Setup()
{
    mRailsAndEdge = !Value(KEY_VOLTH).empty() && !Value(KEY_VOLTL).empty() &&
                    !Value(KEY_EDGET).empty();
    double* const settings[] = {&mHighRail,    &mLowRail,   &mImpedance,   &mEdgeTime,
                                &mCapacitance, &mDutyCycle, &mRandomJitter};
    for (int i = KEY_VOLTH; i <= KEY_TX_RJ; ++i) {
        double& setting = *settings[i - KEY_VOLTH];
        setting = 0.0;
        if (Value(i).empty())
            continue;
        // The older build lets a value that is no number end the call.
        if constexpr (OLDER_BUILD) {
            setting = strToDouble(Value(i));
            continue;
        }
        try {
            setting = strToDouble(Value(i));
        } catch (const std::string&) {
            TLogger::Instance().Log(LOG_WARNING, MessageText(20), kKeys[i], "0.0");
        }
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
