// Traits of the prototype families and their design classes, one alias per shape the family
// offers (capacity MaxPoles poles of the prototype).
#pragma once

#include "stages/dsp/kit/designs/PrototypeDesign.h"

namespace ORV {
namespace Dsp {

// Each family struct has the same static members, so they can stand in for one another as a
// template argument. Pass gives the low-pass prototype and Shelf the low shelf; n is the order, g
// the shelf gain in dB, and the pointer leads to the extra parameters.
struct ButterworthFamily {
    static const char* FamilyName() { return "Butterworth"; }
    static int ExtraCount() { return 0; }
    // ExtraCount is 0, so there is no valid index; SampleRate only gives the function something to
    // return.
    static ParamId Extra(int) { return ParamId::SampleRate; }
    static ZpkLayout Pass(int n, const double*) { return ButterworthPrototype(n); }
    static ZpkLayout Shelf(int n, double g, const double*) { return ButterworthLowShelf(n, g); }
};

// The single extra value is the ripple in dB. Pass and Shelf both read it from e[0], but the shelf
// function takes it after the gain, and since both are doubles the compiler would not notice a
// swap.
struct ChebyshevIFamily {
    static const char* FamilyName() { return "Chebyshev I"; }
    static int ExtraCount() { return 1; }
    static ParamId Extra(int) { return ParamId::RippleDb; }
    static ZpkLayout Pass(int n, const double* e) { return ChebyshevIPrototype(n, e[0]); }
    static ZpkLayout Shelf(int n, double g, const double* e) { return ChebyshevILowShelf(n, g, e[0]); }
};

// Here e[0] is the stop-band attenuation in dB and not a ripple; 40 dB leads to an eps of about
// 0.01 in the prototype.
struct ChebyshevIIFamily {
    static const char* FamilyName() { return "Chebyshev II"; }
    static int ExtraCount() { return 1; }
    static ParamId Extra(int) { return ParamId::StopDb; }
    static ZpkLayout Pass(int n, const double* e) { return ChebyshevIIPrototype(n, e[0]); }
    static ZpkLayout Shelf(int n, double g, const double* e) { return ChebyshevIILowShelf(n, g, e[0]); }
};

// The order of Extra is a contract with Pass: index 0 is the ripple and index 1 the transition
// width, matching e[0] and e[1]. Changing one without the other would feed each value to the wrong
// argument.
struct EllipticFamily {
    static const char* FamilyName() { return "Elliptic"; }
    static int ExtraCount() { return 2; }
    static ParamId Extra(int i) { return i == 0 ? ParamId::RippleDb : ParamId::TransitionWidth; }
    static ZpkLayout Pass(int n, const double* e) { return EllipticPrototype(n, e[0], e[1]); }
    // There is no elliptic shelf, so this returns the NaN-gain layout and the aliases below leave
    // the shelf shapes out.
    static ZpkLayout Shelf(int, double, const double*) { return InvalidLayout(); }
};

// Takes no extra parameters, so the order, and for a shelf the gain, settle the prototype.
struct BesselFamily {
    static const char* FamilyName() { return "Bessel"; }
    static int ExtraCount() { return 0; }
    static ParamId Extra(int) { return ParamId::SampleRate; }
    static ZpkLayout Pass(int n, const double*) { return BesselPrototype(n); }
    static ZpkLayout Shelf(int n, double g, const double*) { return BesselLowShelf(n, g); }
};

// LegendrePrototype accepts orders 1 to 50 and returns the invalid layout outside that range, so a
// larger MaxPoles gains nothing. Shelves are refused at every order.
struct LegendreFamily {
    static const char* FamilyName() { return "Legendre"; }
    static int ExtraCount() { return 0; }
    static ParamId Extra(int) { return ParamId::SampleRate; }
    static ZpkLayout Pass(int n, const double*) { return LegendrePrototype(n); }
    static ZpkLayout Shelf(int, double, const double*) { return InvalidLayout(); }
};

// ShapeId serves both as the alias name and as the Shape enumerator, so the two must be spelled
// alike. In Butterworth::Design, the LowPass line makes LowPass<8> mean
// PrototypeDesign<ButterworthFamily, Shape::LowPass, 8>.
#define ORV_DSP_FAMILY_DESIGN(Family, ShapeId)                                                  \
    template <int MaxPoles>                                                                     \
    using ShapeId = PrototypeDesign<Family, Shape::ShapeId, MaxPoles>;

namespace Butterworth {
namespace Design {
// The alias names repeat from family to family, so each set needs its own namespace to avoid a
// clash.
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, BandStop)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, LowShelf)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, HighShelf)
ORV_DSP_FAMILY_DESIGN(ButterworthFamily, BandShelf)
}  // namespace Design
}  // namespace Butterworth

namespace ChebyshevI {
namespace Design {
// The ripple parameter applies to all seven shapes, the shelves included.
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, BandStop)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, LowShelf)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, HighShelf)
ORV_DSP_FAMILY_DESIGN(ChebyshevIFamily, BandShelf)
}  // namespace Design
}  // namespace ChebyshevI

namespace ChebyshevII {
namespace Design {
// All seven shapes are offered, as Shelf is implemented here too; each takes the stop-band
// attenuation as its extra.
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, BandStop)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, LowShelf)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, HighShelf)
ORV_DSP_FAMILY_DESIGN(ChebyshevIIFamily, BandShelf)
}  // namespace Design
}  // namespace ChebyshevII

namespace Elliptic {
namespace Design {
// Only the four pass and stop shapes appear; a shelf alias added here would compile but yield the
// invalid layout.
ORV_DSP_FAMILY_DESIGN(EllipticFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(EllipticFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(EllipticFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(EllipticFamily, BandStop)
}  // namespace Design
}  // namespace Elliptic

namespace Bessel {
namespace Design {
// Of the shelves, only the low one has an alias in this family.
ORV_DSP_FAMILY_DESIGN(BesselFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(BesselFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(BesselFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(BesselFamily, BandStop)
ORV_DSP_FAMILY_DESIGN(BesselFamily, LowShelf)
}  // namespace Design
}  // namespace Bessel

namespace Legendre {
namespace Design {
// As with the elliptic family, the list ends at BandStop because Shelf has no valid result.
ORV_DSP_FAMILY_DESIGN(LegendreFamily, LowPass)
ORV_DSP_FAMILY_DESIGN(LegendreFamily, HighPass)
ORV_DSP_FAMILY_DESIGN(LegendreFamily, BandPass)
ORV_DSP_FAMILY_DESIGN(LegendreFamily, BandStop)
}  // namespace Design
}  // namespace Legendre

#undef ORV_DSP_FAMILY_DESIGN

}  // namespace Dsp
}  // namespace ORV
