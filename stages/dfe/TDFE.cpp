/*
 * Runs the decision feedback equaliser as a stage: it checks the settings, hands them to a
 * TDFEEngine and passes each block through it. The stage owns a clock recovery, TCDR, whose loop
 * the engine refers to, so the two are created and released in a fixed order. Setup reads the
 * settings and copies what a block needs into mBlock; Process works from that copy, or reads the
 * settings itself if Setup did not get that far. A failure met while filling mBlock is stored and
 * thrown by Process.
 */
#include "stages/dfe/TDFE.h"

#include <algorithm>

#include "ami/model/TAMIModel.h"
#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/FiniteSamples.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "stages/cdr/TCDR.h"

namespace ORV {

ORV_REGISTER_STAGE(TDFE, "DFE");

namespace {

// BOPT's names: the odd ones turn the bit pattern on.
const char* const kBooleans[] = {"F", "T", "FALSE", "TRUE", "N", "Y", "NO", "YES"};

}  // namespace

// Rows are looked up by key number, as in kKeys[KEY_NTAP], so their order must match the enum's.
const TStageKey TDFE::kKeys[TDFE::KEY_COUNT] = {
    {"DFE_PARM_GAIN", "Adaptive filter tap weight correction gain", SETTING_NUMBER, 0.0, 1.0,
     "1 / (DFE_PARM_LEVEL^2 x (1 + (DFE_PARM_NTAP - 1) / min(DFE_PARM_NAVE, 8))): above it an "
     "update overshoots the error it corrects",
     nullptr, 0, nullptr,
     "0 (no adaptation) to 1 / (LEVEL^2 x (1 + (NTAP - 1) / min(NAVE, 8))) (NTAP 0 and NAVE 0 "
     "count as 1; 0.348 at 16 taps, LEVEL 1 and NAVE 100; 1 / (NTAP x LEVEL^2) at NAVE 1): "
     "averaging steadies the taps, but over the runs of ordinary data (a PRBS15 or PRBS31 from "
     "its all-ones seed) no more than 8 decisions' worth; within it the taps converge on PRBS7 "
     "to PRBS31 and random data at NAVE 1 to 100 and 1 to 40 taps, and from twice it they may "
     "diverge (test `DfeGainBound.TapsConvergeAtTheBoundAndNotFarBeyond`)"},
    {"DFE_PARM_NTAP", "Number of taps in adaptive filter", SETTING_INTEGER, 0.0,
     double(TDFEEngine::MAX_TAPS), nullptr, nullptr, 0, nullptr,
     "0 to 65536, and the NTAP + 1 bits of its impulse response within 1048576 samples (32767 "
     "taps at 32 samples per bit)"},
    {"DFE_PARM_LEVEL", "Decision scaler multiplicative constant for sign function",
     SETTING_NUMBER, 1e-6, 10.0, "V: the decision level of the slicer", nullptr, 0, nullptr,
     "1e-6 to 10 V (the slicer's decision level)"},
    {"DFE_PARM_NAVE", "The number of averages to take, before adapting.", SETTING_INTEGER, 0.0,
     double(1 << 20), "decisions averaged before an update of the taps; 0: no update", nullptr,
     0, nullptr, "0 (no adaptation) to 1048576 decisions averaged before an update"},
    {"DFE_PARM_BAND", "Band width in GHz at the summing node", SETTING_NUMBER, 0.0, 1000.0,
     "GHz; without effect", nullptr, 0, "0", "0 to 1000 GHz; without effect"},
    {"DFE_PARM_BOPT", "Use bit pattern output for next stage", SETTING_CHOICE, 0.0, 0.0, nullptr,
     kBooleans, 8, "F",
     "`F`, `T`, `FALSE`, `TRUE`, `N`, `Y`, `NO`, `YES` (the output: the equalised wave, or the "
     "decided bits)",
     "`F`"},
};
// A key the tree does not hold keeps its value.
const TStageKeyRule TDFE::kKeyRule{nullptr, "", true};

TDFE::~TDFE()
{
    // The engine refers to the recovery's loop: release it first.
    mEngine.reset();
    mCdr.reset();
}

bool TDFE::DefineKeys(TAMIParam& tree)
{
    DefineTableKeys(tree);
    // On a repeated call the old engine still refers to the old recovery's loop, so it has to go
    // before mCdr is replaced.
    mEngine.reset();
    mCdr.reset(new TCDR(tree, mOwner));
    mEngine.reset(new TDFEEngine(mCdr->Loop()));
    return true;
}

// The stage's own table comes first and the recovery's second, the same order in which
// SettingHolders lists the objects.
std::vector<TSubStage::TSettingsTable> TDFE::SettingsTables() const
{
    return {TSettingsTable{kKeys, KEY_COUNT}, TSettingsTable{TCDR::kKeys, TCDR::ENTRY_COUNT}};
}

std::vector<TSubStage*> TDFE::SettingHolders()
{
    // Before DefineKeys there is no recovery, and the stage is the only holder.
    if (!mCdr)
        return {this};
    return {this, mCdr.get()};
}

TDFE::TSettings TDFE::ReadSettings() const
{
    // The clock recovery compares the samples of two decisions with the one between them.
    RequireSamplesPerBit(MIN_SAMPLES_PER_BIT,
                         gFormat("its clock recovery takes a sample between two decisions as well "
                                 "as theirs, at least %g samples per bit",
                                 MIN_SAMPLES_PER_BIT));
    // In this order: the tap count is checked against its bound before the histories are made,
    // and the gain's bound takes the tap count, the level and the averaging.
    TSettings set;
    const int samplesPerUI = Context().samplesPerBit;
    // With NTAP 0 the impulse response still takes one bit, so that bit has to fit before a
    // largest tap count makes sense.
    RequireImpulseFits(1, "its impulse response");
    const int maxTaps = TDFEEngine::MaxTaps(samplesPerUI);
    // The reason is given only when the sample limit is the tighter one. At 64 samples per bit
    // 1048576 samples hold 16384 bits, so 16383 taps; at 8 they would hold 131072 bits and
    // MAX_TAPS decides.
    const std::string bound =
        maxTaps < TDFEEngine::MAX_TAPS
            ? gFormat("its impulse response of NTAP + 1 bits at %d samples per bit holds at most "
                      "%zu samples",
                      samplesPerUI, MAX_IMPULSE_TAPS)
            : std::string();
    set.ntap = int(CheckedSetting(KEY_NTAP, kKeys[KEY_NTAP], 0.0, double(maxTaps), bound));
    set.level = CheckedSetting(KEY_LEVEL, kKeys[KEY_LEVEL]);
    // A gain absent or no number is refused before the averaging its bound takes.
    NumberSetting(KEY_GAIN);
    set.nave = int(CheckedSetting(KEY_NAVE, kKeys[KEY_NAVE]));
    set.gain = CheckedSetting(KEY_GAIN, kKeys[KEY_GAIN], 0.0, MaxGain(set.ntap, set.nave, set.level),
                              kKeys[KEY_GAIN].reason);
    set.band = CheckedSetting(KEY_BAND, kKeys[KEY_BAND]);
    // The choice is an index into kBooleans: T is 1 and turns the bit pattern on, NO is 6 and
    // leaves it off.
    set.bitPattern = int(CheckedSetting(KEY_BOPT, kKeys[KEY_BOPT])) % 2 == 1;
    return set;
}

bool TDFE::Setup()
{
    if (!mEngine)
        return false;
    // Cleared first because ReadSettings may throw. Process then sees that nothing was read and
    // tries again.
    mHaveRead = false;
    mSettings = ReadSettings();
    const TStageContext& context = Context();
    if (context.modulation == TAMIModel::MOD_OTHER)
        TLogger::Instance().Log(LOG_WARNING,
                                "DFE: MDL_MOD_TYPE \"%s\" is none of MOD_TYPE_NRZ, "
                                "MOD_TYPE_DUO_BINARY, MOD_TYPE_PAM4: the DFE makes no decisions",
                                context.modulationText.c_str());
    mEngine->Setup(mSettings.ntap, mSettings.level, context.modulation, context.bitTime);
    const bool cdrOk = mCdr->SetupWith(context);
    ReadBlockSettings(true);
    // Arms the dropped-clock warning in Process again.
    mClocksDropped = 0;
    return cdrOk;
}

// The largest gain ReadSettings accepts for these values. With 5 taps and LEVEL 1, averaging 4
// decisions gives 1 / (1 + 4 / 4) = 0.5, and NAVE 1 gives 1 / 5 = 0.2. Above 8 decisions more
// averaging raises it no further. Level must not be 0, which its own range check ensures
// beforehand.
double TDFE::MaxGain(int ntap, int nave, double level)
{
    const double taps = ntap > 0 ? double(ntap) : 1.0;
    const double averaged = nave > 1 ? double(std::min(nave, 8)) : 1.0;
    return 1.0 / (level * level * (1.0 + (taps - 1.0) / averaged));
}

// A refusal is kept as text instead of leaving this method, and mHaveRead is set either way, so a
// failed read is not repeated for every block; only another Setup clears the way for a new one.
void TDFE::ReadBlockSettings(bool haveSettings)
{
    // What a block reads: the settings Setup read (read now when no Setup got that far), the
    // sample clock and the host's bits.
    mBlockFailed = false;
    try {
        if (!haveSettings)
            mSettings = ReadSettings();
        mBlock.level = mSettings.level;
        mBlock.nave = mSettings.nave;
        mBlock.sampleInterval = Context().sampleInterval;
        mBlock.samplesPerUI = Context().samplesPerBit;
        mBlock.hostSamplesPerBit = Context().hostSamplesPerBit;
        mBlock.bitPatternOut = mSettings.bitPattern;
    } catch (const std::string& text) {
        mBlockFailed = true;
        mBlockFailure = text;
    }
    mHaveRead = true;
}

// The settings and mBlock stay, so Process can go on after a Reset without another Setup.
bool TDFE::Reset()
{
    bool ok = true;
    if (mCdr)
        ok = mCdr->Reset();
    if (mEngine)
        mEngine->Reset();
    mImpulse.clear();
    return ok;
}

TDFEEngine::TSlice TDFE::Slice(double x) const
{
    return mEngine ? mEngine->Slice(x) : TDFEEngine::TSlice();
}

bool TDFE::Process(double* samples, int count, double* clockTimes)
{
    const bool check = TakeInputCheck();
    // A null block counts as empty, so nothing below reads through the pointer.
    if (!samples)
        count = 0;
    // The engine makes this check itself when it runs. Here it is made for the two cases that end
    // before the engine is reached, so a bad input sample is reported ahead of a settings failure.
    if (check && (!mEngine || mBlockFailed)) {
        // The block given is judged before the stage does anything.
        const long at = gFirstNonFinite(samples, std::size_t(count));
        if (at >= 0) {
            NoteInputNonFiniteAt(int(at));
            return true;
        }
    }
    if (!mEngine)
        return true;
    if (!mHaveRead) {
        // No Setup got this far: read the settings now.
        ReadBlockSettings(false);
        // The recovery is there whenever the engine is, as DefineKeys makes both. Its update
        // settings must be read before the callback below loads them.
        mCdr->ReadUpdateSettings();
    }
    if (mBlockFailed)
        throw mBlockFailure;
    // The gain and the recovery's update settings are not part of mBlock; the engine obtains them
    // through this callback.
    mEngine->Process(
        samples, count, clockTimes, mBlock,
        [this](TDFEEngine::TDecisionSettings& d) {
            d.gain = mSettings.gain;
            mCdr->LoadUpdateSettings();
        },
        check);
    // Leaves before the impulse response is renewed, so mImpulse keeps its content from before the
    // refused block.
    if (mEngine->InputNonFiniteAt() >= 0) {
        NoteInputNonFiniteAt(mEngine->InputNonFiniteAt());
        return true;
    }
    // The count from the previous block is compared, so the warning comes only when the number
    // leaves zero, not on each block that drops more.
    const int64_t dropped = mEngine->ClocksDropped();
    if (dropped > 0 && mClocksDropped == 0)
        TLogger::Instance().Log(
            LOG_WARNING,
            "DFE: the clock recovery decides more often than the host's blocks start bits (%s "
            "samples per bit, AMI_Init's bit_time over its sample_interval): the oldest clock "
            "times waiting for room in the host's clock arrays (the bits a block starts + 1 "
            "entries) are not reported; logged once per AMI_Init",
            gFormat("%g", mBlock.hostSamplesPerBit).c_str());
    mClocksDropped = dropped;
    // Renewed after the block so that mImpulse follows the taps as they adapt.
    mEngine->ImpulseResponse(mBlock.samplesPerUI, mImpulse);
    // The samples the engine did not write are those the block came with.
    NoteOutputFinite(mEngine->WroteFinite());
    return true;
}

}  // namespace ORV
