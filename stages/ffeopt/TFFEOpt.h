// Feed-forward equaliser whose taps are solved by least squares from a channel pulse table, so
// that the equalised pulse comes closest to a single unit cursor.
#pragma once

#include <string>
#include <vector>

#include "ami/stage/TStage.h"

namespace ORV {

class TFFEOpt : public TStage<TFFEOpt> {
public:
    enum EKey { KEY_CHAN, KEY_NPRE, KEY_NPOS, KEY_NORM, KEY_FILE, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;

    ~TFFEOpt() override;

    bool Setup() override;
    bool Reset() override;
    bool KeepsState() const override { return false; }

    // Solves the taps from the pulse table; false when the table or the problem gives none.
    virtual bool Optimise();

    // The settings as Setup reads them.
    struct TSettings {
        std::string channel;     // the pulse table
        int npre = 0, npos = 0;  // taps before and after the main one
        std::string resultFile;  // empty: none written
    };
    // Reads every setting against its row; a refusal is thrown as its text.
    TSettings ReadSettings() const;

    int TapCount() const { return mTapCount; }
    const std::vector<double>& Taps() const { return mTaps; }

private:
    // Writes the result file with the taps normalised to unit magnitude sum, and normalises them.
    bool WriteResult(const std::string& path, int npre);

    TSettings mSettings;
    int mTapCount = 0;
    std::vector<double> mTaps;
    // The solution of the last Setup and what it came from.
    bool mSolved = false;
    double mSamplesPerBit = 0.0;
    std::string mChannelStamp;
};

}  // namespace ORV
