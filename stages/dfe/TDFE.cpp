#include "stages/dfe/TDFE.h"

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "stages/cdr/TCDR.h"

namespace ORV {

ORV_REGISTER_STAGE(TDFE, "DFE");

const TStageKey TDFE::kKeys[TDFE::KEY_COUNT] = {
    {"DFE_PARM_GAIN", "Adaptive filter tap weight correction gain"},
    {"DFE_PARM_NTAP", "Number of taps in adaptive filter"},
    {"DFE_PARM_LEVEL", "Decision scaler multiplicative constant for sign function"},
    {"DFE_PARM_NAVE", "The number of averages to take, before adapting."},
    {"DFE_PARM_BAND", "Band width in GHz at the summing node"},
    {"DFE_PARM_BOPT", "Use bit pattern output for next stage"},
};
// A key the tree does not hold keeps its value.
const TStageKeyRule TDFE::kKeyRule{nullptr, "", true};

namespace {

bool isYes(const std::string& text)
{
    if (text.empty())
        return false;
    const char c = text[0];
    return c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

}  // namespace

TDFE::~TDFE()
{
    // The engine refers to the recovery's loop: release it first.
    mEngine.reset();
    mCdr.reset();
}

bool TDFE::DefineKeys(TAMIParam& tree)
{
    DefineTableKeys(tree);
    mEngine.reset();
    mCdr.reset(new TCDR(tree, mOwner));
    mEngine.reset(new TDFEEngine(mCdr->Loop()));
    return true;
}

bool TDFE::Setup()
{
    if (!mEngine)
        return false;
    mHaveRead = false;
    // The tap count is checked against its bound before the histories are made.
    const int samplesPerUI = SamplesPerUI();
    RequireImpulseFits(1, "its impulse response");
    const int maxTaps = TDFEEngine::MaxTaps(samplesPerUI);
    const std::string bound =
        maxTaps < TDFEEngine::MAX_TAPS
            ? gFormat("its impulse response of NTAP + 1 bits at %d samples per bit holds at most "
                      "%zu samples",
                      samplesPerUI, MAX_IMPULSE_TAPS)
            : std::string();
    const int ntap = IntegerSetting(KEY_NTAP, 0, maxTaps, bound);
    const double level = NumberSetting(KEY_LEVEL);
    // A setting given as no number is refused here; an absent one fails where a block reads it.
    if (!Value(KEY_GAIN).empty())
        NumberSetting(KEY_GAIN);
    if (!Value(KEY_NAVE).empty())
        IntegerSetting(KEY_NAVE, 0);
    if (!Value(KEY_BAND).empty())
        NumberSetting(KEY_BAND);
    mEngine->Setup(ntap, level, ModulationType(), BitTime());
    const bool cdrOk = mCdr->Setup();
    ReadBlockSettings();
    return cdrOk;
}

void TDFE::ReadBlockSettings()
{
    // In the order a block reads them: LEVEL, NAVE, the sample clock and the output choice at
    // its start, GAIN at its first decision.
    mBlockFailed = mGainFailed = false;
    try {
        mBlock.level = NumberSetting(KEY_LEVEL);
        mBlock.nave = IntegerSetting(KEY_NAVE, 0);
        mBlock.sampleInterval = SampleInterval();
        mBlock.samplesPerUI = SamplesPerUI();
        mBlock.bitPatternOut = isYes(Value(KEY_BOPT));
    } catch (const std::string& text) {
        mBlockFailed = true;
        mBlockFailure = text;
    }
    try {
        mGain = NumberSetting(KEY_GAIN);
    } catch (const std::string& text) {
        mGainFailed = true;
        mGainFailure = text;
    }
    mHaveRead = true;
}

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
    if (!mEngine)
        return true;
    if (!samples)
        count = 0;
    if (!mHaveRead) {
        // No Setup got this far: read the settings now.
        ReadBlockSettings();
        mCdr->ReadUpdateSettings();
    }
    if (mBlockFailed)
        throw mBlockFailure;
    mEngine->Process(samples, count, clockTimes, mBlock, [this](TDFEEngine::TDecisionSettings& d) {
        if (mGainFailed)
            throw mGainFailure;
        d.gain = mGain;
        mCdr->LoadUpdateSettings();
    });
    mEngine->ImpulseResponse(mBlock.samplesPerUI, mImpulse);
    return true;
}

}  // namespace ORV
