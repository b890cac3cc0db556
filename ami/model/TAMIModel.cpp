/*
 * Runs a chain of signal stages, named in the settings, over the host's impulse response and
 * waveform blocks, in place. DefineKeys builds the chain during construction; Init checks the
 * timing, sets the stages up and equalises each matrix column; GetWave then passes blocks through
 * the same chain. Whether a stage keeps state decides the path: such a chain is set up in Init and
 * carries on from block to block, while a chain without state is set up before every block. The
 * first failure is kept as the reason reported for a failed Init, and a block with a non-finite
 * sample is handed back as zeros.
 */
#include "ami/model/TAMIModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "ami/preset/TPresetTable.h"
#include "ami/records/TCallRecord.h"
#include "ami/stage/TSubStage.h"
#include "foundation/FiniteSamples.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/model/OlderCallRecords.h"
#include "variants/model/OlderClockTimes.h"
#include "variants/model/OlderModelLog.h"

namespace ORV {

namespace {

const char* const LIBRARY_TEXT = "Orvane Built-in AMI library";
// The position of a name is stored as mModulation and reaches the stages through their context, so
// a changed order changes what they are told.
const char* const MODULATIONS[] = {"MOD_TYPE_NRZ", "MOD_TYPE_DUO_BINARY", "MOD_TYPE_PAM4"};

struct TEntryDef {
    const char* key;
    const char* description;
};

// Indexed by the model's ENTRY_ constants: DefineKeys looks up row i and stores its value as entry
// i, so the rows must stay in the order of those constants.
const TEntryDef ENTRIES[TAMIModel::ENTRY_COUNT] = {
    {"MDL_SAMP_INT", "Sampling interval"},
    {"MDL_BIT_TIME", "Bit time"},
    {"MDL_MOD_TYPE", "Modulation type"},
    {"MDL_SUB_MODS", "Sub stage modules"},
    {"MDL_INP_SAVE", "save input data (for debugging purpose)"},
};

// InitChain passes its running result as ok, so once a step has failed the later steps are logged
// as failed too.
void LogStatus(const char* step, bool ok)
{
    if constexpr (!OLDER_QUIET_MODEL)
        TLogger::Instance().Log(LOG_INFO, MessageText(3), step, ok ? "OK" : "Failed");
}

// k counts from 0: the last sample of a block of 100 reads "at sample 99 of 100".
std::string NonFiniteAt(const double* samples, int k, int count)
{
    return gFormat("%s at sample %d of %d", toText(samples[k]).c_str(), k, count);
}

}  // namespace

// An empty text means that no bad sample was found, which includes a null block and a count of
// zero or less. Only the first bad sample is described.
std::string gNonFiniteSample(const double* samples, int count)
{
    const long k = samples && count > 0 ? gFirstNonFinite(samples, std::size_t(count)) : -1;
    return k < 0 ? std::string() : NonFiniteAt(samples, int(k), count);
}

// The caller owns the returned model. The unique_ptr frees it if setting the library text raises.
TAMIModel* TAMIModel::BuildModel(TAMIParam& tree, const std::string& modelName,
                                 double sampleInterval, double bitTime)
{
    std::unique_ptr<TAMIModel> model(new TAMIModel(tree, modelName, sampleInterval, bitTime));
    model->SetLibraryText(LIBRARY_TEXT);
    return model.release();
}

TAMIModel::TAMIModel(TAMIParam& tree, const std::string& modelName, double sampleInterval,
                     double bitTime)
    : TLnkStage(ENTRY_COUNT, 0, nullptr), TAMIInterface(modelName),
      mInitSampleInterval(sampleInterval), mInitBitTime(bitTime)
{
    // The host's timing goes in first, as the default that DefineKeys then overwrites with
    // whatever the parameter tree sets.
    SetValueAt(ENTRY_SAMP_INT, toText(sampleInterval));
    SetValueAt(ENTRY_BIT_TIME, toText(bitTime));
    try {
        DefineKeys(tree);
    } catch (...) {
        // The destructor does not run for an object whose constructor raises, so the stages cloned
        // so far are deleted here before the exception goes on.
        for (TSubStage* stage : mChain)
            delete stage;
        mChain.clear();
        throw;
    }
}

TAMIModel::~TAMIModel()
{
    // An exception that leaves a destructor ends the program, so whatever a reset raises is
    // dropped. A TException travels as a pointer, and the one who catches it must delete it.
    try {
        if (mKeepsState)
            ResetAll();
    } catch (TException* e) {
        delete e;
    } catch (...) {
    }
    for (TSubStage* stage : mChain) {
        try {
            delete stage;
        } catch (TException* e) {
            delete e;
        } catch (...) {
        }
    }
    mChain.clear();
}

// The order matters: entries first, then the modulation, then the chain, because each cloned stage
// receives a context made from the timing and modulation entries.
bool TAMIModel::DefineKeys(TAMIParam& tree)
{
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        DefineEntry(i, ENTRIES[i].key, ENTRIES[i].description, Value(i));
        std::string value;
        if (tree.FindSetting(ENTRIES[i].key, value)) {
            SetValueAt(i, value);
            // Remembers whether the setting or AMI_Init supplied the value; TimingName uses this
            // to name the right source in messages.
            if (i == ENTRY_SAMP_INT || i == ENTRY_BIT_TIME)
                mTimingFromTree[i == ENTRY_SAMP_INT ? 0 : 1] = true;
        }
    }
    mKeepsState = false;
    // Before the chain: each stage takes the context at once.
    const int index = FindName(Value(ENTRY_MOD_TYPE), MODULATIONS, 3);
    mModulation = index < 0 ? MOD_OTHER : index;

