#include "stages/vco/TVCO.h"

#include <cmath>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/StrUtil.h"

namespace ORV {

ORV_REGISTER_STAGE(TVCO, "VCO");

namespace {
const char* const kWaves[] = {"VCO_WAVE_SIN", "VCO_WAVE_SQR", "VCO_WAVE_TRI", "VCO_WAVE_SAW"};
const double kPi = 3.14159265358979;
const double kTwoPi = 6.28318530717958;
}  // namespace

const TStageKey TVCO::kKeys[TVCO::KEY_COUNT] = {
    {"VCO_PARM_KVAL", "A constant parm of Hz/Volt to translate Volt to Freq."},
    {"VCO_PARM_WAVE", "Sampling wave function type"},
    {"VCO_PARM_FREQ", "Fundamental frequency"},
    {"VCO_PARM_INIP", "Initial phase in radian"},
};
const TStageKeyRule TVCO::kKeyRule{LastItem};

TVCO::~TVCO() = default;

void TVCO::ReadSettings()
{
    mDt = SampleInterval();
    // Half the sample rate: a frequency above it aliases.
    const double nyquist = 0.5 / mDt;
    mFrequency = NumberSetting(KEY_FREQ, 0.0, nyquist, "Hz: up to half the sample rate");
    mGain = NumberSetting(KEY_KVAL, -nyquist, nyquist,
                          "Hz per volt: up to half the sample rate per volt");
    mInitialPhase = OptionalNumber(KEY_INIP, 0.0, -6.3, 6.3, "radians: a turn either way");
    mWave = ChoiceSetting(KEY_WAVE, kWaves, 4, WAVE_SIN);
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
        const double theta = kTwoPi * f * mCounter * dt + mAccumulator + kTwoPi;
        const double phase = theta - std::floor(theta / kTwoPi) * kTwoPi;
        samples[i] = WaveShape(phase);
        mCounter += 1.0;
    }
    return true;
}

}  // namespace ORV
