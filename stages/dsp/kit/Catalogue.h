// The designs the filter stage offers, by reported name, each creatable in the four state
// forms (0 direct form I, 1 direct form II, 2 transposed direct form I, 3 transposed direct
// form II), plain or smoothed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stages/dsp/kit/Dsp.h"

namespace ORV {
namespace Dsp {

// Pole capacity of the prototype designs in the catalogue.
constexpr int kCataloguePoles = 50;
// Transition length of smoothed objects, in samples.
constexpr int kSmoothingSamples = 1024;

// A new object of design D in the given form; null for a form outside 0..3.
template <class D>
Filter* MakeFilter(int form, bool smoothed) {
    switch (form) {
        case 0:
            if (smoothed) return new SmoothedFilterDesign<D, DirectFormI>(kSmoothingSamples);
            return new FilterDesign<D, DirectFormI>();
        case 1:
            if (smoothed) return new SmoothedFilterDesign<D, DirectFormII>(kSmoothingSamples);
            return new FilterDesign<D, DirectFormII>();
        case 2:
            if (smoothed) return new SmoothedFilterDesign<D, TransposedDirectFormI>(kSmoothingSamples);
            return new FilterDesign<D, TransposedDirectFormI>();
        case 3:
            if (smoothed) return new SmoothedFilterDesign<D, TransposedDirectFormII>(kSmoothingSamples);
            return new FilterDesign<D, TransposedDirectFormII>();
        default: return nullptr;
    }
}

struct CatalogueEntry {
    const char* name;
    Filter* (*make)(int form, bool smoothed);
};

// The 43 designs in catalogue order.
const std::vector<CatalogueEntry>& Catalogue();
// Creates a design by reported name; null for an unknown name or form.
std::unique_ptr<Filter> CreateByName(const std::string& name, int form, bool smoothed);

}  // namespace Dsp
}  // namespace ORV
