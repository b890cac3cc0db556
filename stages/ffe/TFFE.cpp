#include "stages/ffe/TFFE.h"

#include <algorithm>
#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "variants/stages/ffe/OlderFfeTaps.h"

namespace ORV {

ORV_REGISTER_STAGE(TFFE, "FFE");

namespace {
const char* const kTapReason = "a tap weight of a unit swing";
// OLDER_FFE_BLANK_TAPS_REFUSED: a tap given empty is refused.
const char* const kTapFallback = OLDER_FFE_BLANK_TAPS_REFUSED ? nullptr : "0";
const char* const kTapRange =
    "-1 to 1, the magnitudes of `FFE_PARM_PRE1`, `FFE_PARM_POS1`, `FFE_PARM_POS2` and "
    "`FFE_PARM_POS3` summing below 1; the taps' bits at the samples per bit within 1048576 "
    "samples, a ratio that is no whole number at least 4";
const char* const kTapAbsent =
    "0 (given empty: 0 with the warning \"Config setting ... not found, set to 0.0\")";
}  // namespace

// A tap given empty is 0 with a warning (Setup); the main tap is never read.
const TStageKey TFFE::kKeys[TFFE::KEY_COUNT] = {
    {"FFE_PARM_PRE1", "Tap weight for the pre-cursor", SETTING_NUMBER, -1.0, 1.0, kTapReason,
     nullptr, 0, kTapFallback, kTapRange, kTapAbsent},
    {"FFE_PARM_MAIN", "Tap weight for the signal cursor", SETTING_NUMBER, 0.0, 0.0, nullptr,
     nullptr, 0, "", "not used: the main tap is 1 minus the other taps' magnitudes; given, it must "
     "be a number, and one other than that tap is named in a warning", ""},
    {"FFE_PARM_POS1", "Tap weight for the post-cursor 1", SETTING_NUMBER, -1.0, 1.0, kTapReason,
     nullptr, 0, kTapFallback, kTapRange, kTapAbsent},
    {"FFE_PARM_POS2", "Tap weight for the post-cursor 2", SETTING_NUMBER, -1.0, 1.0, kTapReason,
     nullptr, 0, kTapFallback, kTapRange, kTapAbsent},
    {"FFE_PARM_POS3", "Tap weight for the post-cursor 3", SETTING_NUMBER, -1.0, 1.0, kTapReason,
     nullptr, 0, kTapFallback, kTapRange, kTapAbsent},
};
// An absent tap reads "0.0"; for OLDER_FFE_BLANK_TAPS_REFUSED it stays empty, which Setup
// refuses.
const TStageKeyRule TFFE::kKeyRule{LastItem, OLDER_FFE_BLANK_TAPS_REFUSED ? "" : "0.0"};

std::vector<double> gSpacedTaps(const std::vector<double>& taps, double samplesPerBit)
{
    std::vector<double> impulse;
    if (!(samplesPerBit >= 1.0))
        return impulse;
    impulse.assign(size_t(std::ceil(double(taps.size()) * samplesPerBit)), 0.0);
    for (size_t k = 0; k < taps.size(); ++k) {
        // k x samplesPerBit, on the sample it lies on within rounding.
        double at = double(k) * samplesPerBit;
        if (std::fabs(at - std::nearbyint(at)) <= 1e-9 * std::max(1.0, at))
            at = std::nearbyint(at);
        const size_t first = size_t(std::floor(at));
        const double share = at - double(first);
        impulse[first] += (1.0 - share) * taps[k];
        if (share > 0.0)
            impulse[first + 1] += share * taps[k];
    }
    return impulse;
}

void gRequireTapSpacing(const TSubStage& stage)
{
    const TStageContext& context = stage.Context();
    const double perBit = context.samplesPerBitRatio;
    // Below one sample per bit the model refuses the timing itself.
    if (perBit > 1.0 && perBit != std::floor(perBit) && perBit < MIN_SHARED_TAP_SAMPLES)
        throw stage.StageName() + ": " + context.ratioText +
            gFormat(": its taps one bit apart fall between samples, each shared between the two "
                    "around it, which keeps a tap's gain at half the bit rate within %.1f dB from "
                    "%g samples per bit on; it takes a whole number of samples per bit, or at "
                    "least %g",
                    -20.0 * std::log10(std::cos(M_PI / (2.0 * MIN_SHARED_TAP_SAMPLES))),
                    MIN_SHARED_TAP_SAMPLES, MIN_SHARED_TAP_SAMPLES);
}

TFFE::~TFFE() = default;

bool TFFE::DefineKeys(TAMIParam& tree)
{
    mTaps.assign(size_t(mTapCount), 0.0);
    DefineTableKeys(tree);
    // The main tap is never read: one not given stays empty (no warning about its value).
    std::string main;
    if (mTapCount > MAIN_TAP && !tree.FindSetting(kKeys[MAIN_TAP].name, main))
        SetValueAt(MAIN_TAP, std::string());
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
            // A tap given as no number ends the call; one given empty is 0 with a warning (or
            // ends the call too, OLDER_FFE_BLANK_TAPS_REFUSED).
            if (!OLDER_FFE_BLANK_TAPS_REFUSED && IsBlank(i))
                TLogger::Instance().Log(LOG_WARNING, MessageText(20), kKeys[i].name, "0.0");
            else
                w = CheckedSetting(i, kKeys[i]);
            mTaps[i] = w;
            sum += std::fabs(w);
        }
        if (mTapCount > MAIN_TAP) {
            // The main tap is 1 minus the others' magnitudes: it must stay above 0.
            if (!(sum < 1.0)) {
                std::string taps;
                for (int i = 0; i < mTapCount; ++i)
                    if (i != MAIN_TAP)
                        taps += (taps.empty() ? "" : ", ") + SettingText(i).substr(5);
                throw gFormat("FFE: %s: the taps' magnitudes sum to %g; the main tap, 1 minus that "
                              "sum, must stay above 0",
                              taps.c_str(), sum);
            }
            mTaps[MAIN_TAP] = 1.0 - sum;
            // The main cursor's setting is never read: a value given other than 1 minus the
            // others' magnitudes is named once (per change of the settings).
            if (!IsBlank(MAIN_TAP)) {
                const double given = NumberSetting(MAIN_TAP);
                if (std::fabs(given - mTaps[MAIN_TAP]) > 1e-9)
                    TLogger::Instance().Log(
                        LOG_WARNING,
                        "FFE: FFE_PARM_MAIN \"%s\" is not used: the main tap is 1 minus the "
                        "other taps' magnitudes, %g",
                        Value(MAIN_TAP).c_str(), mTaps[MAIN_TAP]);
            }
        }
        gRequireTapSpacing(*this);
        mSamplesPerBit = Context().samplesPerBitRatio;
        RequireImpulseFits(mTapCount, "its impulse response");
        mImpulse.clear();
        KeepSettings();
    }
    if (mImpulse.empty())
        mImpulse = gSpacedTaps(mTaps, mSamplesPerBit);
    return true;
}

bool TFFE::Reset()
{
    mImpulse.clear();
    return true;
}

}  // namespace ORV
