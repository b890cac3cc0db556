// Two-pole peaking curve: H = (jw - z) / ((jw - pp)(jw - pb)), normalised by mode.
#include <cmath>
#include <complex>
#include <limits>

#include "stages/ctle/CtleResponse.h"

namespace ORV {

namespace {
const double kTwoPi = 6.28318530717958;
const double kGridStep = 1e6;                       // Hz
const double kMaxPoints = 2147483647.0 / 3.0;       // array size must stay addressable by int

// Complex quotient a / b; NaN + NaN j when it is undefined.
std::complex<double> Quotient(double ar, double ai, double br, double bi)
{
    double d = br * br + bi * bi;
    if (!(d > 0.0) || !std::isfinite(d))
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {(ar * br + ai * bi) / d, (ai * br - ar * bi) / d};
}
}  // namespace

long gCtlePeakingPoints(double dt)
{
    if (!(dt > 0.0) || !std::isfinite(dt))
        return 0;
    double n = std::ceil((1.0 / dt) / kGridStep);
    if (!(n >= 1.0) || n > kMaxPoints)
        return 0;
    return static_cast<long>(n);
}

bool gCtlePeakingResponse(double peakGHz, double bandwidthGHz, double boostDb, double offsetDb,
                          int mode, double dt, std::vector<double>& response)
{
    response.clear();
    long n = gCtlePeakingPoints(dt);
    if (n < 1)
        return false;

    const double pb = -kTwoPi * bandwidthGHz * 1e9;
    const double pp = -kTwoPi * peakGHz * 1e9;
    const double z = pp / std::pow(10.0, boostDb / 20.0);
    // Residues of the partial fractions; with pb == pp the general numerator -z + jw is used
    // directly (its exact limit), r1 + r2 = 1.
    const bool equal = (pb == pp);
    const double r1 = equal ? 0.0 : (z - pp) / (pb - pp);
    const double r2 = equal ? 0.0 : 1.0 - r1;
    const double numRe = equal ? -z : -(r1 * pb + r2 * pp);
    const double numImScale = equal ? 1.0 : (r1 + r2);

    response.resize(3 * static_cast<size_t>(n));
    double* freq = response.data();
    double* val = response.data() + n;
    for (long k = 0; k < n; ++k) {
        const double f = static_cast<double>(k) * kGridStep;
        const double w = kTwoPi * f;
        std::complex<double> h = Quotient(numRe, numImScale * w, pp * pb - w * w, -(pp + pb) * w);
        freq[k] = f;
        val[2 * k] = h.real();
        val[2 * k + 1] = h.imag();
    }

    double scale = 1.0;
    const double h0 = std::hypot(val[0], val[1]);
    switch (mode) {
    case CTLE_MODE_PASSIVE: {
        double peak = 0.0;
        for (long k = 0; k < n; ++k) {
            double m = std::hypot(val[2 * k], val[2 * k + 1]);
            if (m > peak || std::isnan(m))
                peak = m;
            if (std::isnan(peak))
                break;
        }
        scale = 1.0 / peak;
        break;
    }
    case CTLE_MODE_AGC:
        scale = 1.0 / h0;
        break;
    case CTLE_MODE_MANUAL:
        scale = std::pow(10.0, offsetDb / 20.0) / h0;
        break;
    default:
        break;
    }
    if (scale != 1.0)
        for (long k = 0; k < 2 * n; ++k)
            val[k] *= scale;
    return true;
}

}  // namespace ORV
