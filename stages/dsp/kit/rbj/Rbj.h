// Single-biquad designs after the audio-EQ cookbook, w0 = 2 pi f / sample rate. The raw
// coefficients (not divided by a0) are kept and reported.
//
// - Low and high pass, all pass: alpha = sin(w0) / (2 Q), Q from Resonance.
// - Band pass 1 (constant skirt gain, peak Q), band pass 2 (0 dB peak) and band stop (notch):
//   the bandwidth parameter is taken as a quality factor, alpha = sin(w0) / (2 bw).
// - Band shelf (peaking equaliser): A = 10^(gain/40), bandwidth in octaves,
//   alpha = sin(w0) sinh(ln(2)/2 bw w0 / sin(w0)).
// - Low and high shelf: A = 10^(gain/40), shelf slope S,
//   alpha = sin(w0)/2 sqrt((A + 1/A)(1/S - 1) + 2).
#pragma once

#include "stages/dsp/kit/Cascade.h"

namespace ORV {
namespace Dsp {

BiquadCoefficients RbjLowPassCoefficients(double fs, double fc, double q);
BiquadCoefficients RbjHighPassCoefficients(double fs, double fc, double q);
BiquadCoefficients RbjBandPass1Coefficients(double fs, double fc, double bw);
BiquadCoefficients RbjBandPass2Coefficients(double fs, double fc, double bw);
BiquadCoefficients RbjBandStopCoefficients(double fs, double fc, double bw);
BiquadCoefficients RbjLowShelfCoefficients(double fs, double fc, double gainDb, double slope);
BiquadCoefficients RbjHighShelfCoefficients(double fs, double fc, double gainDb, double slope);
BiquadCoefficients RbjBandShelfCoefficients(double fs, double fc, double gainDb, double bwOctaves);
BiquadCoefficients RbjAllPassCoefficients(double fs, double fc, double q);

// Shared part of the cookbook designs: the raw coefficients they computed last.
struct RbjCore {
    bool RawCoefficients(BiquadCoefficients& out) const {
        out = raw;
        return true;
    }
    void Take(const BiquadCoefficients& c, Cascade& cascade) {
        raw = c;
        cascade.SetSingle(c);
    }
    BiquadCoefficients raw;
};

namespace RBJ {
namespace Design {

#define ORV_DSP_RBJ_DESIGN(Class, Title, P1, P2, P3, Count, Call)                             \
    struct Class : RbjCore {                                                                 \
        static const char* Name() { return Title; }                                          \
        static int NumParams() { return Count; }                                             \
        static ParamId Param(int i) {                                                        \
            static const ParamId ids[] = {ParamId::SampleRate, ParamId::P1, ParamId::P2,     \
                                          ParamId::P3};                                      \
            return ids[i];                                                                   \
        }                                                                                    \
        void Design(const Params& p, Cascade& c) { Take(Call, c); }                          \
    };

ORV_DSP_RBJ_DESIGN(LowPass, "RBJ Low Pass", CutoffFrequency, Resonance, Resonance, 3,
                   RbjLowPassCoefficients(p[0], p[1], p[2]))
ORV_DSP_RBJ_DESIGN(HighPass, "RBJ High Pass", CutoffFrequency, Resonance, Resonance, 3,
                   RbjHighPassCoefficients(p[0], p[1], p[2]))
ORV_DSP_RBJ_DESIGN(BandPass1, "RBJ Band Pass 1", CenterFrequency, BandwidthOctaves,
                   BandwidthOctaves, 3, RbjBandPass1Coefficients(p[0], p[1], p[2]))
ORV_DSP_RBJ_DESIGN(BandPass2, "RBJ Band Pass 2", CenterFrequency, BandwidthOctaves,
                   BandwidthOctaves, 3, RbjBandPass2Coefficients(p[0], p[1], p[2]))
ORV_DSP_RBJ_DESIGN(BandStop, "RBJ Band Stop", CenterFrequency, BandwidthOctaves,
                   BandwidthOctaves, 3, RbjBandStopCoefficients(p[0], p[1], p[2]))
ORV_DSP_RBJ_DESIGN(LowShelf, "RBJ Low Shelf", CutoffFrequency, Gain, Slope, 4,
                   RbjLowShelfCoefficients(p[0], p[1], p[2], p[3]))
ORV_DSP_RBJ_DESIGN(HighShelf, "RBJ High Shelf", CutoffFrequency, Gain, Slope, 4,
                   RbjHighShelfCoefficients(p[0], p[1], p[2], p[3]))
ORV_DSP_RBJ_DESIGN(BandShelf, "RBJ Band Shelf", CenterFrequency, Gain, BandwidthOctaves, 4,
                   RbjBandShelfCoefficients(p[0], p[1], p[2], p[3]))
ORV_DSP_RBJ_DESIGN(AllPass, "RBJ All Pass", CutoffFrequency, Resonance, Resonance, 3,
                   RbjAllPassCoefficients(p[0], p[1], p[2]))

#undef ORV_DSP_RBJ_DESIGN

}  // namespace Design
}  // namespace RBJ

}  // namespace Dsp
}  // namespace ORV
