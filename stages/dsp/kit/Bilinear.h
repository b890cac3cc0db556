// Analog zero/pole/gain layouts, the analog frequency transforms with prewarping, and the
// bilinear transform s = (z - 1) / (z + 1) that carries them to the z plane.
#pragma once

#include <vector>

#include "stages/dsp/kit/Types.h"

namespace ORV {
namespace Dsp {

// H(s) = gain * prod(s - zeros) / prod(s - poles), or the same in z.
struct ZpkLayout {
    std::vector<complex_t> zeros;
    std::vector<complex_t> poles;
    double gain = 1.0;
};

// Prewarped analog frequency of a digital frequency f at sample rate fs: tan(pi f / fs).
double Prewarp(double f, double fs);

// Transforms of a prototype normalised to 1 rad/s.
ZpkLayout LowPassToLowPass(const ZpkLayout& proto, double w0);
ZpkLayout LowPassToHighPass(const ZpkLayout& proto, double w0);
ZpkLayout LowPassToBandPass(const ZpkLayout& proto, double w0, double bw);
ZpkLayout LowPassToBandStop(const ZpkLayout& proto, double w0, double bw);

// Bilinear transform z = (1 + s) / (1 - s); zeros at infinity go to z = -1.
ZpkLayout BilinearTransform(const ZpkLayout& analog);
// 1 - z for the z the transform makes of a real s: -2 s / (1 - s), which keeps its digits where z
// lies close to 1 (a pole far below the sample rate).
double BilinearDistanceFromOne(double s);

}  // namespace Dsp
}  // namespace ORV
