#include "stages/ffe/TFFE.h"

#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "variants/OlderBuild.h"

namespace ORV {

ORV_REGISTER_STAGE(TFFE, "FFE");

const TStageKey TFFE::kKeys[TFFE::KEY_COUNT] = {
    {"FFE_PARM_PRE1", "Tap weight for the pre-cursor"},
    {"FFE_PARM_MAIN", "Tap weight for the signal cursor"},
    {"FFE_PARM_POS1", "Tap weight for the post-cursor 1"},
    {"FFE_PARM_POS2", "Tap weight for the post-cursor 2"},
    {"FFE_PARM_POS3", "Tap weight for the post-cursor 3"},
};
// An absent tap reads "0.0"; in the older build it stays empty, which Setup refuses.
const TStageKeyRule TFFE::kKeyRule{LastItem, OLDER_BUILD ? "" : "0.0"};

std::vector<double> gSpacedTaps(const std::vector<double>& taps, int samplesPerUI)
{
    std::vector<double> impulse;
    if (samplesPerUI < 1)
        return impulse;
    impulse.assign(taps.size() * size_t(samplesPerUI), 0.0);
    for (size_t k = 0; k < taps.size(); ++k)
        impulse[k * size_t(samplesPerUI)] = taps[k];
    return impulse;
}

TFFE::~TFFE() = default;

bool TFFE::DefineKeys(TAMIParam& tree)
{
    mTaps.assign(size_t(mTapCount), 0.0);
    DefineTableKeys(tree);
    return true;
}

bool TFFE::Setup()
{
    // Setup runs before every block of a stateless chain: the texts are read when they change.
    if (!SameSettings()) {
        double sum = 0.0;
        for (int i = 0; i < mTapCount; ++i) {
            if (i == MAIN_TAP)
                continue;
            double w = 0.0;
            // A tap given as no number ends the call; one given empty is 0 with a warning (the
            // older build ends the call there too).
            if (!OLDER_BUILD && Value(i).find_first_not_of(TRIM_SET) == std::string::npos)
                TLogger::Instance().Log(LOG_WARNING, MessageText(20), kKeys[i].name, "0.0");
            else
                w = NumberSetting(i);
            mTaps[i] = w;
            sum += std::fabs(w);
        }
        // The main cursor is never read from its setting, which still has to be a number.
        if (mTapCount > MAIN_TAP && Value(MAIN_TAP).find_first_not_of(TRIM_SET) != std::string::npos)
            NumberSetting(MAIN_TAP);
        if (mTapCount > MAIN_TAP)
            mTaps[MAIN_TAP] = 1.0 - sum;
        mSamplesPerUI = SamplesPerUI();
        RequireImpulseFits(mTapCount, "its impulse response");
        mImpulse.clear();
        KeepSettings();
    }
    if (mImpulse.empty())
        mImpulse = gSpacedTaps(mTaps, mSamplesPerUI);
    return true;
}

bool TFFE::Reset()
{
    mImpulse.clear();
    return true;
}

}  // namespace ORV
