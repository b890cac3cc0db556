#include "stages/afe/TAFE.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TAFE, "AFE");

namespace {
const char* const kTypes[] = {"AFE_TYPE_PX", "AFE_TYPE_TX", "AFE_TYPE_RX"};
const char* const kDistributions[] = {"UNIFORM", "GAUSSIAN"};

// Ranges of the number settings, entries KEY_VOLTH..KEY_TX_RJ: what a SerDes front end has.
struct TAfeRange {
    double lo, hi;
    // Made once: Setup runs before every block.
    std::string reason;
};
const TAfeRange kRanges[] = {
    {-10.0, 10.0, "volts: a driver's rails lie within 10 V"},
    {-10.0, 10.0, "volts: a driver's rails lie within 10 V"},
    {0.0, 1e4, "ohms: a source or termination resistance"},
    {0.0, 1e-6, "seconds: 0 leaves the slew unlimited"},
    {0.0, 1e-9, "farads: a pad's compensation capacitance"},
    {-1.0, 1.0, "read and checked, without effect on the wave"},
    {0.0, 1.0, "read and checked, without effect on the wave"},
};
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
const TStageKeyRule TAFE::kKeyRule{LastItem};

TAFE::~TAFE() = default;

bool TAFE::Setup()
{
    mRailsAndEdge = !IsBlank(KEY_VOLTH) && !IsBlank(KEY_VOLTL) && !IsBlank(KEY_EDGET);
    double* const settings[] = {&mHighRail,    &mLowRail,   &mImpedance,   &mEdgeTime,
                                &mCapacitance, &mDutyCycle, &mRandomJitter};
    // An empty value is 0; one that is no number, or lies outside its range, ends the call.
    for (int i = KEY_VOLTH; i <= KEY_TX_RJ; ++i) {
        const TAfeRange& range = kRanges[i - KEY_VOLTH];
        *settings[i - KEY_VOLTH] = OptionalNumber(i, 0.0, range.lo, range.hi, range.reason);
    }
    mType = ChoiceSetting(KEY_MTYPE, kTypes, 3, TYPE_PX);
    mJitterDistribution = ChoiceSetting(KEY_TX_RD, kDistributions, 2, 0);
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
