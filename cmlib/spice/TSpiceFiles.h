// Where one SPICE stage's deck and result lie, and their removal with the stage.
#pragma once

#include <string>
#include <vector>

#include "cmlib/spice/SpiceSettings.h"

namespace ORV {

// The deck ORVAMISPC.sp and the result ORVAMISPC.raw (ORVAMISPC.tr0 in HSPICE mode) of one
// stage. With ORVANE_SPICEAMI_KEEPSPC set when the first deck is written they lie in the work
// directory and stay; otherwise in a private folder made then under $TMPDIR (or /tmp), which
// goes with the files, with whatever the simulator left in it. The work directory until the
// first deck.
class TSpiceFiles {
public:
    // The files of the stage whose settings these are (its work directory and mode).
    explicit TSpiceFiles(const TSpiceSettings& settings) : mSettings(settings) {}
    // Removes the deck and the result written and the private folder, unless
    // ORVANE_SPICEAMI_KEEPSPC is set.
    ~TSpiceFiles();
    TSpiceFiles(const TSpiceFiles&) = delete;
    TSpiceFiles& operator=(const TSpiceFiles&) = delete;

    // The folder of the deck and the result.
    std::string FileDir() const;
    std::string DeckPath() const;
    std::string ResultPath() const;

    // Writes the lines, each with its line end, at DeckPath (the files are placed first); false
    // (logged) when the folder cannot be made or the file cannot be written.
    bool WriteDeck(const std::vector<std::string>& lines, std::string& deckPath);
    // A result at ResultPath is the stage's own: it goes with the files.
    void ResultWritten() { mWroteResult = true; }

private:
    bool Place();

    const TSpiceSettings& mSettings;
    std::string mFileDir;
    bool mPlaced = false;
    bool mPrivateDir = false;
    bool mWroteDeck = false;
    bool mWroteResult = false;
};

} // namespace ORV
