// A chain of biquad sections with the pole/zero pair each was built from.
#pragma once

#include <vector>

#include "stages/dsp/kit/Bilinear.h"
#include "stages/dsp/kit/Biquad.h"

namespace ORV {
namespace Dsp {

class Cascade {
public:
    // Marks the cascade as not realisable (a degenerate or out-of-range design); it then
    // holds no section.
    void SetInvalid();
    // Groups a digital layout into sections: conjugate pole pairs first, real poles two by
    // two, an odd real pole last as a first-order section; each section takes the nearest
    // remaining zeros. The gain is spread evenly over the sections.
    void SetLayout(const ZpkLayout& digital);
    // One section from raw coefficients.
    void SetSingle(const BiquadCoefficients& raw);

    int NumSections() const { return int(mSections.size()); }
    const Biquad& Section(int i) const { return mSections[i]; }
    const std::vector<PoleZeroPair>& PoleZeros() const { return mPairs; }

    // Product of the sections' responses at a normalised frequency.
    complex_t Response(double normalizedFrequency) const;

    // Designed without fault, every coefficient finite and every section stable.
    bool IsUsable() const;

private:
    std::vector<Biquad> mSections;
    std::vector<PoleZeroPair> mPairs;
    bool mValid = false;
};

}  // namespace Dsp
}  // namespace ORV