    std::vector<std::string> names;
    // Commas and spaces both separate names. Separators in a row can leave empty names, which are
    // neither counted nor looked up.
    gSplitString(gReplaceAll(Value(ENTRY_SUB_MODS), ",", " "), names, " ", true);
    std::size_t named = 0;
    for (const std::string& name : names)
        named += name.empty() ? 0 : 1;
    // Checked before anything is cloned, and against the names as written, so names that no stage
    // answers to count towards the limit as well.
    if (named > MAX_CHAIN_STAGES)
        throw "MDL_SUB_MODS names " + std::to_string(named) + " stages; a chain holds at most " +
            std::to_string(MAX_CHAIN_STAGES);
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        TSubStage* prototype = TStageRegistry::FindPrototype(name);
        if (!prototype) {
            // An unknown name does not fail the model: the chain is built from the remaining names
            // in their order.
            if constexpr (!OLDER_QUIET_MODEL)
                TLogger::Instance().Log(LOG_WARNING, "MDL_SUB_MODS: no stage is named %s; it is skipped.",
                                        name.c_str());
            continue;
        }
        TSubStage* stage = prototype->Clone(tree, this);
        if (!stage)
            continue;
        // Joins the chain before it gets its context, so that a stage whose SetContext raises is
        // already among those the constructor's handler deletes.
        mChain.push_back(stage);
        stage->SetContext(StageContext());
        // One such stage is enough to switch Init, GetWave and the destructor to their handling of
        // a chain with state.
        if (prototype->KeepsState())
            mKeepsState = true;
    }

    // A folder (a file-name prefix as written for OLDER_SINGLE_CALL_RECORDS).
    std::string folder = Value(ENTRY_INP_SAVE);
    if (!OLDER_SINGLE_CALL_RECORDS && !folder.empty()) {
        // RecordName appends the file name directly, so the folder must end in a slash: "C:\rec"
        // becomes "C:/rec/".
        folder = gReplaceAll(folder, "\\", "/");
        if (folder.back() != '/')
            folder += '/';
        SetValueAt(ENTRY_INP_SAVE, folder);
    }

    if constexpr (!OLDER_QUIET_MODEL)
        TLogger::Instance().Log(LOG_INFO, MessageText(8), ModelName().c_str());
    return true;
}

// Keeps the first failure, since later ones may only follow from it. InitChain clears the text at
// its start.
void TAMIModel::NoteFailure(const std::string& what)
{
    if (mFailure.empty())
        mFailure = what;
}

// Tests mFailure itself rather than calling NoteFailure, so the text is not built when a reason is
// already held.
void TAMIModel::NoteStageFailure(const TSubStage& stage, const char* step)
{
    if (mFailure.empty())
        mFailure = "the " + stage.StageName() + " stage failed " + step;
}

