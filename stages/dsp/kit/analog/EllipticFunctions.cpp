/*
 * Evaluates elliptic integrals, Jacobi functions and the modulus of a nome with short iterations
 * that keep no state between calls. The complete integral and the Jacobi functions rest on
 * arithmetic-geometric means, the incomplete integral on Carlson's duplication. Callers pass m and
 * m1 separately, and the code works from whichever of the two avoids a subtraction near 1.
 */
#include "stages/dsp/kit/analog/EllipticFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ORV {
namespace Dsp {

namespace {
double Agm(double a, double b) {
    // The tolerance is finer than the spacing of doubles, so only equal means stop the loop early;
    // the cap ends it when rounding keeps them apart.
    for (int i = 0; i < 64 && std::fabs(a - b) > 1e-16 * a; ++i) {
        const double an = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = an;
    }
    return 0.5 * (a + b);
}

// Carlson's symmetric integral R_F(x, y, z) by duplication.
double CarlsonRF(double x, double y, double z) {
    for (int i = 0; i < 100; ++i) {
        const double mu = (x + y + z) / 3.0;
        const double dx = 1.0 - x / mu, dy = 1.0 - y / mu, dz = 1.0 - z / mu;
        // The series below leaves out terms of sixth order in the deviations, about 1e-24 at this
        // threshold.
        if (std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz)}) < 1e-4) {
            const double e2 = dx * dy - dz * dz;
            const double e3 = dx * dy * dz;
            return (1.0 - e2 / 10.0 + e3 / 14.0 + e2 * e2 / 24.0 - 3.0 * e2 * e3 / 44.0) /
                   std::sqrt(mu);
        }
        // Duplication leaves the integral unchanged and divides the differences between the
        // arguments by 4.
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double l = sx * sy + sx * sz + sy * sz;
        x = 0.25 * (x + l);
        y = 0.25 * (y + l);
        z = 0.25 * (z + l);
    }
    // NaN arguments fail the threshold test on every pass and end here too.
    return std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double EllipticK(double m, double m1) {
    if (m1 <= 0.0) return std::numeric_limits<double>::infinity();
    return M_PI / (2.0 * Agm(1.0, std::sqrt(m1)));
}

double EllipticF(double phi, double m, double m1) {
    const double s = std::sin(phi), c = std::cos(phi);
    // 1 - m sin^2 = cos^2 + m1 sin^2 without cancellation.
    return s * CarlsonRF(c * c, c * c + m1 * s * s, 1.0);
}

void JacobiSnCnDn(double u, double m, double m1, double& sn, double& cn, double& dn) {
    if (m <= 0.0) {
        sn = std::sin(u);
        cn = std::cos(u);
        dn = 1.0;
        return;
    }
    if (m1 <= 0.0) {
        sn = std::tanh(u);
        cn = dn = 1.0 / std::cosh(u);
        return;
    }
    // Descending arithmetic-geometric mean, then back-substitution of the amplitude.
    const int kMax = 64;
    double a[kMax + 1], c[kMax + 1];
    a[0] = 1.0;
    double b = std::sqrt(m1);
    c[0] = std::sqrt(m);
    int n = 0;
    while (n < kMax && std::fabs(c[n]) > 1e-16 * a[n]) {
        a[n + 1] = 0.5 * (a[n] + b);
        c[n + 1] = 0.5 * (a[n] - b);
        b = std::sqrt(a[n] * b);
        ++n;
    }
    // The amplitude at the deepest level is 2^n a[n] u; the loop below halves it back to level 0.
    double phi = std::ldexp(a[n] * u, n);
    double phiPrev = phi;
    for (int i = n; i > 0; --i) {
        phiPrev = phi;
        phi = 0.5 * (phi + std::asin(c[i] * std::sin(phi) / a[i]));
    }
    sn = std::sin(phi);
    cn = std::cos(phi);
    const double d = std::cos(phiPrev - phi);
    // After the loop phiPrev is the level 1 amplitude, which gives dn as a quotient. With no
    // levels, or a zero cosine, dn comes from its defining identity.
    dn = (n > 0 && d != 0.0) ? cn / d : std::sqrt(1.0 - m * sn * sn);
}

void ModulusFromNome(double logNome, double& k, double& kc) {
    // k = 4 sqrt(q) prod ((1 + q^2n) / (1 + q^(2n-1)))^4,
    // k' = prod ((1 - q^(2n-1)) / (1 + q^(2n-1)))^4.
    const double q = std::exp(logNome);
    double pk = 1.0, pc = 1.0;
    for (int n = 1; n < 200; ++n) {
        const double qOdd = std::pow(q, 2.0 * n - 1.0);
        const double qEven = qOdd * q;
        // From here on the factors differ from 1 by less than a double can show.
        if (qOdd < 1e-18) break;
        const double fk = (1.0 + qEven) / (1.0 + qOdd);
        const double fc = (1.0 - qOdd) / (1.0 + qOdd);
        pk *= fk * fk * fk * fk;
        pc *= fc * fc * fc * fc;
    }
    // Halving the logarithm first keeps k positive when q underflows: logNome = -1000 makes q
    // zero, yet exp(-500) is still representable.
    k = 4.0 * std::exp(0.5 * logNome) * pk;
    kc = pc;
}

}  // namespace Dsp
}  // namespace ORV
