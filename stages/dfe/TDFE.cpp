#include "stages/dfe/TDFE.h"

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

// BOPT's names: the odd ones turn the bit pattern on.
const char* const kBooleans[] = {"F", "T", "FALSE", "TRUE", "N", "Y", "NO", "YES"};
// The slicer's level: up to 10 V; down to 1 uV, far below any signal.
const double kMinLevel = 1e-6;
const double kMaxLevel = 10.0;
// Decisions between two weight updates, far beyond any real averaging.
const int kMaxAverages = 1 << 20;
// The summing node's band width, GHz.
const double kMaxBandGHz = 1000.0;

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
    const double level = LevelSetting();
    GainSetting(ntap, level);
    AveragesSetting();
    OptionalNumber(KEY_BAND, 0.0, 0.0, kMaxBandGHz, "GHz; without effect");
    BitPatternSetting();
    if (ModulationType() == TAMIModel::MOD_OTHER)
        TLogger::Instance().Log(LOG_WARNING,
                                "DFE: MDL_MOD_TYPE \"%s\" is none of MOD_TYPE_NRZ, "
                                "MOD_TYPE_DUO_BINARY, MOD_TYPE_PAM4: the DFE makes no decisions",
                                Owner()->Value(TAMIModel::ENTRY_MOD_TYPE).c_str());
    mEngine->Setup(ntap, level, ModulationType(), BitTime());
    const bool cdrOk = mCdr->Setup();
    ReadBlockSettings();
    mClocksDropped = 0;
    return cdrOk;
}

double TDFE::LevelSetting() const
{
    return NumberSetting(KEY_LEVEL, kMinLevel, kMaxLevel, "V: the decision level of the slicer");
}

double TDFE::GainSetting(int ntap, double level) const
{
    // An update moves the taps along the decisions by GAIN x NTAP x LEVEL^2 of the error: above
    // 1 it overshoots the error it corrects, from 2 on it diverges.
    const double taps = ntap > 0 ? double(ntap) : 1.0;
    return NumberSetting(KEY_GAIN, 0.0, 1.0 / (taps * level * level),
                         "1 / (DFE_PARM_NTAP x DFE_PARM_LEVEL^2): above it an update overshoots "
                         "the error it corrects");
}

int TDFE::AveragesSetting() const
{
    return IntegerSetting(KEY_NAVE, 0, kMaxAverages,
                          "decisions averaged before an update of the taps; 0: no update");
}

bool TDFE::BitPatternSetting() const
{
    return ChoiceSetting(KEY_BOPT, kBooleans, 8, 0) % 2 == 1;
}

void TDFE::ReadBlockSettings()
{
    // In the order a block reads them: LEVEL, NAVE, the sample clock and the output choice at
    // its start, GAIN at its first decision.
    mBlockFailed = mGainFailed = false;
    try {
        mBlock.level = LevelSetting();
        mBlock.nave = AveragesSetting();
        mBlock.sampleInterval = SampleInterval();
        mBlock.samplesPerUI = SamplesPerUI();
        mBlock.hostSamplesPerBit = mOwner ? mOwner->HostSamplesPerBit() : 0.0;
        mBlock.bitPatternOut = BitPatternSetting();
    } catch (const std::string& text) {
        mBlockFailed = true;
        mBlockFailure = text;
    }
    try {
        mGain = GainSetting(int(mEngine->Weights().size()), LevelSetting());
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
    const bool check = TakeInputCheck();
    if (!samples)
        count = 0;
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
        ReadBlockSettings();
        mCdr->ReadUpdateSettings();
    }
    if (mBlockFailed)
        throw mBlockFailure;
    mEngine->Process(
        samples, count, clockTimes, mBlock,
        [this](TDFEEngine::TDecisionSettings& d) {
            if (mGainFailed)
                throw mGainFailure;
            d.gain = mGain;
            mCdr->LoadUpdateSettings();
        },
        check);
    if (mEngine->InputNonFiniteAt() >= 0) {
        NoteInputNonFiniteAt(mEngine->InputNonFiniteAt());
        return true;
    }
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
    mEngine->ImpulseResponse(mBlock.samplesPerUI, mImpulse);
    // The samples the engine did not write are those the block came with.
    NoteOutputFinite(mEngine->WroteFinite());
    return true;
}

}  // namespace ORV
