/*
 * Turns a digital pole/zero layout, or one raw biquad, into a chain of second-order sections.
 * SetLayout checks the layout, reduces it to conjugate pairs and real roots, groups the poles into
 * slots, gives each slot its zeros and only then builds the sections. Both setters start by
 * invalidating the cascade and set the valid flag as their last step, so an early return leaves it
 * unusable. Sections and pairs run in parallel, index for index.
 */
#include "stages/dsp/kit/Cascade.h"

#include <algorithm>
#include <cmath>

namespace ORV {
namespace Dsp {

void Cascade::SetInvalid() {
    mSections.clear();
    mPairs.clear();
    mValid = false;
}

namespace {

// Splits roots into conjugate pairs (upper half plane representative) and real roots.
void Classify(const std::vector<complex_t>& roots, std::vector<complex_t>& upper,
              std::vector<double>& real) {
    for (const complex_t& r : roots) {
        // The tolerance is relative for roots beyond magnitude 1 and absolute below it, so
        // rounding noise in the imaginary part still counts as real. Roots in the lower half plane
        // are dropped here; SetLayout notices a missing partner by count and rebuilds the lower
        // root with std::conj.
        const double tol = 1e-12 * std::max(1.0, std::abs(r));
        if (std::fabs(r.imag()) <= tol)
            real.push_back(r.real());
        else if (r.imag() > 0)
            upper.push_back(r);
    }
}

template <class T>
size_t Nearest(const std::vector<T>& v, const std::vector<bool>& used, complex_t target) {
    // v.size() doubles as the "none left" result; on equal distances the earlier entry wins.
    size_t best = v.size();
    double bestDist = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (used[i]) continue;
        const double d = std::abs(complex_t(v[i]) - target);
        if (best == v.size() || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

}  // namespace

void Cascade::SetLayout(const ZpkLayout& digital) {
    SetInvalid();
    bool finite = std::isfinite(digital.gain);
    for (const complex_t& x : digital.poles) finite = finite && std::isfinite(x.real()) && std::isfinite(x.imag());
    for (const complex_t& x : digital.zeros) finite = finite && std::isfinite(x.real()) && std::isfinite(x.imag());
    // Refusing an empty layout also keeps the section count above zero for the 1 / n exponent of
    // the gain.
    if (!finite || digital.poles.empty() || digital.poles.size() != digital.zeros.size()) return;

    std::vector<complex_t> cPoles, cZeros;
    std::vector<double> rPoles, rZeros;
    Classify(digital.poles, cPoles, rPoles);
    Classify(digital.zeros, cZeros, rZeros);
    // Conjugates must pair up: otherwise the layout is not real.
    if (cPoles.size() * 2 + rPoles.size() != digital.poles.size() ||
        cZeros.size() * 2 + rZeros.size() != digital.zeros.size())
        return;

    // Sections in order of pole radius, the sharpest first.
    struct Slot { complex_t p0, p1; bool single; };
    std::vector<Slot> slots;
    std::sort(cPoles.begin(), cPoles.end(),
              [](const complex_t& a, const complex_t& b) { return std::abs(a) > std::abs(b); });
    // Radius order holds within each group only, as complex slots precede real ones. Sorting
    // leaves the smallest real pole as the odd one: 0.9, 0.5, 0.2 become the slot (0.9, 0.5) and
    // the single 0.2.
    std::sort(rPoles.begin(), rPoles.end(),
              [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    for (const complex_t& p : cPoles) slots.push_back({p, std::conj(p), false});
    for (size_t i = 0; i + 1 < rPoles.size(); i += 2) slots.push_back({rPoles[i], rPoles[i + 1], false});
    if (rPoles.size() % 2) slots.push_back({rPoles.back(), 0.0, true});

    std::vector<bool> cUsed(cZeros.size(), false), rUsed(rZeros.size(), false);
    for (const Slot& s : slots) {
        PoleZeroPair pz;
        pz.poles[0] = s.p0;
        pz.poles[1] = s.p1;
        if (s.single) {
            const size_t k = Nearest(rZeros, rUsed, s.p0);
            if (k == rZeros.size()) return;
            rUsed[k] = true;
            pz.zeros[0] = rZeros[k];
            pz.zeros[1] = 0.0;
        } else {
            // Conjugate zeros are used up first, even by slots of two real poles, because a single
            // slot can only take a real zero. With equal pole and zero totals this leaves exactly
            // enough real zeros for the remaining slots.
            const size_t k = Nearest(cZeros, cUsed, s.p0);
            if (k != cZeros.size()) {
                cUsed[k] = true;
                pz.zeros[0] = cZeros[k];
                pz.zeros[1] = std::conj(cZeros[k]);
            } else {
                const size_t k0 = Nearest(rZeros, rUsed, s.p0);
                if (k0 == rZeros.size()) return;
                rUsed[k0] = true;
                const size_t k1 = Nearest(rZeros, rUsed, s.p1);
                if (k1 == rZeros.size()) return;
                rUsed[k1] = true;
                pz.zeros[0] = rZeros[k0];
                pz.zeros[1] = rZeros[k1];
            }
        }
        mPairs.push_back(pz);
    }

    const double n = double(mPairs.size());
    const double each = std::pow(std::fabs(digital.gain), 1.0 / n);
    mSections.resize(mPairs.size());
    for (size_t i = 0; i < mPairs.size(); ++i) {
        // Only the first section carries the sign, so the product keeps it: a gain of -8 over
        // three sections becomes -2, 2, 2.
        const double g = (i == 0 && digital.gain < 0) ? -each : each;
        mSections[i].SetPoleZero(mPairs[i], g);
    }
    mValid = true;
}

void Cascade::SetSingle(const BiquadCoefficients& raw) {
    SetInvalid();
    Biquad b;
    b.SetCoefficients(raw);
    mSections.push_back(b);
    mPairs.push_back(b.Roots());
    mValid = true;
}

complex_t Cascade::Response(double normalizedFrequency) const {
    // A cascade without sections answers 1 at every frequency, so a plausible response does not
    // prove a usable design.
    complex_t h = 1.0;
    for (const Biquad& b : mSections) h *= b.Response(normalizedFrequency);
    return h;
}

bool Cascade::IsUsable() const {
    if (!mValid || mSections.empty()) return false;
    for (const Biquad& b : mSections)
        if (!b.IsStable()) return false;
    return true;
}

}  // namespace Dsp
}  // namespace ORV
