// Orders 13 to 50 (and the normalisation at every order): every family stays stable, the
// monotone families stay monotone, and edges sit where their conventions put them.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stages/dsp/kit/Catalogue.h"

using namespace ORV::Dsp;

namespace {

// Builds the named design in form 1 without smoothing and applies the values by position. The
// created object is used unchecked, so the name has to be one the catalogue knows.
std::unique_ptr<Filter> Make(const std::string& name, const std::vector<double>& values) {
    std::unique_ptr<Filter> f = CreateByName(name, 1, false);
    Params p{};
    // Slot i takes values[i], so the list must follow the design's own parameter order, for
    // instance sample rate, order, cutoff. Slots beyond the list keep the zero from the
    // initialiser.
    for (size_t i = 0; i < values.size(); ++i) p[i] = values[i];
    f->SetParams(p);
    return f;
}

// The frequency is a fraction of the sample rate, so 0.5 is the Nyquist frequency. A magnitude of
// 0.5 gives -6.02 dB, and an exact zero gives minus infinity, which callers have to allow for.
double Db(const Filter& f, double fn) { return 20.0 * std::log10(std::abs(f.Response(fn))); }

// Parameters for a design by its parameter names; fc is the edge or centre.
std::vector<double> ParamsFor(const Filter& f, int order, double fc) {
    // Values are pushed in the index order of the design's parameters, so the result can go
    // straight to Make. Only the parameter ids of f are read, so f itself needs no parameters set.
    std::vector<double> v;
    for (int i = 0; i < f.NumParams(); ++i) {
        switch (f.ParamIdAt(i)) {
            // A sample rate of 1 makes every frequency here already normalised, so the same fc can
            // be handed to Response.
            case ParamId::SampleRate: v.push_back(1.0); break;
            case ParamId::Order: v.push_back(order); break;
            case ParamId::CutoffFrequency:
            case ParamId::CenterFrequency: v.push_back(fc); break;
            // Half of this lies on each side of the centre: a centre of 0.2 gives a band from 0.16
            // to 0.24, while a centre of 0.02 would start at -0.02.
            case ParamId::BandwidthHz: v.push_back(0.08); break;
            case ParamId::Gain: v.push_back(-12.0); break;
            case ParamId::RippleDb: v.push_back(0.5); break;
            case ParamId::StopDb: v.push_back(60.0); break;
            case ParamId::TransitionWidth: v.push_back(0.0); break;
            default: v.push_back(0.0);
        }
    }
    return v;
}

// True when the magnitude never rises (sign +1) or never falls (sign -1) by more than tol dB
// between lo and hi, checked where it is above -250 dB.
bool Monotone(const Filter& f, double lo, double hi, int sign, std::string& where) {
    // The range is walked in 2000 equal steps, each compared with its neighbour only. The
    // allowance is fixed at 1e-9 dB per step and does not add up over the range.
    double prev = Db(f, lo);
    for (int i = 1; i <= 2000; ++i) {
        const double fn = lo + (hi - lo) * i / 2000.0;
        const double d = Db(f, fn);
        // Multiplying by sign lets one test serve both directions: with +1 a rise of 0.001 dB
        // gives 0.001 and fails, with -1 a fall of 0.001 dB does. Both neighbours must be above
        // the floor, which keeps out minus infinity at a transmission zero and rounding noise deep
        // in the stop band.
        if (d > -250.0 && prev > -250.0 && sign * (d - prev) > 1e-9) {
            where = "at " + std::to_string(fn) + ": " + std::to_string(prev) + " -> " + std::to_string(d);
            return false;
        }
        // Updated even when the pair was skipped, so the next comparison is still between adjacent
        // points.
        prev = d;
    }
    return true;
}

}  // namespace

