// Magnitude responses of the prototype designs against tables frozen from python3-scipy
// (see make_reference.py), and closed forms.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "stages/dsp/kit/DspReferenceTables.h"
#include "stages/dsp/kit/Catalogue.h"

using namespace ORV::Dsp;

namespace {

// The search is allowed to match only at position 0, so this does not scan the rest of the string.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Parameter set of a reference curve, in the design's own parameter order.
Params ReferenceParams(const Filter& f, int order) {
    // Slots are filled by parameter id and not by position, so one function serves the low, high
    // and band designs. Unused slots stay 0.
    Params p{};
    const std::string name = f.Name();
    for (int i = 0; i < f.NumParams(); ++i) {
        switch (f.ParamIdAt(i)) {
            case ParamId::SampleRate: p[i] = DspReference::kSampleRate; break;
            case ParamId::Order: p[i] = order; break;
            case ParamId::CutoffFrequency: p[i] = DspReference::kCutoff; break;
            case ParamId::CenterFrequency: p[i] = DspReference::kCenter; break;
            case ParamId::BandwidthHz: p[i] = DspReference::kBandwidth; break;
            case ParamId::RippleDb:
                // The elliptic curves were computed with a ripple of their own, so the family has
                // to be told apart by name; the parameter id is the same.
                p[i] = StartsWith(name, "Elliptic") ? DspReference::kEllipticRipple
                                                    : DspReference::kRipple;
                break;
            case ParamId::StopDb: p[i] = DspReference::kStop; break;
            case ParamId::TransitionWidth: p[i] = DspReference::kEllipticWidth; break;
            // Reports a failure but carries on with the slot at 0. A design with a gain parameter
            // would land here, so the shelves cannot be added to the tables without a new case.
            default: ADD_FAILURE() << "unexpected parameter in " << name;
        }
    }
    return p;
}

}  // namespace

TEST(DspReference, MagnitudesMatchScipyForOrdersOneToTwelve) {
    int curves = 0;
    for (const DspReference::Curve& c : DspReference::kCurves) {
        // The curves are checked with form 3 and no smoothing, so SetParams gives the final design
        // at once.
        std::unique_ptr<Filter> f = CreateByName(c.design, 3, false);
        ASSERT_TRUE(f) << c.design;
        f->SetParams(ReferenceParams(*f, c.order));
        ASSERT_TRUE(f->IsUsable()) << c.design << " N=" << c.order;
        // The table holds frequencies in the units of its sample rate, while Response expects a
        // fraction of it, hence the division.
        for (int i = 0; i < DspReference::kPoints; ++i) {
            const double ref = c.magnitude[i];
            const double got =
                std::abs(f->Response(DspReference::kFrequencies[i] / DspReference::kSampleRate));
            // Relative 1e-9, with a floor at -260 dB where both sit on a transmission zero.
            ASSERT_NEAR(got, ref, 1e-9 * ref + 1e-13)
                << c.design << " N=" << c.order << " f=" << DspReference::kFrequencies[i];
        }
        ++curves;
    }
    // Guards the loop itself: a table with curves missing or added would otherwise pass as long as
    // the remaining ones match.
    EXPECT_EQ(curves, 6 * 4 * DspReference::kOrders);
}

TEST(DspReference, EllipticStopBandFromDegreeEquation) {
    // No filter is built here: the attenuation follows from order, ripple and width alone. Orders
    // start at 1 and the table at 0, hence n - 1, and the tolerance is relative, so 60 dB allows
    // 6e-6 dB.
    for (int n = 1; n <= DspReference::kOrders; ++n)
        EXPECT_NEAR(EllipticStopDb(n, DspReference::kEllipticRipple, DspReference::kEllipticWidth),
                    DspReference::kEllipticStopDb[n - 1], 1e-7 * DspReference::kEllipticStopDb[n - 1])
            << "N=" << n;
}
