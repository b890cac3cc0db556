/*
 * Maps design names to functions that create filter objects. Each table row pairs a name with the
 * MakeFilter instance for one design class, and CreateByName searches the rows and calls the
 * function it finds. No filter exists until then; the table holds only names and function
 * pointers.
 */
#include "stages/dsp/kit/Catalogue.h"

namespace ORV {
namespace Dsp {

namespace {
// Taking the address instantiates MakeFilter<D>, and with it the plain and smoothed objects of D
// in all four state forms. A class listed below must therefore meet the design interface described
// in Filter.h, or the table does not compile.
template <class D>
CatalogueEntry Entry(const char* name) {
    return CatalogueEntry{name, &MakeFilter<D>};
}
// Template argument for the prototype designs below: the capacity of the design, not the order a
// filter runs at, which is a parameter.
constexpr int P = kCataloguePoles;
}  // namespace

const std::vector<CatalogueEntry>& Catalogue() {
    // Built on the first call, with initialisation that C++ makes thread-safe, and shared by later
    // callers, so the returned reference stays valid until static destruction at program exit.
    static const std::vector<CatalogueEntry> entries = {
        Entry<RBJ::Design::LowPass>("RBJ Low Pass"),
        Entry<RBJ::Design::HighPass>("RBJ High Pass"),
        Entry<RBJ::Design::BandPass1>("RBJ Band Pass 1"),
        Entry<RBJ::Design::BandStop>("RBJ Band Stop"),
        Entry<RBJ::Design::LowShelf>("RBJ Low Shelf"),
        Entry<RBJ::Design::HighShelf>("RBJ High Shelf"),
        Entry<RBJ::Design::BandShelf>("RBJ Band Shelf"),
        Entry<Butterworth::Design::LowPass<P>>("Butterworth Low Pass"),
        Entry<Butterworth::Design::HighPass<P>>("Butterworth High Pass"),
        Entry<Butterworth::Design::BandPass<P>>("Butterworth Band Pass"),
        Entry<Butterworth::Design::BandStop<P>>("Butterworth Band Stop"),
        Entry<Butterworth::Design::LowShelf<P>>("Butterworth Low Shelf"),
        Entry<Butterworth::Design::HighShelf<P>>("Butterworth High Shelf"),
        Entry<Butterworth::Design::BandShelf<P>>("Butterworth Band Shelf"),
        Entry<ChebyshevI::Design::LowPass<P>>("Chebyshev I Low Pass"),
        Entry<ChebyshevI::Design::HighPass<P>>("Chebyshev I High Pass"),
        Entry<ChebyshevI::Design::BandPass<P>>("Chebyshev I Band Pass"),
        Entry<ChebyshevI::Design::BandStop<P>>("Chebyshev I Band Stop"),
        Entry<ChebyshevI::Design::LowShelf<P>>("Chebyshev I Low Shelf"),
        Entry<ChebyshevI::Design::HighShelf<P>>("Chebyshev I High Shelf"),
        Entry<ChebyshevI::Design::BandShelf<P>>("Chebyshev I Band Shelf"),
        Entry<ChebyshevII::Design::LowPass<P>>("Chebyshev II Low Pass"),
        Entry<ChebyshevII::Design::HighPass<P>>("Chebyshev II High Pass"),
        Entry<ChebyshevII::Design::BandPass<P>>("Chebyshev II Band Pass"),
        Entry<ChebyshevII::Design::BandStop<P>>("Chebyshev II Band Stop"),
        Entry<ChebyshevII::Design::LowShelf<P>>("Chebyshev II Low Shelf"),
        Entry<ChebyshevII::Design::HighShelf<P>>("Chebyshev II High Shelf"),
        Entry<ChebyshevII::Design::BandShelf<P>>("Chebyshev II Band Shelf"),
        Entry<Elliptic::Design::LowPass<P>>("Elliptic Low Pass"),
        Entry<Elliptic::Design::HighPass<P>>("Elliptic High Pass"),
        Entry<Elliptic::Design::BandPass<P>>("Elliptic Band Pass"),
        Entry<Elliptic::Design::BandStop<P>>("Elliptic Band Stop"),
        Entry<Bessel::Design::LowPass<P>>("Bessel Low Pass"),
        Entry<Bessel::Design::HighPass<P>>("Bessel High Pass"),
        Entry<Bessel::Design::BandPass<P>>("Bessel Band Pass"),
        Entry<Bessel::Design::BandStop<P>>("Bessel Band Stop"),
        Entry<Bessel::Design::LowShelf<P>>("Bessel Low Shelf"),
        Entry<Legendre::Design::LowPass<P>>("Legendre Low Pass"),
        Entry<Legendre::Design::HighPass<P>>("Legendre High Pass"),
        Entry<Legendre::Design::BandPass<P>>("Legendre Band Pass"),
        Entry<Legendre::Design::BandStop<P>>("Legendre Band Stop"),
        Entry<Custom::Design::OnePole>("Custom One-Pole"),
        Entry<Custom::Design::TwoPole>("Custom Two-Pole"),
    };
    return entries;
}

// The match is exact, including case and spaces, and the first matching row decides: a form
// outside 0..3 then yields null from the maker. The caller owns the result. A new object has no
// sections yet, so it reports IsUsable() false and passes samples through unfiltered until
// SetParams is called.
std::unique_ptr<Filter> CreateByName(const std::string& name, int form, bool smoothed) {
    for (const CatalogueEntry& e : Catalogue())
        if (name == e.name) return std::unique_ptr<Filter>(e.make(form, smoothed));
    return nullptr;
}

}  // namespace Dsp
}  // namespace ORV
