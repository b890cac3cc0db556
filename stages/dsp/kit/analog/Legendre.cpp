// Legendre (optimum-L) prototype. |H(jw)|^2 = 1 / (1 + L_N(w^2)) with
//   N = 2k + 1: L_N(x) = 1 / (2 (k+1)^2) * int_{-1}^{2x-1} (sum_{i=0..k} (2i+1) P_i(t))^2 dt,
//   N = 2k + 2: L_N(x) = 1 / ((k+1)(k+2)) * int_{-1}^{2x-1} (t + 1) (sum (2i+1) P_i(t))^2 dt,
//               the sum over i = k, k-2, ... >= 0,
// in exact rational arithmetic; the poles are the left-half-plane roots s of 1 + L_N(-s^2).
// Poles are computed once per order.
#include <cmath>

#include "stages/dsp/kit/analog/PolynomialRoots.h"
#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

namespace {

constexpr int kMaxOrder = 50;
using Poly = std::vector<ExactRational>;  // ascending powers

Poly Multiply(const Poly& a, const Poly& b) {
    Poly r(a.size() + b.size() - 1, ExactRational(0));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) r[i + j] += a[i] * b[j];
    return r;
}

void AddScaled(Poly& acc, const Poly& p, const ExactRational& s) {
    if (acc.size() < p.size()) acc.resize(p.size(), ExactRational(0));
    for (size_t i = 0; i < p.size(); ++i) acc[i] += s * p[i];
}

ExactRational Evaluate(const Poly& p, const ExactRational& x) {
    ExactRational v = 0;
    for (size_t i = p.size(); i-- > 0;) v = v * x + p[i];
    return v;
}

// p(a t + b) for a polynomial p.
Poly Compose(const Poly& p, const ExactRational& a, const ExactRational& b) {
    Poly r(1, ExactRational(0));
    const Poly lin{b, a};
    for (size_t i = p.size(); i-- > 0;) {
        r = Multiply(r, lin);
        r[0] += p[i];
    }
    return r;
}

std::vector<complex_t> ComputePoles(int order) {
    const Poly L = LegendreCharacteristic(order);
    // 1 + L(-t) in t = s^2.
    Poly e(L.size());
    for (size_t i = 0; i < L.size(); ++i) e[i] = (i % 2) ? ExactRational(-L[i]) : L[i];
    e[0] += 1;
    std::vector<complex_t> t = PolynomialRoots(e);
    if (t.size() != size_t(order)) return {};
    std::vector<complex_t> poles;
    for (const complex_t& r : t) {
        complex_t s = -std::sqrt(r);
        if (std::fabs(s.imag()) < 1e-14 * std::abs(s)) s = complex_t(s.real(), 0.0);
        poles.push_back(s);
    }
    return poles;
}

}  // namespace

std::vector<ExactRational> LegendreCharacteristic(int order) {
    if (order < 1) return {};
    // Legendre polynomials by (i+1) P_{i+1} = (2i+1) t P_i - i P_{i-1}.
    const int kTop = (order - 1) / 2;
    std::vector<Poly> P;
    P.push_back(Poly{ExactRational(1)});
    P.push_back(Poly{ExactRational(0), ExactRational(1)});
    for (int i = 1; i < kTop; ++i) {
        Poly next(i + 2, ExactRational(0));
        for (size_t j = 0; j < P[i].size(); ++j) next[j + 1] += ExactRational(2 * i + 1) * P[i][j];
        for (size_t j = 0; j < P[i - 1].size(); ++j) next[j] -= ExactRational(i) * P[i - 1][j];
        for (ExactRational& c : next) c /= (i + 1);
        P.push_back(next);
    }

    Poly v(1, ExactRational(0));
    Poly integrand;
    ExactRational scale;
    if (order % 2) {
        const int k = (order - 1) / 2;
        for (int i = 0; i <= k; ++i) AddScaled(v, P[i], ExactRational(2 * i + 1));
        integrand = Multiply(v, v);
        scale = ExactRational(1, 2 * (k + 1) * (k + 1));
    } else {
        const int k = (order - 2) / 2;
        for (int i = k; i >= 0; i -= 2) AddScaled(v, P[i], ExactRational(2 * i + 1));
        integrand = Multiply(Multiply(v, v), Poly{ExactRational(1), ExactRational(1)});
        scale = ExactRational(1, (k + 1) * (k + 2));
    }
    // Antiderivative Q, then L(x) = scale (Q(2x - 1) - Q(-1)).
    Poly Q(integrand.size() + 1, ExactRational(0));
    for (size_t i = 0; i < integrand.size(); ++i) Q[i + 1] = integrand[i] / ExactRational(i + 1);
    Poly L = Compose(Q, ExactRational(2), ExactRational(-1));
    L[0] -= Evaluate(Q, ExactRational(-1));
    for (ExactRational& c : L) c *= scale;
    while (L.size() > 1 && L.back() == 0) L.pop_back();
    return L;
}

ZpkLayout LegendrePrototype(int order) { return CachedAllPole<ComputePoles, kMaxOrder>(order); }

}  // namespace Dsp
}  // namespace ORV
