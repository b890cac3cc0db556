/*
 * Replaces each input sample with a point on a periodic wave. The phase has two parts: a
 * fixed-frequency one worked out from a sample counter, and an accumulator that sums the input
 * times the gain. Setup loads the accumulator with the initial phase, while Process only rereads
 * changed settings and lets the phase run on across blocks.
 */
#include "stages/vco/TVCO.h"

#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TVCO, "VCO");

namespace {
// Kept in the order of EWave, because the number read for this choice is used directly as mWave.
const char* const kWaves[] = {"VCO_WAVE_SIN", "VCO_WAVE_SQR", "VCO_WAVE_TRI", "VCO_WAVE_SAW"};
const double kPi = 3.14159265358979;
const double kTwoPi = 6.28318530717958;
}  // namespace

// The frequency's and the gain's bounds are half the sample rate, set at Setup.
const TStageKey TVCO::kKeys[TVCO::KEY_COUNT] = {
    {"VCO_PARM_KVAL", "A constant parm of Hz/Volt to translate Volt to Freq.", SETTING_NUMBER, 0.0,
     0.0, "Hz per volt: up to half the sample rate per volt", nullptr, 0, nullptr,
     "-half to half the sample rate per volt, Hz/V"},
    {"VCO_PARM_WAVE", "Sampling wave function type", SETTING_CHOICE, 0.0, 0.0, nullptr, kWaves, 4,
     "VCO_WAVE_SIN", "`VCO_WAVE_SIN`, `VCO_WAVE_SQR`, `VCO_WAVE_TRI`, `VCO_WAVE_SAW`",
     "`VCO_WAVE_SIN`"},
    {"VCO_PARM_FREQ", "Fundamental frequency", SETTING_NUMBER, 0.0, 0.0,
     "Hz: up to half the sample rate", nullptr, 0, nullptr,
     "0 to half the sample rate, Hz (above it the wave aliases)"},
    {"VCO_PARM_INIP", "Initial phase in radian", SETTING_NUMBER, -6.3, 6.3,
     "radians: a turn either way", nullptr, 0, "0", "-6.3 to 6.3 rad"},
};
const TStageKeyRule TVCO::kKeyRule{LastItem};

TVCO::~TVCO() = default;

void TVCO::ReadSettings()
{
    mDt = Context().sampleInterval;
    // Half the sample rate: a frequency above it aliases.
    const double nyquist = 0.5 / mDt;
    // The limits are passed in because the table rows hold 0 for both; a 1 ps sample interval
    // gives 5e11 Hz.
    mFrequency = CheckedSetting(KEY_FREQ, kKeys[KEY_FREQ], 0.0, nyquist, kKeys[KEY_FREQ].reason);
    mGain = CheckedSetting(KEY_KVAL, kKeys[KEY_KVAL], -nyquist, nyquist, kKeys[KEY_KVAL].reason);
    mInitialPhase = CheckedSetting(KEY_INIP, kKeys[KEY_INIP]);
    mWave = int(CheckedSetting(KEY_WAVE, kKeys[KEY_WAVE]));
    KeepSettings();
}

bool TVCO::Setup()
{
    ReadSettings();
    mAccumulator = mInitialPhase;
    return true;
}

double TVCO::WaveShape(double p) const
{
    const double a = p / kPi;
    switch (mWave) {
    case WAVE_SQR: return p < kPi ? -1.0 : 1.0;
    case WAVE_TRI: return p <= kPi ? 2.0 * a - 1.0 : (1.0 - a + 1.0) * 2.0 - 1.0;
    case WAVE_SAW: return a - 1.0;
    default: return std::sin(p);
    }
}

bool TVCO::Process(double* samples, int count, double* clockTimes)
{
    if (!SameSettings())
        ReadSettings();
    const double dt = mDt, f = mFrequency, k = mGain;
    for (int i = 0; samples && i < count; ++i) {
        mAccumulator += kTwoPi * k * dt * samples[i];
        // Rounding down brings negative angles into the turn as well: theta = -1 becomes about
        // 5.283.
        const double theta = kTwoPi * f * mCounter * dt + mAccumulator + kTwoPi;
        const double phase = theta - std::floor(theta / kTwoPi) * kTwoPi;
        samples[i] = WaveShape(phase);
        mCounter += 1.0;
    }
    return true;
}

}  // namespace ORV
