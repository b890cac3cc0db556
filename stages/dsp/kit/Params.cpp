/*
 * Supplies the display text for each parameter meaning, as string literals that live for the whole
 * program and must not be freed.
 */
#include "stages/dsp/kit/Types.h"

namespace ORV {
namespace Dsp {

const char* ParamName(ParamId id) {
    // Having no default label lets compilers warn when a new ParamId lacks a case here.
    switch (id) {
        case ParamId::SampleRate: return "Sample Rate";
        case ParamId::Order: return "Order";
        case ParamId::CutoffFrequency: return "Cutoff Frequency";
        case ParamId::CenterFrequency: return "Center Frequency";
        case ParamId::Resonance: return "Resonance";
        case ParamId::BandwidthOctaves: return "Bandwidth (Octaves)";
        case ParamId::BandwidthHz: return "Bandwidth (Hz)";
        case ParamId::Gain: return "Gain";
        case ParamId::Slope: return "Slope";
        case ParamId::RippleDb: return "Ripple dB";
        case ParamId::StopDb: return "Stopband dB";
        case ParamId::TransitionWidth: return "Transition Width";
        case ParamId::PoleRho: return "Pole Distance";
        case ParamId::PoleTheta: return "Pole Angle";
        case ParamId::ZeroRho: return "Zero Distance";
        case ParamId::ZeroTheta: return "Zero Angle";
        case ParamId::PoleReal: return "Pole Real";
        case ParamId::ZeroReal: return "Zero Real";
    }
    // Reached only by a value outside the listed enumerators, such as a cast integer; callers get
    // an empty string rather than null.
    return "";
}

}  // namespace Dsp
}  // namespace ORV