// The exports store this text after an Init that returned 0 and quote it when they refuse the
// GetWave calls that follow.
std::string TAMIModel::FailedInitReason() const
{
    return mFailure.empty() ? TAMIInterface::FailedInitReason() : mFailure;
}

// Returns a cached context and rebuilds it in place only when one of its inputs has changed. The
// reference therefore stays the same object while its content and version may change with a later
// call.
const TStageContext& TAMIModel::StageContext() const
{
    const std::string& sampleInterval = Value(ENTRY_SAMP_INT);
    const std::string& bitTime = Value(ENTRY_BIT_TIME);
    const std::string& modulation = Value(ENTRY_MOD_TYPE);
    const double host = HostSamplesPerBit();
    // Literals: the comparison below runs before every block of a chain without state.
    const char* sampleIntervalSource = TimingName(ENTRY_SAMP_INT);
    const char* bitTimeSource = TimingName(ENTRY_BIT_TIME);
    TStageContext& c = mContext;
    // Version 0 marks a context that was never filled. NaN does not equal itself, so two NaN host
    // ratios are matched explicitly; otherwise every call would rebuild the context and give it a
    // new version.
    if (c.version != 0 && c.sampleIntervalText == sampleInterval && c.bitTimeText == bitTime &&
        c.modulationText == modulation && c.modulation == mModulation &&
        c.sampleIntervalSource == sampleIntervalSource && c.bitTimeSource == bitTimeSource &&
        (c.hostSamplesPerBit == host || (std::isnan(c.hostSamplesPerBit) && std::isnan(host))))
        return c;
    // A text that does not read as a number becomes NaN, which carries into the ratios instead of
    // passing for a time of zero.
    auto seconds = [](const std::string& text) {
        double value = 0.0;
        return gReadSettingNumber(text, value) ? value : std::nan("");
    };
    c.sampleIntervalText = sampleInterval;
    c.bitTimeText = bitTime;
    c.modulationText = modulation;
    c.sampleInterval = seconds(sampleInterval);
    c.bitTime = seconds(bitTime);
    c.samplesPerBitRatio = gSnapRatio(c.bitTime / c.sampleInterval);
    c.samplesPerBit = gRatioToCount(c.bitTime / c.sampleInterval);
    c.sampleIntervalSource = sampleIntervalSource;
    c.bitTimeSource = bitTimeSource;
    const double perBit = c.samplesPerBitRatio;
    // Settings of 3.2e-11 s per bit and 1e-12 s per sample read "32 samples per bit (MDL_BIT_TIME
    // 3.2e-11 s over MDL_SAMP_INT 1e-12 s)".
    c.ratioText = gFormat("%g sample%s per bit (%s %s s over %s %s s)", perBit,
                          perBit == 1.0 ? "" : "s", bitTimeSource, bitTime.c_str(),
                          sampleIntervalSource, sampleInterval.c_str());
    c.hostSamplesPerBit = host;
    c.modulation = mModulation;
    // One counter serves all models of the process, so no two contexts share a version, and atomic
    // because different instances may be running on different threads.
    static std::atomic<unsigned long long> made{0};
    c.version = ++made;
    return c;
}

// A failed stage does not stop the loop: the rest are still set up, and the result tells that at
// least one failed.
bool TAMIModel::SetupAll()
{
    const TStageContext& context = StageContext();
    bool ok = true;
    for (TSubStage* stage : mChain)
        if (!stage->SetupWith(context)) {
            ok = false;
            NoteStageFailure(*stage, "its set-up");
        }
    return ok;
}

// The history is cleared even for a stage whose reset failed, and the loop goes on to the
// remaining stages.
bool TAMIModel::ResetAll()
{
    bool ok = true;
    for (TSubStage* stage : mChain) {
        if (!stage->Reset()) {
            ok = false;
            NoteStageFailure(*stage, "its reset");
        }
        stage->ClearHistory();
    }
    return ok;
}

