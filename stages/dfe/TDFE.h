// Adaptive decision-feedback equaliser ("DFE") with its own clock-and-data recovery. Works
// sample by sample on the GetWave blocks and keeps its state from block to block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ami/stage/TStage.h"
#include "stages/dfe/TDFEEngine.h"

namespace ORV {

class TCDR;

class TDFE : public TStage<TDFE> {
public:
    enum EKey { KEY_GAIN, KEY_NTAP, KEY_LEVEL, KEY_NAVE, KEY_BAND, KEY_BOPT, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;
    // Samples per bit the DFE takes at least: at fewer, no sample lies between two decisions
    // for the clock recovery's phase detector (at 1 its decisions come 0.87 bit times apart).
    static constexpr double MIN_SAMPLES_PER_BIT = 2.0;

    TDFE() = default;
    ~TDFE() override;

    // Zeroes the taps, sets the slicer and the clock, and sets up the clock recovery; false when
    // the clock recovery's Setup fails. Each setting is checked against its range first: NTAP
    // (an integer from 0 to MaxTaps at the samples per bit), LEVEL (1e-6 to 10 V), NAVE (0 to
    // 2^20), GAIN (0 to MaxGain), BAND (0 to 1000 GHz, or absent), BOPT (F, T,
    // FALSE, TRUE, N, Y, NO, YES, or absent: F) and the clock recovery's: one absent, not
    // wholly a number of its kind, or outside is thrown as a refusal naming it, before any
    // history is made. Reads the settings of the blocks that follow.
    bool Setup() override;
    // Resets the clock recovery, restarts the decision timing, empties the impulse response.
    bool Reset() override;
    // Equalises the block in place and writes the clock times of its decisions where the
    // host's clock array has room (TDFEEngine::Process), then -1; logs a warning the first time
    // after a Setup that a decision's clock time had no room.
    bool Process(double* samples, int count, double* clockTimes) override;
    // Its engine checks the block as it goes (TDFEEngine::Process).
    bool ChecksItsInput() const override { return true; }
    bool KeepsState() const override { return true; }
    // Reads the six keys and makes the clock recovery on the same tree.
    bool DefineKeys(TAMIParam& tree) override;

    // The stage and its clock recovery, and their tables.
    std::vector<TSubStage*> SettingHolders() override;
    std::vector<TSettingsTable> SettingsTables() const override;

    // The largest adaptation gain: 1 / (level^2 x (1 + (ntap - 1) / min(nave, 8))), a tap count
    // or an averaging of 0 counting as 1. An update moves the taps along the decisions'
    // correlation, whose largest eigenvalue is level^2 x (1 + (ntap - 1) x c) with c the mean
    // correlation of the decisions: 1 / nave for random bits averaged over nave decisions, but
    // about 1 / 8 at most over the runs ordinary data hold (a PRBS15 or PRBS31 from its all-ones
    // state), however long the averaging. At the bound the update is the error it corrects in
    // that direction; twice it, the taps diverge.
    static double MaxGain(int ntap, int nave, double level);

    TDFEEngine::TSlice Slice(double x) const;
    // Null in a prototype.
    TDFEEngine* Engine() { return mEngine.get(); }
    TCDR* ClockRecovery() { return mCdr.get(); }

public:
    // The settings as Setup reads them.
    struct TSettings {
        double gain = 0.0;
        int ntap = 0;
        double level = 1.0;
        int nave = 1;
        double band = 0.0;
        bool bitPattern = false;
    };
    // Refuses fewer than MIN_SAMPLES_PER_BIT samples per bit, then reads every setting against
    // its range (the gain's bound from the tap count, the level and the averaging); a refusal is
    // thrown as its text.
    TSettings ReadSettings() const;
    const TSettings& Settings() const { return mSettings; }

private:
    // The block settings from the settings Setup read, or read now (haveSettings false).
    void ReadBlockSettings(bool haveSettings);

    std::unique_ptr<TCDR> mCdr;
    std::unique_ptr<TDFEEngine> mEngine;
    TSettings mSettings;
    TDFEEngine::TBlockSettings mBlock;
    bool mHaveRead = false;
    bool mBlockFailed = false;
    std::string mBlockFailure;
    // The engine's count of clock times not reported when this stage last looked.
    int64_t mClocksDropped = 0;
};

}  // namespace ORV
