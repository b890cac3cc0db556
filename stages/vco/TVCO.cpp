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

bool TVCO::Setup()
{
    if (!Value(KEY_KVAL).empty())
        NumberSetting(KEY_KVAL);
    if (!Value(KEY_FREQ).empty())
        NumberSetting(KEY_FREQ);
    if (!Value(KEY_INIP).empty())
        mInitialPhase = NumberSetting(KEY_INIP);
    if (!Value(KEY_WAVE).empty()) {
        std::string wave = Value(KEY_WAVE);
        const int index = FindName(wave, kWaves, 4);
        if (index >= 0)
            mWave = index;
    }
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
    if (!SameSettings()) {
        mDt = SampleInterval();
        mFrequency = NumberSetting(KEY_FREQ);
        mGain = NumberSetting(KEY_KVAL);
        KeepSettings();
    }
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