// Runs the block through the chain in place, each stage reading what the one before it wrote. A
// stage that reports failure but leaves finite samples does not stop the chain; a non-finite
// sample does, so no later stage takes it into its state.
bool TAMIModel::ProcessAll(double* samples, int count, double* clockTimes)
{
    // The host learns that no clock times follow unless a stage (clock recovery) writes them.
    if (!OLDER_MODEL_CLOCK_TIMES && clockTimes && samples && count > 0)
        clockTimes[0] = -1.0;
    // The block given is checked by the first stage's own pass where it can, else here.
    const bool folded = samples && count > 0 && !mChain.empty() && mChain[0]->ChecksItsInput();
    // When the first stage does the checking, the block is taken as good for now and the verdict
    // is read after that stage has run; this saves a separate pass over the samples.
    const bool given = folded || FiniteBlock(samples, count, nullptr);
    bool ok = given;
    for (TSubStage* stage : mChain) {
        if (!given)
            break;
        // Drops the finding of an earlier block, so that StageGaveFinite cannot rely on it for
        // this one.
        stage->ForgetOutputCheck();
        const bool first = stage == mChain[0];
        if (first && folded)
            stage->CheckInputNext();
        const bool processed = stage->Process(samples, count, clockTimes);
        if (first && folded && stage->InputNonFiniteAt() >= 0) {
            // The stage left its state: the block is named and zeroed as the model's check does.
            RefuseBlock(samples, count, nullptr,
                        NonFiniteAt(samples, stage->InputNonFiniteAt(), count));
            ok = false;
            break;
        }
        if (!processed) {
            ok = false;
            NoteStageFailure(*stage, "on its samples");
        }
        if (!StageGaveFinite(samples, count, *stage)) {
            ok = false;
            break;
        }
    }
    // Placed after the loop, so the clock times are written even when the chain stopped early.
    if constexpr (OLDER_MODEL_CLOCK_TIMES)
        gOlderClockTimes(clockTimes, samples ? count : 0, mInitSampleInterval, mInitBitTime,
                         mClock);
    return ok;
}

// A null stage means that the samples came from the host; otherwise the message names the stage
// that produced them.
bool TAMIModel::FiniteBlock(double* samples, int count, const TSubStage* stage)
{
    const std::string nonFinite = gNonFiniteSample(samples, count);
    if (nonFinite.empty())
        return true;
    RefuseBlock(samples, count, stage, nonFinite);
    return false;
}

// Callers come here only after finding a bad sample, so samples is not null and count is positive.
// The text describing that sample is made before the call, since the block is overwritten here.
void TAMIModel::RefuseBlock(double* samples, int count, const TSubStage* stage,
                            const std::string& nonFinite)
{
    // No sample that is not a finite number leaves the model: the block becomes zeros.
    const std::string why = (stage ? "the " + stage->StageName() + " stage gave "
                                   : std::string("the block given holds ")) +
                            nonFinite + "; the block is handed back as zeros";
    TLogger::Instance().Log(LOG_ERROR, "%s", why.c_str());
    NoteFailure(why);
    std::fill(samples, samples + count, 0.0);
}

// The scan is skipped when the stage already knows that its output is finite.
bool TAMIModel::StageGaveFinite(double* samples, int count, const TSubStage& stage)
{
    return stage.OutputKnownFinite() || FiniteBlock(samples, count, &stage);
}

std::string TAMIModel::RecordName(const std::string& suffix) const
{
    // Here the folder entry was left as written and acts as a prefix. Otherwise folder "rec/",
    // model "rx" and suffix "_Init_Inp.txt" give "rec/rx_Init_Inp.txt".
    if constexpr (OLDER_SINGLE_CALL_RECORDS)
        return SaveFolder() + suffix;
    return SaveFolder() + gSafeNameComponent(ModelName()) + suffix;
}

// Leaves the stages that keep state alone; ResetAll is the counterpart that covers the whole
// chain.
bool TAMIModel::RestartStateless()
{
    bool ok = true;
    for (TSubStage* stage : mChain) {
        if (stage->KeepsState())
            continue;
        if (!stage->Reset()) {
            ok = false;
            NoteStageFailure(*stage, "its reset");
        }
        stage->ClearHistory();
    }
    return ok;
}

