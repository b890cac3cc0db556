// Elliptic (Cauer) prototype: equiripple pass and stop bands. The selectivity k comes from the
// transition width, the discrimination k1 from the degree equation through the nomes
// q1 = q^N, and poles and zeros from the Jacobi functions at the points (2i - 1 or 2i) K / N.
#include <cmath>

#include "stages/dsp/kit/analog/EllipticFunctions.h"
#include "stages/dsp/kit/analog/Prototypes.h"

namespace ORV {
namespace Dsp {

namespace {

struct EllipticSetup {
    double eps = 0;    // pass-band ripple factor
    double m = 0, m1 = 0;    // selectivity parameter k^2 and its complement
    double K = 0, Kc = 0;    // K(m), K(m1)
    double k1 = 0, k1c = 0;  // discrimination modulus and its complement
    bool ok = false;
};

EllipticSetup Prepare(int order, double rippleDb, double width) {
    EllipticSetup e;
    if (order < 1 || !std::isfinite(rippleDb) || rippleDb <= 0.0 || !std::isfinite(width))
        return e;
    e.eps = std::sqrt(std::expm1(rippleDb * std::log(10.0) / 10.0));
    const double ratio = EllipticStopEdge(width);  // ws / wp > 1
    const double k = 1.0 / ratio;
    e.m = k * k;
    // 1 - 1/r^2 = (r - 1)(r + 1) / r^2, exact for r near 1.
    e.m1 = (ratio - 1.0) * (ratio + 1.0) / (ratio * ratio);
    if (!(e.m1 > 1e-300) || !(e.m > 0.0)) return e;
    e.K = EllipticK(e.m, e.m1);
    e.Kc = EllipticK(e.m1, e.m);
    const double logQ1 = -M_PI * e.Kc / e.K * order;
    ModulusFromNome(logQ1, e.k1, e.k1c);
    e.ok = std::isfinite(e.K) && std::isfinite(e.Kc) && e.k1 > 0.0 && e.k1c > 0.0;
    return e;
}

}  // namespace

double EllipticStopEdge(double transitionWidth) { return 1.0 + std::exp(transitionWidth); }

double EllipticStopDb(int order, double rippleDb, double transitionWidth) {
    const EllipticSetup e = Prepare(order, rippleDb, transitionWidth);
    if (!e.ok) return std::nan("");
    const double r = e.eps / e.k1;
    return 10.0 * std::log10(1.0 + r * r);
}

ZpkLayout EllipticPrototype(int order, double rippleDb, double transitionWidth) {
    const EllipticSetup e = Prepare(order, rippleDb, transitionWidth);
    if (!e.ok) return InvalidLayout();

    // Imaginary shift v0 of the pole locus: sc(v0 K1' ..) = 1 / eps at the complementary
    // discrimination parameter, scaled by K / (N K1).
    const double K1 = EllipticK(e.k1 * e.k1, e.k1c * e.k1c);
    const double r = EllipticF(std::atan(1.0 / e.eps), e.k1c * e.k1c, e.k1 * e.k1);
    const double v0 = e.K * r / (order * K1);
    double sv, cv, dv;
    JacobiSnCnDn(v0, e.m1, e.m, sv, cv, dv);

    ZpkLayout z;
    const double sqrtM = std::sqrt(e.m);
    for (int j = 1 - order % 2; j < order; j += 2) {
        double s, c, d;
        JacobiSnCnDn(j * e.K / order, e.m, e.m1, s, c, d);
        if (std::fabs(s) > 1e-14) {
            const complex_t zero(0.0, 1.0 / (sqrtM * s));
            z.zeros.push_back(zero);
            z.zeros.push_back(std::conj(zero));
        }
        const double den = 1.0 - (d * sv) * (d * sv);
        const complex_t p(-(c * d * sv * cv) / den, -(s * dv) / den);
        if (std::fabs(p.imag()) > 1e-14 * std::abs(p)) {
            z.poles.push_back(p);
            z.poles.push_back(std::conj(p));
        } else {
            z.poles.emplace_back(p.real(), 0.0);
        }
    }
    complex_t num = 1.0, den = 1.0;
    for (const complex_t& p : z.poles) den *= -p;
    for (const complex_t& q : z.zeros) num *= -q;
    z.gain = (den / num).real();
    if (order % 2 == 0) z.gain /= std::sqrt(1.0 + e.eps * e.eps);
    return z;
}

}  // namespace Dsp
}  // namespace ORV
