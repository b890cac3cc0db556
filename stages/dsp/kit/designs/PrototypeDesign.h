// Designs built from an analog prototype: the prototype of the family at the chosen order is
// transformed (low pass, high pass, band pass, band stop, or a low shelf carried the same
// ways) with prewarped edges and taken to the z plane by the bilinear transform.
//
// Band designs place their edges at centre -/+ bandwidth / 2 (Hz), each prewarped; the
// analog centre is the geometric mean of the prewarped edges. A design whose order is not
// 1..MaxPoles (whole part), or whose edges do not lie strictly between 0 and half the
// sample rate, leaves the cascade unusable.
#pragma once

#include <string>

#include "stages/dsp/kit/Cascade.h"
#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

enum class Shape { LowPass, HighPass, BandPass, BandStop, LowShelf, HighShelf, BandShelf };

const char* ShapeName(Shape s);  // "Low Pass", ...

// Whole part of value as an order when it is 1..maxPoles.
bool ReadOrder(double value, int maxPoles, int& order);

// Carries a low-pass (or low-shelf) prototype to the z plane as the shape asks.
void DesignFromPrototype(Shape shape, const ZpkLayout& proto, double sampleRate,
                         double frequency, double bandwidthHz, Cascade& cascade);

// Parameters a shape takes before the family's own ones.
int ShapeParamCount(Shape s);
ParamId ShapeParam(Shape s, int index);

// The default half of a design: no raw coefficients.
struct DesignCore {
    bool RawCoefficients(BiquadCoefficients&) const { return false; }
};

// Family traits provide:
//   static const char* FamilyName();
//   static int ExtraCount(); static ParamId Extra(int i);
//   static ZpkLayout Pass(int order, const double* extra);
//   static ZpkLayout Shelf(int order, double gainDb, const double* extra);
template <class Family, Shape S, int MaxPoles>
struct PrototypeDesign : DesignCore {
    static const char* Name() {
        static const std::string name = std::string(Family::FamilyName()) + " " + ShapeName(S);
        return name.c_str();
    }
    static int NumParams() { return ShapeParamCount(S) + Family::ExtraCount(); }
    static ParamId Param(int i) {
        return i < ShapeParamCount(S) ? ShapeParam(S, i) : Family::Extra(i - ShapeParamCount(S));
    }

    void Design(const Params& p, Cascade& cascade) {
        int order = 0;
        if (!ReadOrder(p[1], MaxPoles, order)) return cascade.SetInvalid();
        const double* extra = p.data() + ShapeParamCount(S);
        const bool band = (S == Shape::BandPass || S == Shape::BandStop || S == Shape::BandShelf);
        const double bw = band ? p[3] : 0.0;
        ZpkLayout proto;
        switch (S) {
            case Shape::LowShelf:
            case Shape::HighShelf: proto = Family::Shelf(order, p[3], extra); break;
            case Shape::BandShelf: proto = Family::Shelf(order, p[4], extra); break;
            default: proto = Family::Pass(order, extra); break;
        }
        DesignFromPrototype(S, proto, p[0], p[2], bw, cascade);
    }
};

}  // namespace Dsp
}  // namespace ORV