// Equalises one impulse response column with the stages that keep no state, then resets them and
// sets them up again. InitChain must have set the chain up before the first column.
bool TAMIModel::EqualiseStateless(double* column, int rows)
{
    bool finite = FiniteBlock(column, rows, nullptr);
    bool ok = finite;
    for (TSubStage* stage : mChain) {
        // After a non-finite sample the remaining stages are passed over, but the loop ends
        // normally so that the restart below still takes place.
        if (!finite || stage->KeepsState())
            continue;
        stage->ForgetOutputCheck();
        if (!stage->Process(column, rows, nullptr)) {
            ok = false;
            NoteStageFailure(*stage, "on its samples");
        }
        finite = StageGaveFinite(column, rows, *stage);
        ok = ok && finite;
    }
    // Ready for the next column or the first block, from a restarted state.
    ok = RestartStateless() && ok;
    const TStageContext& context = StageContext();
    for (TSubStage* stage : mChain)
        if (!stage->KeepsState() && !stage->SetupWith(context)) {
            ok = false;
            NoteStageFailure(*stage, "its set-up");
        }
    return ok;
}

namespace {

bool PositiveSeconds(const std::string& text, double& seconds)
{
    return gReadSettingNumber(text, seconds) && std::isfinite(seconds) && seconds > 0.0;
}

}  // namespace

// Returns string literals, so StageContext can keep the pointer without owning the text.
const char* TAMIModel::TimingName(int entry) const
{
    const bool samples = entry == ENTRY_SAMP_INT;
    if (mTimingFromTree[samples ? 0 : 1])
        return samples ? "MDL_SAMP_INT" : "MDL_BIT_TIME";
    return samples ? "AMI_Init's sample_interval" : "AMI_Init's bit_time";
}

// An empty text means that the timing can be used. Both values are proved positive first, so the
// division further down cannot be by zero.
std::string TAMIModel::TimingRefusal() const
{
    double seconds[2] = {0.0, 0.0};
    for (int entry : {int(ENTRY_SAMP_INT), int(ENTRY_BIT_TIME)})
        if (!PositiveSeconds(Value(entry), seconds[entry == ENTRY_SAMP_INT ? 0 : 1]))
            return std::string(entry == ENTRY_SAMP_INT ? "Sample interval " : "Bit time ") +
                   gQuoteText(Value(entry)) + " (" + TimingName(entry) +
                   ") is not a positive number of seconds.";
    const double dt = seconds[0], bitTime = seconds[1];
    if (!(bitTime >= MIN_BIT_TIME && bitTime <= MAX_BIT_TIME))
        return gFormat("Bit time %s s (%s) is outside %g to %g s (10 Tb/s to 1 Mb/s), the bit "
                       "times the model runs.",
                       Value(ENTRY_BIT_TIME).c_str(), TimingName(ENTRY_BIT_TIME),
                       MIN_BIT_TIME, MAX_BIT_TIME);
    // The texts carry six digits: a ratio within 1e-5 of a bound counts as on it.
    const double perBit = bitTime / dt;
    // For a bit time of 1e-10 s, a sample interval of 1.000005e-10 s gives 0.999995 samples per
    // bit and passes; 1.0001e-10 s gives 0.9999 and is refused.
    if (!(perBit >= 1.0 - 1e-5))
        return gFormat("Sample interval %s s (%s) is longer than the bit time %s s: the model "
                       "takes at least one sample per bit.",
                       Value(ENTRY_SAMP_INT).c_str(), TimingName(ENTRY_SAMP_INT),
                       Value(ENTRY_BIT_TIME).c_str());
    if (!(perBit <= MAX_SAMPLES_PER_BIT * (1.0 + 1e-5)))
        return gFormat("Sample interval %s s (%s) gives %.6g samples per bit of %s s; the model "
                       "runs 1 to %d (a bit's samples within one impulse response).",
                       Value(ENTRY_SAMP_INT).c_str(), TimingName(ENTRY_SAMP_INT), perBit,
                       Value(ENTRY_BIT_TIME).c_str(), MAX_SAMPLES_PER_BIT);
    return std::string();
}

bool TAMIModel::TimingUsable() const
{
    // Every GetWave asks: the texts are read again only when one changed.
    const std::string& sampleInterval = Value(ENTRY_SAMP_INT);
    const std::string& bitTime = Value(ENTRY_BIT_TIME);
    if (!mTimingChecked || sampleInterval != mCheckedSampleInterval ||
        bitTime != mCheckedBitTime) {
        // The reason is kept beside the verdict, as InitChain logs and reports mTimingReason after
        // this method has returned false.
        mTimingReason = TimingRefusal();
        mTimingUsable = mTimingReason.empty();
        mCheckedSampleInterval = sampleInterval;
        mCheckedBitTime = bitTime;
        mTimingChecked = true;
    }
    return mTimingUsable;
}

