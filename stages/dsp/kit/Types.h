// Basic types of the IIR filter-design kit.
#pragma once

#include <array>
#include <complex>

namespace ORV {
namespace Dsp {

using complex_t = std::complex<double>;

// The eight-number parameter set of a design; a design reads its first NumParams entries.
constexpr int kMaxParameters = 8;
using Params = std::array<double, kMaxParameters>;

// What a parameter means; the names are those a design reports.
enum class ParamId {
    SampleRate,
    Order,
    CutoffFrequency,
    CenterFrequency,
    Resonance,
    BandwidthOctaves,
    BandwidthHz,
    Gain,
    Slope,
    RippleDb,
    StopDb,
    TransitionWidth,
    PoleRho,
    PoleTheta,
    ZeroRho,
    ZeroTheta,
    PoleReal,
    ZeroReal,
};

// Reported name of a parameter ("Sample Rate", "Cutoff Frequency", ...).
const char* ParamName(ParamId id);

// Poles and zeros of one biquad section. A first-order section holds its second pole and
// zero at the origin.
struct PoleZeroPair {
    complex_t poles[2];
    complex_t zeros[2];
};

// Coefficients of one biquad, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0;
    double a0 = 1, a1 = 0, a2 = 0;
};

}  // namespace Dsp
}  // namespace ORV
