// Clock-and-data recovery of the decision-feedback equaliser ("CDR"). It takes its settings
// from the AMI parameters like a stage, but only the equaliser makes one; it is never in the
// stage registry or a chain, and its Process does nothing.
#pragma once

#include <string>

#include "ami/stage/TSubStage.h"
#include "stages/cdr/TCDRLoop.h"

namespace ORV {

class TCDR : public TSubStage {
public:
    enum Entry {
        ENTRY_DELTA = 0,
        ENTRY_ALPHA,
        ENTRY_LOCK,
        ENTRY_LOCTOL,
        ENTRY_LOCLEN,
        ENTRY_COUNT,
    };

    // The settings table.
    static const TStageKey kKeys[ENTRY_COUNT];

    TCDR();
    TCDR(TAMIParam& tree, TAMIModel* owner);
    ~TCDR() override;

    // Most entries of each history (far above any real LOCK or LOCLEN).
    static constexpr int MAX_HISTORY = 65536;
    // Largest LOCTOL: the tolerance is relative to the step, and from 1 up only a one-sided
    // correction history fails it.
    static constexpr double MAX_LOCK_TOLERANCE = 100.0;

    // Reads LOCK (an integer from 1 to MAX_HISTORY), LOCLEN (0 to MAX_HISTORY), DELTA (0 to
    // MAX_STEP_UI of the bit time, in ps), ALPHA (0 to MAX_ALPHA_PER_LOCK x LOCK) and LOCTOL (0
    // to MAX_LOCK_TOLERANCE), each needed: a setting absent, given as text that is not wholly
    // a number, or outside its range is thrown as a refusal naming it, before a history is
    // made. Then sizes the histories and reads the update settings.
    bool Setup() override;
    bool Reset() override;
    bool Process(double* samples, int count, double* clockTimes) override { return true; }
    bool KeepsState() const override { return true; }
    TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) override;
    bool DefineKeys(TAMIParam& tree) override;

    // The settings as Setup reads them.
    struct TSettings {
        int lock = 1;
        double bitTime = 0.0;
        TCDRLoop::TUpdateSettings update;
    };
    // Reads every setting against its range; a refusal is thrown as its text.
    TSettings ReadSettings() const;

    // Reads DELTA, ALPHA, LOCTOL and LOCLEN without their ranges, for an update that no Setup
    // came before (Setup reads them with theirs). A text that is no number is kept for
    // LoadUpdateSettings to throw.
    void ReadUpdateSettings();
    // Hands the update settings read to the loop (reading them first when they were not read
    // yet); a setting that is no number is thrown as its text. The equaliser calls it once per
    // block, before the block's first update.
    void LoadUpdateSettings();
    // One data instant (previous decision sample, boundary sample, current decision sample):
    // the period to the next data instant and the lock state.
    TCDRLoop::TResult Update(double s0, double s1, double s2) { return mLoop.Update(s0, s1, s2); }

    TCDRLoop& Loop() { return mLoop; }
    const TCDRLoop& Loop() const { return mLoop; }

private:
    TCDRLoop mLoop;
    TCDRLoop::TUpdateSettings mRead;
    bool mHaveRead = false;
    bool mReadFailed = false;
    std::string mFailedText;
};

}  // namespace ORV
