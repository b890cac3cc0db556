// The built-in AMI model: a chain of stages cloned by the names of "MDL_SUB_MODS".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ami/model/TAMIInterface.h"
#include "ami/stage/TLnkStage.h"
#include "ami/stage/TStageContext.h"
#include "variants/model/OlderClockTimes.h"

namespace ORV {

class TAMIParam;
class TSubStage;

// "<value> at sample <k> of <count>" for the first sample that is not a finite number, or empty.
std::string gNonFiniteSample(const double* samples, int count);

class TAMIModel : public TLnkStage, public TAMIInterface {
public:
    enum Entry {
        ENTRY_SAMP_INT = 0,
        ENTRY_BIT_TIME,
        ENTRY_MOD_TYPE,
        ENTRY_SUB_MODS,
        ENTRY_INP_SAVE,
        ENTRY_COUNT,
    };
    enum Modulation { MOD_NRZ = 0, MOD_DUO_BINARY = 1, MOD_PAM4 = 2, MOD_OTHER = 3 };
    // Most stages "MDL_SUB_MODS" may name (unknown names included); more are refused before
    // any stage is made.
    static constexpr std::size_t MAX_CHAIN_STAGES = 64;
    // The bit times (s) and samples per bit the model runs (a bit's samples within one impulse
    // response); Init refuses others.
    static constexpr double MIN_BIT_TIME = 1e-13;
    static constexpr double MAX_BIT_TIME = 1e-6;
    static constexpr int MAX_SAMPLES_PER_BIT = 1 << 20;

    // Reads the model keys from the tree and clones the chain from the registered prototypes.
    TAMIModel(TAMIParam& tree, const std::string& modelName, double sampleInterval,
              double bitTime);
    ~TAMIModel() override;

    // Builds the model and names its library.
    static TAMIModel* BuildModel(TAMIParam& tree, const std::string& modelName,
                                 double sampleInterval, double bitTime);

    // Stage side.
    bool Setup() override { return SetupAll(); }
    bool Reset() override { return ResetAll(); }
    bool Process(double* samples, int count, double* clockTimes) override
    {
        return ProcessAll(samples, count, clockTimes);
    }
    bool SetupAll();
    // Reset of every stage; also forgets every stage's convolution history.
    bool ResetAll();
    // Every stage on the block. With clockTimes given, first writes -1 at entry 0 (what a chain
    // that writes no clock times leaves); with OLDER_MODEL_CLOCK_TIMES writes the clock times
    // after the chain instead (variants/model/OlderClockTimes.h).
    bool ProcessAll(double* samples, int count, double* clockTimes);
    virtual const std::string& MsgText() const { return mMsgText; }
    virtual const std::string& ParamsOutText() const { return mParamsOut; }
    virtual bool DefineKeys(TAMIParam& tree);

    // AMI side. Init fails, with an error line in its message, when the bit time is not a
    // positive finite number; it raises the text of a stage's refusal of a setting. GetWave then
    // fails too and runs no stage. Init restarts the stages
    // that keep no state and equalises every impulse-response column through them, in chain
    // order; a stage that keeps state only runs its Setup there.
    int Init(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
             double bitTime, char* paramsIn, char** paramsOut, char** msg) override;
    int GetWave(double* wave, int size, double* clockTimes, char** paramsOut) override;
    void Resolve(double bitTime, char* paramsIn, char** paramsOut) override;
    void Resolve_Close(void* /*pointer*/) override {}
    // Applies a preset-table row to the stage settings.
    int Configure(const char* paramsIn, TAMIParam& tree) override;
    // The first failure of the last Init: the timing, or the stage that failed and in which step.
    std::string FailedInitReason() const override;

    int ModulationIndex() const { return mModulation; }
    // What the stages are set up with: the timing and modulation texts and numbers, and the last
    // AMI_Init's timing (made again only when one of them changed).
    const TStageContext& StageContext() const;
    // The last AMI_Init's bit_time over its sample_interval: the samples per bit by which the
    // host lays its bits and sizes each block's clock array (foundation/BitGrid.h), whatever
    // MDL_BIT_TIME and MDL_SAMP_INT say.
    double HostSamplesPerBit() const { return mInitBitTime / mInitSampleInterval; }
    bool KeepsStateFlag() const { return mKeepsState; }
    const std::vector<TSubStage*>& Chain() const { return mChain; }
    // Folder prefix of the call records ("" when none are written); with
    // OLDER_SINGLE_CALL_RECORDS a file-name prefix, as the user wrote it.
    const std::string& SaveFolder() const { return Value(ENTRY_INP_SAVE); }

private:
    int InitChain(double* impulseMatrix, int rows, int aggressors, double sampleInterval,
                  double bitTime, char* paramsIn, char** paramsOut, char** msg);
    std::string RecordName(const std::string& suffix) const;
    // Reset and a cleared convolution history for every stage that keeps no state.
    bool RestartStateless();
    // One impulse-response column through the stages that keep no state; they are then
    // restarted and set up again.
    bool EqualiseStateless(double* column, int rows);
    // True when the "MDL_SAMP_INT" and "MDL_BIT_TIME" values are positive numbers of seconds, the
    // bit time within MIN_BIT_TIME to MAX_BIT_TIME and their ratio from 1 to MAX_SAMPLES_PER_BIT;
    // else mTimingReason says why.
    bool TimingUsable() const;
    std::string TimingRefusal() const;
    // Where the value of ENTRY_SAMP_INT or ENTRY_BIT_TIME came from: the setting's name, or
    // AMI_Init's argument.
    const char* TimingName(int entry) const;
    // Warns of a usable MDL_SAMP_INT or MDL_BIT_TIME other than AMI_Init's (ami/model/OwnTiming.h).
    void WarnOfOwnTiming(double sampleInterval, double bitTime) const;
    // True when every sample is a finite number; otherwise logs and keeps (NoteFailure) where a
    // non-finite sample came from (the stage that gave it, or the block given when stage is
    // null) and zeroes the block.
    bool FiniteBlock(double* samples, int count, const TSubStage* stage);
    // The logging, keeping and zeroing of FiniteBlock for the sample nonFinite names.
    void RefuseBlock(double* samples, int count, const TSubStage* stage,
                     const std::string& nonFinite);
    // FiniteBlock after the stage's Process, unless the stage found its output finite itself.
    bool StageGaveFinite(double* samples, int count, const TSubStage& stage);
    // Keeps the first failure since the last Init began.
    void NoteFailure(const std::string& what);
    void NoteStageFailure(const TSubStage& stage, const char* step);

    bool mKeepsState = false;
    // The last Init raised a refusal.
    bool mRefused = false;
    std::string mFailure;
    // The last timing texts checked and their verdict.
    mutable bool mTimingChecked = false;
    mutable bool mTimingUsable = false;
    mutable std::string mTimingReason;
    // The sample interval and the bit time given as settings (not AMI_Init's arguments).
    bool mTimingFromTree[2] = {false, false};
    mutable std::string mCheckedSampleInterval;
    mutable std::string mCheckedBitTime;
    std::string mParamsOut;
    std::string mMsgText;
    std::vector<TSubStage*> mChain;
    int mModulation = MOD_NRZ;
    // The sample interval and bit time the last AMI_Init received, and the running clock of
    // ProcessAll since then (OLDER_MODEL_CLOCK_TIMES).
    TOlderClock mClock;
    double mInitSampleInterval = 0.0;
    double mInitBitTime = 0.0;
    mutable TStageContext mContext;
};

}  // namespace ORV
