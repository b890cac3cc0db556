// Behaviour of the filter-design kit: catalogue, closed-form responses, cookbook biquads,
// state forms, smoothing and the handling of designs that cannot be realised.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stages/dsp/kit/Catalogue.h"

using namespace ORV::Dsp;

namespace {

// Returns null for an unknown name or form before any parameter is set, so callers can test for
// that case. By default the design gets form 0 and no smoothing.
std::unique_ptr<Filter> Make(const char* name, const std::vector<double>& values, int form = 0,
                             bool smoothed = false) {
    std::unique_ptr<Filter> f = CreateByName(name, form, smoothed);
    if (!f) return f;
    Params p{};
    // Values go in by position, in the order that ParamNameAt reports; slots not given stay 0.
    for (size_t i = 0; i < values.size(); ++i) p[i] = values[i];
    f->SetParams(p);
    return f;
}

// Linear magnitude at a frequency given as a fraction of the sample rate.
double Mag(const Filter& f, double fNorm) { return std::abs(f.Response(fNorm)); }

// Each call starts its own generator from the seed, so the same n and seed give the same samples
// and a failure can be repeated.
std::vector<float> Noise(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

}  // namespace

TEST(DspCatalogue, NamesAndParameterLists) {
    struct Case {
        const char* name;
        std::vector<std::string> params;
    };
    // Parameter names are compared as whole strings, so a changed letter or unit in the kit's
    // names fails here.
    const std::string SR = "Sample Rate", N = "Order", FC = "Cutoff Frequency",
                      CF = "Center Frequency", BWO = "Bandwidth (Octaves)", BWH = "Bandwidth (Hz)",
                      G = "Gain", RP = "Ripple dB", ST = "Stopband dB";
    // The position in each list is the slot index that Make fills, so the value lists in the tests
    // below depend on this order as well.
    const std::vector<Case> cases = {
        {"RBJ Low Pass", {SR, FC, "Resonance"}},
        {"RBJ High Pass", {SR, FC, "Resonance"}},
        {"RBJ Band Pass 1", {SR, CF, BWO}},
        {"RBJ Band Stop", {SR, CF, BWO}},
        {"RBJ Low Shelf", {SR, FC, G, "Slope"}},
        {"RBJ High Shelf", {SR, FC, G, "Slope"}},
        {"RBJ Band Shelf", {SR, CF, G, BWO}},
        {"Butterworth Low Pass", {SR, N, FC}},
        {"Butterworth Band Stop", {SR, N, CF, BWH}},
        {"Butterworth High Shelf", {SR, N, FC, G}},
        {"Butterworth Band Shelf", {SR, N, CF, BWH, G}},
        {"Chebyshev I High Pass", {SR, N, FC, RP}},
        {"Chebyshev I Band Shelf", {SR, N, CF, BWH, G, RP}},
        {"Chebyshev II Band Pass", {SR, N, CF, BWH, ST}},
        {"Chebyshev II Low Shelf", {SR, N, FC, G, ST}},
        {"Elliptic Low Pass", {SR, N, FC, RP, "Transition Width"}},
        {"Elliptic Band Stop", {SR, N, CF, BWH, RP, "Transition Width"}},
        {"Bessel Low Shelf", {SR, N, FC, G}},
        {"Legendre Band Pass", {SR, N, CF, BWH}},
        {"Custom One-Pole", {SR, G, "Pole Real", "Zero Real"}},
        {"Custom Two-Pole", {SR, G, "Pole Distance", "Pole Angle", "Zero Distance", "Zero Angle"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Filter> f = CreateByName(c.name, 0, false);
        ASSERT_TRUE(f) << c.name;
        EXPECT_STREQ(f->Name(), c.name);
        // An assertion and not an expectation, because the next loop indexes the expected list by
        // the filter's own count.
        ASSERT_EQ(f->NumParams(), int(c.params.size())) << c.name;
        for (int i = 0; i < f->NumParams(); ++i) EXPECT_EQ(f->ParamNameAt(i), c.params[i]) << c.name;
    }
    // Adding or removing a design changes this number, so it has to be updated together with the
    // catalogue.
    ASSERT_EQ(Catalogue().size(), 43u);
    // Every design must exist in four forms, each with and without smoothing: 43 x 8 = 344
    // objects, all reporting the same name whatever the form.
    for (const CatalogueEntry& e : Catalogue())
        for (int form = 0; form < 4; ++form)
            for (bool smooth : {false, true}) {
                std::unique_ptr<Filter> f = CreateByName(e.name, form, smooth);
                ASSERT_TRUE(f) << e.name;
                EXPECT_STREQ(f->Name(), e.name);
            }
    // Forms run from 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(CreateByName("RBJ Low Pass", 4, false));
    // A family name alone is not enough: the lookup needs the full design name.
    EXPECT_FALSE(CreateByName("Butterworth", 0, false));
}

// |H|^2 = 1 / (1 + (W/Wc)^2N) and 1 / (1 + eps^2 T_N(W/Wc)^2) with W = tan(pi f / fs).
TEST(DspClosedForm, ButterworthAndChebyshevILowPassAfterPrewarping) {
    // A ripple of 0 marks a Butterworth row, which has no ripple parameter; any positive value
    // selects the Chebyshev formula.
    struct Case {
        const char* name;
        int order;
        double fc, ripple;
    };
    const std::vector<Case> cases = {
        {"Butterworth Low Pass", 1, 0.1, 0}, {"Butterworth Low Pass", 4, 0.05, 0},
        {"Butterworth Low Pass", 9, 0.3, 0}, {"Butterworth Low Pass", 40, 0.12, 0},
        {"Chebyshev I Low Pass", 3, 0.1, 1.0}, {"Chebyshev I Low Pass", 6, 0.2, 0.5},
        {"Chebyshev I Low Pass", 11, 0.05, 3.0}, {"Chebyshev I Low Pass", 30, 0.25, 0.1},
    };
    for (const Case& c : cases) {
        const bool cheby = c.ripple > 0;
        std::unique_ptr<Filter> f =
            cheby ? Make(c.name, {1.0, double(c.order), c.fc, c.ripple}) : Make(c.name, {1.0, double(c.order), c.fc});
        // The pointer is tested first, so a failed creation ends the test without being
        // dereferenced.
        ASSERT_TRUE(f && f->IsUsable());
        // Both edge and test frequency go through the same tangent, because the design is
        // prewarped to put its edge exactly at fc after the bilinear transform.
        const double wc = std::tan(M_PI * c.fc);
        // The ripple in dB turned into eps squared: 3 dB gives 10^0.3 - 1 = 0.995. Butterworth
        // rows get 0 here and do not use it.
        const double eps2 = std::pow(10.0, c.ripple / 10.0) - 1.0;
        // The last point is 40 x 0.0123 = 0.492. Staying below 0.5 keeps clear of the pole of the
        // tangent at Nyquist.
        for (double fn = 0.0; fn < 0.5; fn += 0.0123) {
            const double x = std::tan(M_PI * fn) / wc;
            double expected2;
            if (!cheby) {
                expected2 = 1.0 / (1.0 + std::pow(x, 2.0 * c.order));
            } else {
                // The Chebyshev polynomial needs two expressions, as acos is defined only up to 1
                // and acosh only from 1. Both give 1 at the edge, so the squared magnitude there
                // is 1 / (1 + eps2), exactly the ripple.
                const double t = x <= 1.0 ? std::cos(c.order * std::acos(x))
                                          : std::cosh(c.order * std::acosh(x));
                expected2 = 1.0 / (1.0 + eps2 * t * t);
            }
            const double expected = std::sqrt(expected2);
            // The tolerance is relative, with a tiny absolute floor for the deep stop band of the
            // high orders, where the expected value nearly vanishes.
            EXPECT_NEAR(Mag(*f, fn), expected, 1e-9 * expected + 1e-15) << c.name << " N=" << c.order << " f=" << fn;
        }
    }
}

TEST(DspClosedForm, ButterworthExampleFromTheIssue) {
    // Frequencies in hertz work as well as normalised ones: only the ratio matters, here 5e10 /
    // 1e12 = 0.05.
    std::unique_ptr<Filter> f = Make("Butterworth Low Pass", {1e12, 4, 5e10});
    EXPECT_NEAR(20 * std::log10(Mag(*f, 5e10 / 1e12)), -3.010300, 5e-7);
    // Worked through the closed form: tan(pi 0.099999) / tan(pi 0.05) is about 2.051, its 8th
    // power about 314, and 10 log10(1 + 314) gives close to 24.98 dB.
    EXPECT_NEAR(20 * std::log10(Mag(*f, 99.999e9 / 1e12)), -24.978534, 5e-7);
}

TEST(DspClosedForm, LegendrePolynomialAndPublishedThirdOrderPoles) {
    for (int n = 1; n <= 50; ++n) {
        const std::vector<ExactRational> L = LegendreCharacteristic(n);
        // The length is n + 1 whatever the order, even where low coefficients are zero. Asserted
        // first because L[0] is read next.
        ASSERT_EQ(int(L.size()), n + 1) << n;
        ExactRational at1 = 0, at0 = L[0];
        for (const ExactRational& c : L) at1 += c;
        // Equality is exact because the arithmetic is rational. A value of 1 at the edge gives the
        // half-power point, and 0 at the origin gives unit gain at 0 Hz.
        EXPECT_EQ(at1, 1) << "L_" << n << "(1)";
        EXPECT_EQ(at0, 0) << "L_" << n << "(0)";
    }
    // L_3(x) = 3x^3 - 3x^2 + x, L_4(x) = 6x^4 - 8x^3 + 3x^2.
    EXPECT_EQ(LegendreCharacteristic(3), (std::vector<ExactRational>{0, 1, -3, 3}));
    // Element i is the coefficient of x^i, so the list reads backwards from the written
    // polynomial. The sum 3 - 8 + 6 is 1, as the loop above requires.
    EXPECT_EQ(LegendreCharacteristic(4), (std::vector<ExactRational>{0, 0, 3, -8, 6}));

    ZpkLayout z = LegendrePrototype(3);
    ASSERT_EQ(z.poles.size(), 3u);
    // Sorting by imaginary part removes any dependence on the order in which the roots were found:
    // index 0 is the lower of the conjugate pair, 1 the real pole, 2 the upper.
    std::sort(z.poles.begin(), z.poles.end(),
              [](complex_t a, complex_t b) { return a.imag() < b.imag(); });
    // All real parts are negative, as a stable analog prototype needs. The three pole magnitudes
    // multiply to 0.57735, which is 1/sqrt(3), with 3 the leading coefficient of L_3.
    EXPECT_NEAR(z.poles[0].real(), -0.345186, 1e-6);
    EXPECT_NEAR(z.poles[0].imag(), -0.900866, 1e-6);
    EXPECT_NEAR(z.poles[1].real(), -0.620332, 1e-6);
    EXPECT_NEAR(z.poles[1].imag(), 0.0, 1e-12);
    EXPECT_NEAR(z.poles[2].imag(), 0.900866, 1e-6);
}

TEST(DspRbj, CookbookCoefficientsAndLowPassPeakEqualsQ) {
    // The filter report's example: fs 1e12, fc 5e10, Q 2.
    std::unique_ptr<Filter> f = Make("RBJ Low Pass", {1e12, 5e10, 2.0});
    BiquadCoefficients c;
    ASSERT_TRUE(f->RawCoefficients(c));
    // These are the coefficients before division by a0. With w0 = 2 pi 0.05, alpha = sin(w0) /
    // (2Q) = 0.309017 / 4 = 0.077254, so a0 = 1 + alpha and a2 = 1 - alpha, while a1 = -2 cos(w0).
    // The tolerances match the number of digits written.
    EXPECT_NEAR(c.a0, 1.07725, 5e-6);
    EXPECT_NEAR(c.a1, -1.90211, 5e-6);
    EXPECT_NEAR(c.a2, 0.922746, 5e-7);
    EXPECT_NEAR(c.b1, 0.0489435, 5e-8);
    EXPECT_NEAR(c.b2, 0.0244717, 5e-8);

    struct Case { double fs, f0, q; };
    // The same three checks run in hertz at two very different rates and once normalised, so a
    // dependence on absolute frequency would show.
    for (const Case& k : std::vector<Case>{{1e12, 5e10, 2.0}, {48000, 1000, 0.707}, {1, 0.3, 10}}) {
        std::unique_ptr<Filter> lp = Make("RBJ Low Pass", {k.fs, k.f0, k.q});
        std::unique_ptr<Filter> hp = Make("RBJ High Pass", {k.fs, k.f0, k.q});
        std::unique_ptr<Filter> bp = Make("RBJ Band Pass 1", {k.fs, k.f0, k.q});
        std::unique_ptr<Filter> bs = Make("RBJ Band Stop", {k.fs, k.f0, k.q});
        const double fn = k.f0 / k.fs;
        // At the corner a second-order low pass or high pass has a gain of exactly Q, whether that
        // is a peak (10) or a dip (0.707).
        EXPECT_NEAR(Mag(*lp, fn), k.q, 1e-9 * k.q);
        EXPECT_NEAR(Mag(*hp, fn), k.q, 1e-9 * k.q);
        EXPECT_NEAR(Mag(*bp, fn), k.q, 1e-9 * k.q);  // constant skirt: peak gain Q
        // The band stop has its zeros on the unit circle at the centre, so an absolute bound is
        // needed: a relative one would be zero.
        EXPECT_NEAR(Mag(*bs, fn), 0.0, 1e-9);
        // Away from resonance the gain is fixed at the open end of the band: 0 Hz for the low
        // pass, Nyquist for the high pass.
        EXPECT_NEAR(Mag(*lp, 0.0), 1.0, 1e-12);
        EXPECT_NEAR(Mag(*hp, 0.5), 1.0, 1e-12);
    }
    // Shelves: A^2 on their side, 1 on the other; band shelf A^2 at the centre.
    std::unique_ptr<Filter> ls = Make("RBJ Low Shelf", {48000, 1000, 6.0, 1.0});
    std::unique_ptr<Filter> hs = Make("RBJ High Shelf", {48000, 1000, -6.0, 1.0});
    std::unique_ptr<Filter> pk = Make("RBJ Band Shelf", {48000, 1000, 9.0, 1.0});
    EXPECT_NEAR(20 * std::log10(Mag(*ls, 0.0)), 6.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(Mag(*ls, 0.5)), 0.0, 1e-9);
    // With 6 dB, A = 10^(6/40) = 1.4125 and A^2 is the full 6 dB. The corner frequency sits at A,
    // half the gain in dB.
    EXPECT_NEAR(20 * std::log10(Mag(*ls, 1000.0 / 48000)), 3.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(Mag(*hs, 0.5)), -6.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(Mag(*pk, 1000.0 / 48000)), 9.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(Mag(*pk, 0.0)), 0.0, 1e-9);
}

TEST(DspShelves, PrototypeShelfLevels) {
    // Each row names one frequency on the shelf or at its edge, and one well outside it where the
    // gain should be back at 0 dB.
    struct Case {
        const char* name;
        std::vector<double> p;
        double fAt, dBAt;  // expected level at one frequency
        double fFar, dBFar;
    };
    const double fs = 1.0;
    const std::vector<Case> cases = {
        {"Butterworth Low Shelf", {fs, 5, 0.1, 12.0}, 0.0, 12.0, 0.5, 0.0},
        {"Butterworth Low Shelf", {fs, 5, 0.1, 12.0}, 0.1, 6.0, 0.5, 0.0},
        {"Butterworth High Shelf", {fs, 4, 0.2, -10.0}, 0.5, -10.0, 0.0, 0.0},
        {"Butterworth High Shelf", {fs, 4, 0.2, -10.0}, 0.2, -5.0, 0.0, 0.0},
        {"Butterworth Band Shelf", {fs, 3, 0.2, 0.05, 8.0}, 0.2, 8.0, 0.0, 0.0},
        {"Bessel Low Shelf", {fs, 6, 0.1, -9.0}, 0.0, -9.0, 0.5, 0.0},
        {"Chebyshev I Low Shelf", {fs, 5, 0.1, 6.0, 1.0}, 0.0, 6.0, 0.5, 0.0},
        {"Chebyshev I High Shelf", {fs, 3, 0.1, 6.0, 1.0}, 0.5, 6.0, 0.0, 0.0},
        {"Chebyshev II Low Shelf", {fs, 4, 0.1, 10.0, 30.0}, 0.0, 10.0, 0.45, 0.0},
        {"Chebyshev II Band Shelf", {fs, 4, 0.2, 0.05, 10.0, 30.0}, 0.2, 10.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Filter> f = Make(c.name, c.p);
        ASSERT_TRUE(f && f->IsUsable()) << c.name;
        // The Butterworth rows measured at the cutoff expect half the gain in dB, 6 of 12 and -5
        // of -10.
        EXPECT_NEAR(20 * std::log10(Mag(*f, c.fAt)), c.dBAt, 1e-6) << c.name << " at " << c.fAt;
        // The far level gets a much wider tolerance than the shelf level, which leaves room for a
        // small remainder outside the shelf.
        EXPECT_NEAR(20 * std::log10(Mag(*f, c.fFar)), c.dBFar, 0.05) << c.name << " at " << c.fFar;
    }
}

TEST(DspResponse, PeriodicAndConjugateSymmetric) {
    std::unique_ptr<Filter> f = Make("Elliptic Band Pass", {1.0, 5, 0.2, 0.05, 0.5, 0.0});
    ASSERT_TRUE(f->IsUsable());
    for (double fn : {0.01, 0.17, 0.2, 0.31, 0.49}) {
        const complex_t h = f->Response(fn);
        // Response depends on the frequency only through exp(2 pi i f), so whole turns must change
        // nothing beyond rounding; seven turns show that this is not limited to the first period.
        EXPECT_NEAR(std::abs(f->Response(fn + 1.0) - h), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(f->Response(fn + 7.0) - h), 0.0, 1e-12);
        // Real coefficients make the response at -f the conjugate of that at f, and by periodicity
        // 1 - f is the same point as -f: 0.49 is compared with 0.51.
        EXPECT_NEAR(std::abs(f->Response(1.0 - fn) - std::conj(h)), 0.0, 1e-12);
    }
}

TEST(DspPoleZeros, OnePairPerSectionReproducingTheResponse) {
    // The expected number of sections: an odd order 5 needs two second-order sections and one
    // first-order, so 3. A band design doubles the order, so order 4 has 8 poles in 4 sections.
    struct Case { const char* name; std::vector<double> p; size_t pairs; };
    const std::vector<Case> cases = {
        {"Butterworth Low Pass", {1.0, 5, 0.1}, 3},
        {"Chebyshev II Band Stop", {1.0, 4, 0.2, 0.05, 40}, 4},
        {"Elliptic High Pass", {1.0, 7, 0.3, 0.5, 0.0}, 4},
        {"RBJ Band Shelf", {1.0, 0.1, 6.0, 1.0}, 1},
        {"Custom One-Pole", {1.0, 0.0, 0.5, -0.25}, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Filter> f = Make(c.name, c.p);
        const std::vector<PoleZeroPair> pz = f->PoleZeros();
        ASSERT_EQ(pz.size(), c.pairs) << c.name;
        // The response from the pairs, up to the overall gain, matches the cascade's.
        auto fromPairs = [&](double fn) {
            // The normalised frequency becomes a point on the unit circle, where the product of
            // zero and pole distances gives the response. An unused pole and zero at the origin
            // contribute z/z = 1, so first-order sections need no special case.
            const complex_t z = std::polar(1.0, 2 * M_PI * fn);
            complex_t h = 1.0;
            for (const PoleZeroPair& p : pz)
                for (int k = 0; k < 2; ++k) h *= (z - p.zeros[k]) / (z - p.poles[k]);
            return h;
        };
        // Pole and zero positions do not fix the gain. It is taken once, at a frequency not used
        // below, and must then hold at all the others, in phase as well as in magnitude.
        const complex_t ratio = f->Response(0.137) / fromPairs(0.137);
        for (double fn : {0.01, 0.08, 0.23, 0.41}) {
            const complex_t expected = ratio * fromPairs(fn);
            EXPECT_NEAR(std::abs(f->Response(fn) - expected), 0.0, 1e-9 * std::abs(expected) + 1e-12)
                << c.name << " f=" << fn;
        }
        for (const PoleZeroPair& p : pz) {
            EXPECT_LT(std::abs(p.poles[0]), 1.0);
            EXPECT_LT(std::abs(p.poles[1]), 1.0);
        }
    }
    // A first-order section keeps its second pole and zero at the origin.
    std::unique_ptr<Filter> one = Make("Custom One-Pole", {1.0, 0.0, 0.5, -0.25});
    // Compared exactly: the given pole and zero must come back unchanged, not merely close after a
    // root calculation.
    EXPECT_EQ(one->PoleZeros()[0].poles[0], complex_t(0.5, 0));
    EXPECT_EQ(one->PoleZeros()[0].zeros[0], complex_t(-0.25, 0));
    EXPECT_EQ(one->PoleZeros()[0].poles[1], complex_t(0, 0));
}

// A difference equation in long double straight from the realised coefficients.
static std::vector<double> ReferenceFilter(const Filter& f, const std::vector<float>& in) {
    const auto* base = dynamic_cast<const FilterDesignBase<ChebyshevI::Design::LowPass<50>>*>(&f);
    std::vector<long double> x(in.begin(), in.end());
    // The sections run in series over the whole signal. Each overwrites x with its output, which
    // is the input of the next.
    for (int k = 0; k < base->GetCascade().NumSections(); ++k) {
        const Biquad& s = base->GetCascade().Section(k);
        // Every section starts from silence, matching a newly created filter.
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (long double& v : x) {
            // No division by a0 appears because the section's coefficients are already scaled to
            // make it 1. The feedback terms are subtracted, so a1 and a2 carry the signs of the
            // denominator polynomial.
            const long double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            // The older values must move before the newer ones replace them, and x1 has to take v
            // before v is overwritten with the output below.
            x2 = x1; x1 = v; y2 = y1; y1 = y;
            v = y;
        }
    }
    return std::vector<double>(x.begin(), x.end());
}

TEST(DspStateForms, FourFormsFilterAlikeAndCarryStateAcrossBlocks) {
    const std::vector<double> p = {1e12, 8, 5e10, 0.5};
    const std::vector<float> input = Noise(3000, 7);
    // Never processes anything: it only supplies the realised coefficients for the reference.
    std::unique_ptr<Filter> ref = Make("Chebyshev I Low Pass", p, 0);
    const std::vector<double> expected = ReferenceFilter(*ref, input);
    for (int form = 0; form < 4; ++form)
        for (bool smooth : {false, true}) {
            // The smoothed variant must match too, since a first SetParams takes effect at once
            // and leaves no ramp in the output.
            std::unique_ptr<Filter> f = Make("Chebyshev I Low Pass", p, form, smooth);
            std::vector<float> x = input;
            // Three uneven blocks, the state carrying on.
            f->Process(1000, x.data());
            // An empty block must leave the state alone. The lengths 1000 + 0 + 1 + 1999 cover the
            // 3000 samples once, and a state lost at any boundary would show from there on.
            f->Process(0, x.data() + 1000);
            f->Process(1, x.data() + 1000);
            f->Process(1999, x.data() + 1001);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(x[i], expected[i], 2e-6) << "form " << form << " sample " << i;
            // Without the reset the second run would start from the tail of the first.
            f->Reset();
            std::vector<float> again = input;
            f->Process(int(again.size()), again.data());
            // The same input in a single block must end on the same value as the uneven blocks, so
            // this checks both the reset and the independence from block size.
            EXPECT_NEAR(again[2999], x[2999], 1e-7);
        }
}

TEST(DspSmoothing, FirstSetAtOnceLaterSetsRampOver1024Samples) {
    const std::vector<double> a = {1.0, 0.1, 0.7}, b = {1.0, 0.3, 2.0};
    // Form 2 is the one that matches the TransposedDirectFormI named in the cast below; changing
    // the form here would make that cast yield null.
    std::unique_ptr<Filter> plainA = Make("RBJ Low Pass", a, 2, false);
    std::unique_ptr<Filter> plainB = Make("RBJ Low Pass", b, 2, false);
    std::unique_ptr<Filter> smooth = Make("RBJ Low Pass", a, 2, true);
    // The transition counters are not part of the Filter interface, so the test has to reach the
    // concrete type.
    auto* s = dynamic_cast<SmoothedFilterDesign<RBJ::Design::LowPass, TransposedDirectFormI>*>(smooth.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->TransitionSamples(), 1024);

    // First set: the same output as the plain object.
    std::vector<float> x1 = Noise(500, 1), x2 = x1;
    plainA->Process(500, x1.data());
    smooth->Process(500, x2.data());
    // Bitwise equality, not a tolerance: with no ramp running, the smoothed object has to do the
    // same arithmetic as the plain one.
    for (size_t i = 0; i < x1.size(); ++i) ASSERT_EQ(x1[i], x2[i]);

    // A later set reaches the new design only after 1024 samples.
    Params pb{};
    for (size_t i = 0; i < b.size(); ++i) pb[i] = b[i];
    smooth->SetParams(pb);
    // The parameters report the target at once, while the response below still follows the ramp.
    // The two disagree until the transition ends.
    EXPECT_EQ(smooth->GetParams(), pb);
    // One sample short of the full transition, so that the counter must read 1 and the response
    // must still differ from the target.
    std::vector<float> y = Noise(1023, 2);
    smooth->Process(int(y.size()), y.data());
    EXPECT_EQ(s->RemainingTransition(), 1);
    EXPECT_GT(std::abs(smooth->Response(0.3) - plainB->Response(0.3)), 1e-3);
    // Only the countdown matters here, so reusing the first sample of the old buffer is enough to
    // finish the ramp.
    smooth->Process(1, y.data());
    EXPECT_EQ(s->RemainingTransition(), 0);
    EXPECT_NEAR(std::abs(smooth->Response(0.3) - plainB->Response(0.3)), 0.0, 1e-15);
}

TEST(DspValidity, UnrealisableDesignsAreUnusable) {
    struct Case { const char* name; std::vector<double> p; bool usable; };
    // The order rows pin truncation to a whole number and a range of 1 to 50: 0.99 becomes 0 and
    // is refused, 50.9 becomes 50 and is accepted, 51 is refused. Poles have to lie inside the
    // unit circle, but zeros may lie outside, as the zero distance of 1.5 shows.
    const std::vector<Case> cases = {
        {"RBJ Low Pass", {1e12, 0.0, 0.0}, false},   // no keys: fc 0, Q 0
        {"RBJ Low Pass", {1e12, 5e10, 0.0}, false},
        {"RBJ Low Pass", {1e12, 0.0, 2.0}, false},
        {"RBJ Low Pass", {1e12, 5e10, 2.0}, true},
        {"Butterworth Low Pass", {1.0, 0.0, 0.1}, false},
        {"Butterworth Low Pass", {1.0, 0.99, 0.1}, false},
        {"Butterworth Low Pass", {1.0, 1.0, 0.1}, true},
        {"Butterworth Low Pass", {1.0, 50.9, 0.1}, true},
        {"Butterworth Low Pass", {1.0, 51.0, 0.1}, false},
        {"Butterworth Low Pass", {1.0, -3.0, 0.1}, false},
        {"Butterworth Low Pass", {1.0, NAN, 0.1}, false},
        {"Butterworth Low Pass", {1.0, 4.0, 0.5}, false},
        {"Butterworth Low Pass", {1.0, 4.0, 0.0}, false},
        {"Butterworth Low Pass", {0.0, 4.0, 0.1}, false},
        {"Butterworth Band Pass", {1.0, 4.0, 0.1, 0.2}, false},  // lower edge below 0
        {"Butterworth Band Pass", {1.0, 4.0, 0.45, 0.2}, false}, // upper edge above Nyquist
        {"Butterworth Band Pass", {1.0, 4.0, 0.2, 0.0}, false},
        {"Chebyshev I Low Pass", {1.0, 4.0, 0.1, 0.0}, false},   // no ripple
        {"Chebyshev II Low Pass", {1.0, 4.0, 0.1, 0.0}, false},  // no attenuation
        {"Elliptic Low Pass", {1.0, 4.0, 0.1, 1.0, 0.0}, true},  // width 0 is a usable design
        {"Elliptic Low Pass", {1.0, 4.0, 0.1, 1.0, -10.0}, true},
        {"Custom Two-Pole", {1.0, 0.0, 1.0, 0.5, 0.5, 0.1}, false},  // pole on the unit circle
        {"Custom Two-Pole", {1.0, 0.0, 0.9, 0.5, 1.5, 0.1}, true},
        {"Custom One-Pole", {1.0, 0.0, -1.2, 0.0}, false},
        {"Custom One-Pole", {1.0, 0.0, 0.0, 0.0}, true},
    };
    for (const Case& c : cases) {
        // Creation succeeds even for an unrealisable design; only IsUsable tells them apart.
        std::unique_ptr<Filter> f = Make(c.name, c.p);
        // The message reads slots 1 and 2, so each row needs at least three values.
        EXPECT_EQ(f->IsUsable(), c.usable) << c.name << " " << c.p[1] << " " << c.p[2];
    }
}
