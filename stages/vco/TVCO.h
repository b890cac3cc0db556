// Voltage-controlled oscillator: every sample becomes a sine, square, triangle or saw-tooth wave
// whose phase advances with a fixed frequency plus the input voltage times a gain.
#pragma once

#include "ami/stage/TStage.h"

namespace ORV {

class TVCO : public TStage<TVCO> {
public:
    enum EKey { KEY_KVAL, KEY_WAVE, KEY_FREQ, KEY_INIP, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
    static const TStageKeyRule kKeyRule;
    enum EWave { WAVE_SIN = 0, WAVE_SQR = 1, WAVE_TRI = 2, WAVE_SAW = 3 };

    ~TVCO() override;

    // Parses the settings and restarts the phase accumulator at the initial phase. The frequency
    // and the gain must be given; a setting outside its range is refused (thrown as its text).
    bool Setup() override;
    bool Reset() override { return true; }
    bool Process(double* samples, int count, double* clockTimes) override;
    bool KeepsState() const override { return true; }

    // Wave value at a phase in [0, 2 pi).
    double WaveShape(double phase) const;
    int Wave() const { return mWave; }

private:
    void ReadSettings();

    int mWave = WAVE_SIN;
    double mInitialPhase = 0.0;
    double mCounter = 0.0;
    double mAccumulator = 0.0;
    // Sample interval, frequency and gain as last read by Process (again when a text changed).
    double mDt = 0.0;
    double mFrequency = 0.0;
    double mGain = 0.0;
};

}  // namespace ORV
