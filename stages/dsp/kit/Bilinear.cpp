/*
 * Turns an analog low-pass prototype, given as zeros, poles and a gain, into a digital filter of
 * the wanted kind. An edge in Hz goes through Prewarp, one of the LowPassTo functions moves the
 * roots to that edge or band, and BilinearTransform maps the result to the z-plane. Prewarp and
 * BilinearTransform share the scaling s = (z - 1) / (z + 1), so they must change together. Each
 * step returns a new layout and leaves its input alone.
 */
#include "stages/dsp/kit/Bilinear.h"

#include <cmath>

namespace ORV {
namespace Dsp {

namespace {
// Product of (sign - x) over the roots; an empty list gives 1.
complex_t Product(const std::vector<complex_t>& v, double sign) {
    complex_t p = 1.0;
    for (const complex_t& x : v) p *= (sign - x);
    return p;
}
}  // namespace

// A quarter of the sample rate gives tan(pi/4) = 1; the result grows without bound towards half
// the rate.
double Prewarp(double f, double fs) { return std::tan(M_PI * f / fs); }

ZpkLayout LowPassToLowPass(const ZpkLayout& proto, double w0) {
    ZpkLayout out;
    for (const complex_t& z : proto.zeros) out.zeros.push_back(z * w0);
    for (const complex_t& p : proto.poles) out.poles.push_back(p * w0);
    const int degree = int(proto.poles.size()) - int(proto.zeros.size());
    // Keeps the level at zero frequency: a pole at -1 with gain 1 and w0 = 0.5 becomes a pole at
    // -0.5 with gain 0.5, still 1 at s = 0.
    out.gain = proto.gain * std::pow(w0, degree);
    return out;
}

// Inverts each root, so the prototype must have none at 0.
ZpkLayout LowPassToHighPass(const ZpkLayout& proto, double w0) {
    ZpkLayout out;
    for (const complex_t& z : proto.zeros) out.zeros.push_back(w0 / z);
    for (const complex_t& p : proto.poles) out.poles.push_back(w0 / p);
    const int degree = int(proto.poles.size()) - int(proto.zeros.size());
    for (int i = 0; i < degree; ++i) out.zeros.push_back(0.0);
    // H(s) at s -> 1/s: gain * prod(-z) / prod(-p) keeps the level far from the edge.
    out.gain = proto.gain * (Product(proto.zeros, 0.0) / Product(proto.poles, 0.0)).real();
    return out;
}

namespace {
// Each root x becomes the two solutions of s^2 - x*bw*s + w0^2 = 0, which doubles the order. The
// square root is complex, so a narrow band yields a pair off the real axis.
void SplitBand(const std::vector<complex_t>& in, double w0, double bw, std::vector<complex_t>& out) {
    for (const complex_t& x : in) {
        const complex_t h = x * (bw / 2.0);
        const complex_t r = std::sqrt(h * h - w0 * w0);
        out.push_back(h + r);
        out.push_back(h - r);
    }
}
}  // namespace

ZpkLayout LowPassToBandPass(const ZpkLayout& proto, double w0, double bw) {
    ZpkLayout out;
    SplitBand(proto.zeros, w0, bw, out.zeros);
    SplitBand(proto.poles, w0, bw, out.poles);
    const int degree = int(proto.poles.size()) - int(proto.zeros.size());
    // Half of the zeros missing after the split lie at 0; the others stay at infinity, where
    // BilinearTransform picks them up.
    for (int i = 0; i < degree; ++i) out.zeros.push_back(0.0);
    out.gain = proto.gain * std::pow(bw, degree);
    return out;
}

ZpkLayout LowPassToBandStop(const ZpkLayout& proto, double w0, double bw) {
    ZpkLayout out;
    std::vector<complex_t> zi, pi;
    for (const complex_t& z : proto.zeros) zi.push_back(1.0 / z);
    for (const complex_t& p : proto.poles) pi.push_back(1.0 / p);
    SplitBand(zi, w0, bw, out.zeros);
    SplitBand(pi, w0, bw, out.poles);
    const int degree = int(proto.poles.size()) - int(proto.zeros.size());
    for (int i = 0; i < degree; ++i) {
        // Zeros at infinity in the prototype land on the centre of the stopped band, one pair for
        // each.
        out.zeros.push_back(complex_t(0.0, w0));
        out.zeros.push_back(complex_t(0.0, -w0));
    }
    out.gain = proto.gain * (Product(proto.zeros, 0.0) / Product(proto.poles, 0.0)).real();
    return out;
}

ZpkLayout BilinearTransform(const ZpkLayout& analog) {
    ZpkLayout out;
    for (const complex_t& z : analog.zeros) out.zeros.push_back((1.0 + z) / (1.0 - z));
    for (const complex_t& p : analog.poles) out.poles.push_back((1.0 + p) / (1.0 - p));
    const int degree = int(analog.poles.size()) - int(analog.zeros.size());
    // Zeros at infinity map to z = -1, half the sample rate, which leaves as many zeros as poles.
    for (int i = 0; i < degree; ++i) out.zeros.push_back(-1.0);
    // A pole at -0.5 with gain 0.5 gives a pole at 1/3 and a gain of 0.5 / 1.5 = 1/3; with the
    // zero at -1 the level at z = 1 is again 1.
    out.gain = analog.gain * (Product(analog.zeros, 1.0) / Product(analog.poles, 1.0)).real();
    return out;
}

// Equals 1 - (1 + s) / (1 - s) without the subtraction: for s = -1e-17 that form rounds to 0, this
// one gives 2e-17.
double BilinearDistanceFromOne(double s) { return -2.0 * s / (1.0 - s); }

}  // namespace Dsp
}  // namespace ORV
