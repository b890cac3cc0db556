// The SPICE stage of the built-in model: at every block it writes a deck that drives a user's
// sub-circuit with the block as a piece-wise linear source, runs it (embedded simulator, or a
// user-named simulator program) and replaces the block with the resampled differential output.
#pragma once

#include <string>
#include <vector>

#include "ami/stage/TSubStage.h"

namespace ORV {

class TSpice : public TSubStage {
public:
    enum { SPC_PARM_VAL, SPC_CKT_FILE, SPC_SUB_NAME, SPC_EXE_FILE, NUM_KEYS };

    TSpice();
    TSpice(TAMIParam& tree, TAMIModel* owner);
    ~TSpice() override;

    bool Setup() override { return true; }
    bool Reset() override { return true; }
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return false; }
    TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) override;
    bool DefineKeys(TAMIParam& tree) override;

    // Writes the deck; false when the settings are unsafe to paste or the file cannot be written.
    bool GenSpice(const double* samples, int count, std::string& deckPath);
    // Runs the deck; false when the run failed or left no fresh result.
    bool Simulate(const std::string& deckPath, std::string& resultPath);
    // Resamples the result onto the block's grid; false (block unchanged) when it cannot.
    bool ReadWvfm(double* samples, int count, const std::string& resultPath);

    // The deck text for a block (lines without line ends); false with a reason when a setting
    // would inject deck lines.
    bool BuildDeck(const double* samples, int count, double dt, std::vector<std::string>& lines,
                   std::string& error) const;

    // The sub-circuit's folder.
    const std::string& WorkDir() const { return mWorkDir; }
    // Folder of the deck and the result: with ORVANE_SPICEAMI_KEEPSPC set when the first deck is
    // written, the work directory; otherwise a private temporary folder made then under $TMPDIR
    // (or /tmp) and removed with the stage. The work directory until the first deck.
    std::string FileDir() const;
    const std::string& ParamText() const { return mParamText; }
    const std::string& SimulatorPath() const { return mSimulator; }
    bool HspiceMode() const { return mHspice; }
    std::string DeckPath() const;
    std::string ResultPath() const;

    static const char* const kTemplate;

private:
    void DefineNames();
    bool PlaceFiles();

    std::string mWorkDir;
    std::string mFileDir;
    bool mFilesPlaced = false;
    bool mPrivateDir = false;
    std::string mParamText;
    std::string mBaseName = "ORVAMISPC";
    std::string mSimulator;
    bool mHspice = false;
    bool mWroteDeck = false;
    bool mWroteResult = false;
};

} // namespace ORV
