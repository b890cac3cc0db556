/*
 * Turns an analog low-pass or low-shelf prototype into a digital cascade of the wanted shape.
 * DesignFromPrototype checks the edges, prewarps them, transforms the prototype in the analog
 * domain and hands the bilinear result to the cascade; refused input ends in SetInvalid instead.
 * The parameter tables fix the slots that PrototypeDesign::Design reads by number, so the two must
 * change together.
 */
#include "stages/dsp/kit/designs/PrototypeDesign.h"

#include <cmath>

#include "stages/dsp/kit/Bilinear.h"

namespace ORV {
namespace Dsp {

const char* ShapeName(Shape s) {
    switch (s) {
        case Shape::LowPass: return "Low Pass";
        case Shape::HighPass: return "High Pass";
        case Shape::BandPass: return "Band Pass";
        case Shape::BandStop: return "Band Stop";
        case Shape::LowShelf: return "Low Shelf";
        case Shape::HighShelf: return "High Shelf";
        case Shape::BandShelf: return "Band Shelf";
    }
    return "";
}

// The range is checked before the cast, since converting an out-of-range double to int is
// undefined. With maxPoles 8, 4.9 gives 4 and 0.9 is refused; on refusal order keeps its old
// value.
bool ReadOrder(double value, int maxPoles, int& order) {
    if (!std::isfinite(value)) return false;
    const double whole = std::trunc(value);
    if (whole < 1.0 || whole > double(maxPoles)) return false;
    order = int(whole);
    return true;
}

// Also the offset at which the family's extra parameters start in Params.
int ShapeParamCount(Shape s) {
    switch (s) {
        case Shape::LowPass:
        case Shape::HighPass: return 3;
        case Shape::BandPass:
        case Shape::BandStop:
        case Shape::LowShelf:
        case Shape::HighShelf: return 4;
        case Shape::BandShelf: return 5;
    }
    return 0;
}

// The index must lie in 0..ShapeParamCount(s) - 1; it is not checked here.
ParamId ShapeParam(Shape s, int index) {
    static const ParamId pass[] = {ParamId::SampleRate, ParamId::Order, ParamId::CutoffFrequency};
    static const ParamId band[] = {ParamId::SampleRate, ParamId::Order, ParamId::CenterFrequency,
                                   ParamId::BandwidthHz};
    static const ParamId shelf[] = {ParamId::SampleRate, ParamId::Order,
                                    ParamId::CutoffFrequency, ParamId::Gain};
    static const ParamId bandShelf[] = {ParamId::SampleRate, ParamId::Order,
                                        ParamId::CenterFrequency, ParamId::BandwidthHz,
                                        ParamId::Gain};
    switch (s) {
        case Shape::LowPass:
        case Shape::HighPass: return pass[index];
        case Shape::BandPass:
        case Shape::BandStop: return band[index];
        case Shape::LowShelf:
        case Shape::HighShelf: return shelf[index];
        case Shape::BandShelf: return bandShelf[index];
    }
    return ParamId::SampleRate;
}

namespace {
// Both ends are excluded: the bilinear transform puts half the sample rate at infinite analog
// frequency.
bool InsideBand(double f, double fs) { return std::isfinite(f) && f > 0.0 && f < 0.5 * fs; }
}  // namespace

void DesignFromPrototype(Shape shape, const ZpkLayout& proto, double fs, double frequency,
                         double bandwidthHz, Cascade& cascade) {
    if (!std::isfinite(proto.gain) || !std::isfinite(fs) || !(fs > 0.0))
        return cascade.SetInvalid();
    ZpkLayout analog;
    switch (shape) {
        case Shape::LowPass:
        case Shape::HighPass:
        case Shape::LowShelf:
        case Shape::HighShelf: {
            if (!InsideBand(frequency, fs)) return cascade.SetInvalid();
            const double w = Prewarp(frequency, fs);
            // A high shelf is the low-shelf prototype turned over by the high-pass transform,
            // which moves its gain to the top end.
            const bool high = (shape == Shape::HighPass || shape == Shape::HighShelf);
            analog = high ? LowPassToHighPass(proto, w) : LowPassToLowPass(proto, w);
            break;
        }
        case Shape::BandPass:
        case Shape::BandStop:
        case Shape::BandShelf: {
            const double f1 = frequency - 0.5 * bandwidthHz;
            const double f2 = frequency + 0.5 * bandwidthHz;
            // Centre 1000 with bandwidth 400 gives edges 800 and 1200; centre 100 with bandwidth
            // 300 gives -50 and is refused, as is a zero or negative bandwidth.
            if (!InsideBand(f1, fs) || !InsideBand(f2, fs) || !(f2 > f1))
                return cascade.SetInvalid();
            const double w1 = Prewarp(f1, fs), w2 = Prewarp(f2, fs);
            // With this centre both edges land on the prototype's unit edge: w1 = 2 and w2 = 8
            // give w0 = 4, bw = 6, and (64 - 16) / (6 x 8) = 1.
            const double w0 = std::sqrt(w1 * w2), bw = w2 - w1;
            analog = (shape == Shape::BandStop) ? LowPassToBandStop(proto, w0, bw)
                                                : LowPassToBandPass(proto, w0, bw);
            break;
        }
    }
    cascade.SetLayout(BilinearTransform(analog));
}

}  // namespace Dsp
}  // namespace ORV