TEST(DspHighOrder, EveryPrototypeDesignStableUpToOrder50) {
    for (const CatalogueEntry& e : Catalogue()) {
        const std::string name = e.name;
        // These designs take no order parameter. Searching backwards from position 0 can only
        // match at the start, so this is a prefix test.
        if (name.rfind("RBJ", 0) == 0 || name.rfind("Custom", 0) == 0) continue;
        for (int order = 13; order <= 50; ++order)
            for (double fc : {0.02, 0.2, 0.4}) {
                // Created only so that ParamsFor can read which parameters the design has; the
                // filter under test is built separately below.
                std::unique_ptr<Filter> probe = CreateByName(name, 1, false);
                // Matches band pass, band stop and band shelf alike, all of which take a centre
                // and a bandwidth in place of a cutoff.
                const bool band = name.find("Band") != std::string::npos;
                if (band && fc == 0.02) continue;  // the band would reach below 0 Hz
                // The loop variable is a copy, so the change lasts for this pass only. The band
                // then runs from 0.31 to 0.39.
                if (band && fc == 0.4) fc = 0.35;
                std::unique_ptr<Filter> f = Make(name, ParamsFor(*probe, order, fc));
                ASSERT_TRUE(f->IsUsable()) << name << " N=" << order << " fc=" << fc;
                // A pole strictly inside the unit circle gives a decaying response; one on the
                // circle would already ring for ever, hence the strict bound.
                for (const PoleZeroPair& pz : f->PoleZeros())
                    ASSERT_LT(std::abs(pz.poles[0]), 1.0) << name << " N=" << order;
                // High designs are sampled at Nyquist and the others at 0 Hz, the middle of a low
                // or high pass band. A response of zero there would give minus infinity and fail
                // the finite check below.
                const double passDb = Db(*f, name.find("High") != std::string::npos ? 0.5 : 0.0);
                if (name.find("Pass") != std::string::npos && name.find("Band") == std::string::npos)
                    ASSERT_TRUE(std::isfinite(passDb)) << name;
            }
    }
}

TEST(DspHighOrder, MonotoneFamiliesStayMonotoneUpToOrder50) {
    struct Case { const char* name; double lo, hi; int sign; };
    const std::vector<Case> cases = {
        {"Butterworth Low Pass", 0.0, 0.5, +1}, {"Butterworth High Pass", 0.0, 0.5, -1},
        {"Bessel Low Pass", 0.0, 0.5, +1},      {"Bessel High Pass", 0.0, 0.5, -1},
        {"Legendre Low Pass", 0.0, 0.5, +1},    {"Legendre High Pass", 0.0, 0.5, -1},
        // Chebyshev II is monotone in its pass band, Chebyshev I in its stop band.
        {"Chebyshev II Low Pass", 0.0, 0.1, +1}, {"Chebyshev I Low Pass", 0.1, 0.5, +1},
    };
    for (const Case& c : cases)
        for (int order = 1; order <= 50; ++order) {
            std::unique_ptr<Filter> probe = CreateByName(c.name, 1, false);
            // The cutoff of 0.1 is also the limit written into the two Chebyshev rows above;
            // changing one means changing the other.
            std::unique_ptr<Filter> f = Make(c.name, ParamsFor(*probe, order, 0.1));
            std::string where;
            ASSERT_TRUE(Monotone(*f, c.lo, c.hi, c.sign, where)) << c.name << " N=" << order << " " << where;
        }
}

TEST(DspHighOrder, EdgesWhereTheConventionsPutThem) {
    for (int order = 1; order <= 50; ++order) {
        // For all three families the edge is the half-power point at every order: 10 log10(1/2) =
        // -3.0103 dB. The high pass forms share it because their edge maps to the same prototype
        // frequency.
        for (const char* name : {"Butterworth Low Pass", "Bessel Low Pass", "Legendre Low Pass",
                                 "Butterworth High Pass", "Bessel High Pass", "Legendre High Pass"})
            EXPECT_NEAR(Db(*Make(name, {1.0, double(order), 0.15}), 0.15), -3.0103, 1e-4)
                << name << " N=" << order;
        // Here the edge is where the response leaves the ripple band, so the level is minus the
        // ripble parameter, not -3 dB.
        EXPECT_NEAR(Db(*Make("Chebyshev I Low Pass", {1.0, double(order), 0.15, 0.5}), 0.15), -0.5, 1e-7)
            << "N=" << order;
        // This family's edge is the start of the stop band, so the level there is minus the
        // attenuation parameter.
        EXPECT_NEAR(Db(*Make("Chebyshev II Low Pass", {1.0, double(order), 0.15, 60.0}), 0.15), -60.0, 1e-6)
            << "N=" << order;
        // As with Chebyshev I, the cutoff ends the pass band and the level is minus the ripple.
        EXPECT_NEAR(Db(*Make("Elliptic Low Pass", {1.0, double(order), 0.15, 0.5, 0.0}), 0.15), -0.5, 1e-6)
            << "N=" << order;
    }
}

