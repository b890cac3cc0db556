// The SPICE stage of the built-in model: drives a user's sub-circuit with the blocks and replaces
// each block with the differential output. In the embedded simulator one transient run goes on
// from block to block (TSpiceEmbeddedRun); a user-named simulator program runs one deck per
// block behind the input history of SPC_HIST_WIN seconds (64 bit times when it is not set),
// whose part of the result is dropped (gRunSpiceBlock). Its settings, deck text, files and
// read-back live beside it in this folder.
#pragma once

#include <string>
#include <vector>

#include "ami/stage/TStage.h"
#include "cmlib/spice/SpiceSettings.h"
#include "cmlib/spice/TSpiceEmbeddedRun.h"
#include "cmlib/spice/TSpiceFiles.h"
#include "cmlib/spice/TSpiceHistory.h"

namespace ORV {

// Its keys and their table come from TSpiceKeys.
class TSpice : public TStage<TSpice>, public TSpiceKeys {
public:
    // History window when SPC_HIST_WIN is not set, in bit times, and its bound in samples.
    static constexpr int kDefaultHistoryBits = 64;
    static constexpr int kMaxHistory = 1 << 20;

    TSpice() = default;
    // A configured stage, as Clone makes it.
    TSpice(TAMIParam& tree, TAMIModel* owner)
    {
        mOwner = owner;
        DefineKeys(tree);
    }

    // Refuses, naming the setting and its value, a sub-circuit name or file that is absent, a
    // file that cannot be read, a setting the deck cannot take (gSpiceSettingsFault) and a
    // history window that is not a number within its range.
    bool Setup() override;
    // Ends the run: the next block starts from rest.
    bool Reset() override;
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }
    // Reads the five keys and what they give (gReadSpiceSettings); Setup reads them again when a
    // text changed since.
    bool DefineKeys(TAMIParam& tree) override;

    // Writes the deck for the samples (BuildDeck); false (logged) when the settings are unsafe to
    // paste or the file cannot be written.
    bool GenSpice(const double* samples, int count, std::string& deckPath, bool external = false);

    // The deck text for a block (lines without line ends); false with a reason when a setting
    // would inject deck lines. External: the deck of a continuing run, its source "VINP"
    // external, ".tran" as long as a run may be and the outputs saved (the samples are not used).
    bool BuildDeck(const double* samples, int count, double dt, std::vector<std::string>& lines,
                   std::string& error, bool external = false) const;

    // Samples of input history kept ahead of a block at sample interval dt.
    int HistoryLength(double dt) const;

    // What the keys gave when they were read.
    const TSpiceSettings& Settings() const { return mSettings; }
    // Where the deck and the result lie.
    const TSpiceFiles& Files() const { return mFiles; }

private:
    // The texts an embedded run is made with: the settings' and the sample interval.
    std::vector<std::string> RunSettings(double dt) const;
    std::vector<std::string> EntryTexts() const;
    // What the settings' texts give (gReadSpiceSettings), and the texts it came from.
    void ReadSettings();

    TSpiceSettings mSettings;
    std::vector<std::string> mReadTexts;
    TSpiceFiles mFiles{mSettings};  // after the settings it reads
    TSpiceHistory mHistory;
    TSpiceEmbeddedRun mRun;  // last: the run ends before the files go
};

} // namespace ORV
