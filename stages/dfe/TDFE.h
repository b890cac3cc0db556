// Adaptive decision-feedback equaliser ("DFE") with its own clock-and-data recovery. Works
// sample by sample on the GetWave blocks and keeps its state from block to block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ami/stage/TStage.h"
#include "stages/dfe/TDFEEngine.h"

namespace ORV {

class TCDR;

class TDFE : public TStage<TDFE> {
public:
    enum EKey { KEY_GAIN, KEY_NTAP, KEY_LEVEL, KEY_NAVE, KEY_BAND, KEY_BOPT, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;

    TDFE() = default;
    ~TDFE() override;

    // Zeroes the taps, sets the slicer and the clock, and sets up the clock recovery; false when
    // the clock recovery's Setup fails. Each setting is checked against its range first: NTAP
    // (an integer from 0 to MaxTaps at the samples per bit), LEVEL (1e-6 to 10 V), GAIN (0 to
    // 1 / (NTAP x LEVEL^2)), NAVE (0 to 2^20), BAND (0 to 1000 GHz, or absent), BOPT (F, T,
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

    TDFEEngine::TSlice Slice(double x) const;
    // Null in a prototype.
    TDFEEngine* Engine() { return mEngine.get(); }
    TCDR* ClockRecovery() { return mCdr.get(); }

private:
    void ReadBlockSettings();
    // The settings read against their ranges; a refusal is thrown as its text.
    double LevelSetting() const;
    double GainSetting(int ntap, double level) const;
    int AveragesSetting() const;
    bool BitPatternSetting() const;

    std::unique_ptr<TCDR> mCdr;
    std::unique_ptr<TDFEEngine> mEngine;
    // The settings as Setup read them.
    TDFEEngine::TBlockSettings mBlock;
    double mGain = 0.0;
    bool mHaveRead = false;
    bool mBlockFailed = false;
    bool mGainFailed = false;
    std::string mBlockFailure;
    std::string mGainFailure;
    // The engine's count of clock times not reported when this stage last looked.
    int64_t mClocksDropped = 0;
};

}  // namespace ORV
