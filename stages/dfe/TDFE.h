// Adaptive decision-feedback equaliser ("DFE") with its own clock-and-data recovery. Works
// sample by sample on the GetWave blocks and keeps its state from block to block.
#pragma once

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
    // the clock recovery's Setup fails. NTAP (an integer from 0 to MaxTaps at the samples per
    // bit), LEVEL and every other setting given as text that is not wholly a number of its kind
    // are thrown as a refusal naming the setting, before any history is made. Reads the settings
    // of the blocks that follow; one that is absent is thrown where a block reads it (NAVE at
    // its start, GAIN and the clock recovery's at its first decision).
    bool Setup() override;
    // Resets the clock recovery, restarts the decision timing, empties the impulse response.
    bool Reset() override;
    // Equalises the block in place and writes one clock time per decision, then -1 when there
    // is room (never more than count entries; none when clockTimes is null).
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return true; }
    // Reads the six keys and makes the clock recovery on the same tree.
    bool DefineKeys(TAMIParam& tree) override;

    TDFEEngine::TSlice Slice(double x) const;
    // Null in a prototype.
    TDFEEngine* Engine() { return mEngine.get(); }
    TCDR* ClockRecovery() { return mCdr.get(); }

private:
    void ReadBlockSettings();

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
};

}  // namespace ORV