// Legendre at high order against its exact characteristic polynomial.
TEST(DspHighOrder, LegendreMatchesExactPolynomialAtOrder50) {
    for (int order : {20, 33, 50}) {
        // Coefficients are in ascending powers of the squared frequency. They alternate in sign,
        // so summing them in floating point would lose digits to cancellation at high order; the
        // rational type avoids that.
        const std::vector<ExactRational> L = LegendreCharacteristic(order);
        std::unique_ptr<Filter> f = Make("Legendre Low Pass", {1.0, double(order), 0.1});
        // The bilinear transform warps frequency by tan(pi f), so dividing two warped values gives
        // the analog frequency relative to the edge.
        const double wc = std::tan(M_PI * 0.1);
        for (double fn : {0.02, 0.05, 0.08, 0.095, 0.1, 0.104, 0.12}) {
            const double x = std::tan(M_PI * fn) / wc;
            const ExactRational u = ExactRational(x) * ExactRational(x);
            ExactRational v = 0;
            // Horner's scheme from the highest power down. For order 3 this is ((3u - 3)u + 1)u +
            // 0, which is 1 at u = 1. Testing before decrementing lets the unsigned index stop at
            // 0 without wrapping.
            for (size_t i = L.size(); i-- > 0;) v = v * u + L[i];
            // At the edge x, u and v are all 1, so the expected magnitude is 1/sqrt(2), or 0.7071.
            const double expected = 1.0 / std::sqrt(1.0 + double(v));
            EXPECT_NEAR(std::abs(f->Response(fn)), expected, 1e-8 * expected)
                << "N=" << order << " f=" << fn;
        }
    }
}

// Elliptic at high order: ripple bounded in the pass band, attenuation reached in the stop band.
TEST(DspHighOrder, EllipticBandsHoldUpToOrder50) {
    for (int order : {13, 20, 30, 40, 50}) {
        const double rp = 0.5, width = 0.0, fc = 0.05;
        std::unique_ptr<Filter> f = Make("Elliptic Low Pass", {1.0, double(order), fc, rp, width});
        ASSERT_TRUE(f->IsUsable());
        // Capped because at high order the theoretical attenuation can exceed what a
        // double-precision cascade resolves; 250 dB is a magnitude of about 3e-13.
        const double stopDb = std::min(EllipticStopDb(order, rp, width), 250.0);
        // Analog stop edge (1 + e^0) x the prewarped pass edge, back to a digital frequency.
        const double fStop = std::atan(EllipticStopEdge(width) * std::tan(M_PI * fc)) / M_PI;
        // Each pass checks one point of the pass band and one of the stop band, with both ends
        // included. For fc = 0.05 the stop band starts near 0.0977, and the transition between the
        // two is left unchecked.
        for (int i = 0; i <= 400; ++i) {
            const double fp = fc * i / 400.0;
            const double d = Db(*f, fp);
            ASSERT_LE(d, 1e-7) << order;
            ASSERT_GE(d, -rp - 1e-6) << order << " f=" << fp;
            const double fs = fStop + (0.5 - fStop) * i / 400.0;
            ASSERT_LE(Db(*f, fs), -stopDb + 1e-6) << order << " f=" << fs;
        }
    }
}