int TAMIModel::Init(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
                    double bitTime, char* paramsIn, char** paramsOut, char** msg)
{
    // A refusal (a setting that cannot be used) raises its text: the stages are not run again
    // until an Init succeeds.
    mRefused = true;
    const int result =
        InitChain(impulseMatrix, rows, aggressors, sampleInterval, bitTime, paramsIn, paramsOut, msg);
    // Not reached when InitChain raises, so mRefused stays set and GetWave returns 0. An InitChain
    // that returns 0 does clear it; the exports then refuse GetWave through InitFailure.
    mRefused = false;
    return result;
}

// Takes the host's timing, writes the input record, refuses unusable arguments or runs the chain
// over the columns, then writes the output record and the texts. The steps are joined as "call &&
// result", with the call on the left, so each one runs whatever failed before it.
int TAMIModel::InitChain(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
                         double bitTime, char* paramsIn, char** paramsOut, char** msg)
{
    const bool saving = !SaveFolder().empty();
    const int recordRows = impulseMatrix ? rows : 0;
    const char* const inputRecord = OLDER_SINGLE_CALL_RECORDS ? OLDER_INIT_RECORD : "_Init_Inp.txt";
    // The host lays its bits and sizes its clock arrays by these, from time 0 again.
    mInitSampleInterval = sampleInterval;
    mInitBitTime = bitTime;
    mHostClocks.Start(sampleInterval, bitTime);
    mClock = TOlderClock();
    mFailure.clear();
    if (TimingUsable())
        WarnOfOwnTiming(sampleInterval, bitTime);
    bool result = true;
    if (saving) {
        // Written before the arguments are judged, so the record also shows a call that is refused
        // below.
        result = SaveInitRecord(RecordName(inputRecord), impulseMatrix, recordRows, aggressors,
                                sampleInterval, bitTime, paramsIn, paramsOut, msg);
        if (!result)
            NoteFailure("the call record " + RecordName(inputRecord) + " was not written");
    }
    // Columns lie one after another: with 1000 rows, column 2 starts at element 2000. The product
    // is formed in size_t because it could overflow an int.
    auto columnAt = [&](int c) {
        return impulseMatrix ? impulseMatrix + std::size_t(c) * std::size_t(rows > 0 ? rows : 0)
                             : nullptr;
    };
    // The tests form one else-if chain, so at most one refusal is logged and the stages run only
    // when none applies.
    if (!OLDER_QUIET_MODEL && !impulseMatrix) {
        // No impulse response to equalise: refused, as a failure.
        TLogger::Instance().Log(LOG_ERROR, "AMI_Init: impulse_matrix is null.");
        NoteFailure("AMI_Init: impulse_matrix is null.");
        result = false;
    } else if (!TimingUsable()) {
        TLogger::Instance().Log(LOG_ERROR, "%s", mTimingReason.c_str());
        NoteFailure(mTimingReason);
        result = false;
    } else if (impulseMatrix && rows < 1) {
        const std::string why = "AMI_Init: number_of_rows " + std::to_string(rows) +
                                " gives no impulse response to equalise (at least 1 row).";
        TLogger::Instance().Log(LOG_ERROR, "%s", why.c_str());
        NoteFailure(why);
        result = false;
    } else if (mKeepsState) {
        // A new Init starts the filters afresh; the stages that keep state restart in Setup.
        result = RestartStateless() && result;
        // The whole chain is set up once here, and the stages with state then stay ready for the
        // first GetWave.
        result = SetupAll() && result;
        // The stages that keep state do not run on an impulse response; the others equalise it.
        for (int c = 0; c <= aggressors; ++c)
            result = EqualiseStateless(columnAt(c), rows) && result;
    } else {
        result = RestartStateless() && result;
        // The loop includes aggressors itself: 2 aggressors make 3 columns. Each column gets its
        // own set-up and reset, so nothing left in the filters by one runs into the next.
        for (int c = 0; c <= aggressors; ++c) {
            for (TSubStage* stage : mChain)
                stage->ClearHistory();
            result = SetupAll() && result;
            LogStatus("Setup", result);
            result = ProcessAll(columnAt(c), rows, nullptr) && result;
            LogStatus("CalTD", result);
            result = ResetAll() && result;
            LogStatus("Reset", result);
        }
    }
    // Holds the matrix after equalising. It is written after a refusal too, as long as nothing was
    // raised.
    if (saving && !OLDER_SINGLE_CALL_RECORDS &&
        !SaveInitRecord(RecordName("_Init_Out.txt"), impulseMatrix, recordRows, aggressors,
                        sampleInterval, bitTime, paramsIn, paramsOut, msg)) {
        result = false;
        NoteFailure("the call record " + RecordName("_Init_Out.txt") + " was not written");
    }
    if (paramsOut)
        *paramsOut = HoldText(SLOT_INIT_OUT, ParamsOutText());
    if (msg)
        *msg = HoldText(SLOT_MSG, MsgText());
    return result ? 1 : 0;
}

// Processes one block in place and returns 1 only if every step counted in its result succeeded.
// The host's clock arrays advance before any refusal, so their position keeps up with the blocks
// the host sends.
int TAMIModel::GetWave(double* wave, int size, double* clockTimes, char** paramsOut)
{
    // The host's clock array: what the call records read and write of it.
    const int clockEntries = mHostClocks.Next(size);
    if (mRefused || !TimingUsable()) {
        // Init refused a setting or this timing: no stage runs, no clock is reported.
        if (clockTimes && size > 0)
            clockTimes[0] = -1.0;
        return 0;
    }
    // An empty block is equalised at once (nothing to do); a negative size or a missing block
    // is refused.
    if (size < 0 || (size > 0 && !wave))
        throw size < 0 ? "wave_size " + std::to_string(size) + " is negative"
                       : std::string("wave is null for a wave_size of ") + std::to_string(size);
    // Counts as success without running a stage, writing a record or advancing the call counter.
    if (size == 0) {
        if (paramsOut)
            *paramsOut = HoldText(SLOT_GETWAVE_OUT, ParamsOutText());
        return 1;
    }
    const bool saving = !SaveFolder().empty();
    // The call record is named only when recording.
    const std::string number = saving ? toText(mCallCounter) : std::string();
    bool ok = true;
    if (saving) {
        const std::string input = OLDER_SINGLE_CALL_RECORDS ? std::string(OLDER_GETWAVE_RECORD)
                                                            : "_GetWave_Inp" + number + ".txt";
        ok = SaveGetWaveRecord(RecordName(input), wave, wave ? size : 0, clockTimes, clockEntries,
                               paramsOut);
    }
    // A chain with state was set up in Init, and doing it again here would restart its state
    // between blocks. Without state, the stages are set up for each block.
    const bool setup = mKeepsState ? ok : SetupAll();
    const bool processed = ProcessAll(wave, size, clockTimes);
    // After failed processing *paramsOut is left as the host passed it.
    if (processed && paramsOut)
        *paramsOut = HoldText(SLOT_GETWAVE_OUT, ParamsOutText());
    if (!saving || OLDER_SINGLE_CALL_RECORDS)
        return (setup && processed) ? 1 : 0;
    // The number was taken before this step, so both records of a call share it: the first call
    // writes _GetWave_Inp0 and _GetWave_Out0. InitChain does not set the counter back, so a later
    // Init does not restart the numbering.
    ++mCallCounter;
    const bool saved = SaveGetWaveRecord(RecordName("_GetWave_Out" + number + ".txt"), wave,
                                         wave ? size : 0, clockTimes, clockEntries, paramsOut);
    return (setup && processed && saved) ? 1 : 0;
}

// Does nothing unless a record folder is set; no stage and no timing is touched.
void TAMIModel::Resolve(double bitTime, char* paramsIn, char** paramsOut)
{
    if (!SaveFolder().empty())
        SaveResolveRecord(RecordName("_Resolve.txt"), bitTime, paramsIn, paramsOut);
}

int TAMIModel::Configure(const char* paramsIn, TAMIParam& tree)
{
    return gApplyPresetTable(*this, paramsIn, tree);
}

}  // namespace ORV
