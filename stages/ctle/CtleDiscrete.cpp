// Rational forms of the analytic curves and their bilinear transform into a causal filter.
#include <algorithm>
#include <cmath>
#include <new>

#include "stages/ctle/CtleResponse.h"

namespace ORV {

namespace {
const double kTwoPi = 6.28318530717958;

// One first-order section of the transformed filter: y[n] = a y[n-1] + b0 x[n] + b1 x[n-1].
struct TSection {
    double a, b0, b1;
};

// The factor 1/(s - p) (s in units of 1/dt) pairs with the numerator factor (s - z), or with
// nothing: s = 2 (1 - 1/q) / (1 + 1/q) turns it into ((2 - z) - (2 + z)/q) / ((2 - p) - (2 + p)/q),
// or into (1 + 1/q) / ((2 - p) - (2 + p)/q).
TSection Section(double p, const double* z)
{
    const double d = 2.0 - p;
    if (z)
        return {(2.0 + p) / d, (2.0 - *z) / d, -(2.0 + *z) / d};
    return {(2.0 + p) / d, 1.0 / d, 1.0 / d};
}
}  // namespace

TCtleRational gCtlePoleZeroRational(double gain, const std::vector<double>& polesHz,
                                    const std::vector<double>& zerosHz)
{
    // m prod(jf + z) / prod(jf + p) with jf = s / (2 pi).
    TCtleRational r;
    double m = gain;
    for (double p : polesHz)
        if (p != 0.0) {
            m *= p;
            r.poles.push_back(-kTwoPi * p);
        }
    for (double z : zerosHz)
        if (z != 0.0) {
            m /= z;
            r.zeros.push_back(-kTwoPi * z);
        }
    r.gain = m * std::pow(kTwoPi, double(r.poles.size()) - double(r.zeros.size()));
    return r;
}

EImpulseStatus gCtleBilinearImpulse(const TCtleRational& r, double dt, double threshold,
                                    std::vector<double>& taps)
{
    taps.clear();
    if (!(dt > 0.0) || !std::isfinite(dt) || r.poles.size() < r.zeros.size() ||
        !std::isfinite(r.gain))
        return IMPULSE_BAD_INPUT;
    // Normalised to the sample interval; stable poles only (else no causal filter has this
    // response).
    double k = r.gain * std::pow(dt, double(r.poles.size()) - double(r.zeros.size()));
    double h0 = r.gain;
    std::vector<TSection> sections;
    double slowest = 0.0;
    for (std::size_t i = 0; i < r.poles.size(); ++i) {
        const double p = r.poles[i] * dt;
        if (!(p < 0.0) || !std::isfinite(p))
            return IMPULSE_BAD_INPUT;
        const double z = i < r.zeros.size() ? r.zeros[i] * dt : 0.0;
        if (i < r.zeros.size() && !std::isfinite(z))
            return IMPULSE_BAD_INPUT;
        sections.push_back(Section(p, i < r.zeros.size() ? &z : nullptr));
        slowest = std::max(slowest, std::fabs(sections.back().a));
        h0 /= -r.poles[i];
        if (i < r.zeros.size())
            h0 *= -r.zeros[i];
    }
    if (r.poles.empty())
        h0 = r.gain;
    if (!std::isfinite(k) || !std::isfinite(h0))
        return IMPULSE_NOT_FINITE;

    // Long enough for the slowest section to decay to 1e-17 of its start, at most one tap above
    // the cap.
    const double cap = double(MAX_IMPULSE_TAPS) + 1.0;
    double length = slowest > 0.0 ? std::ceil(std::log(1e-17) / std::log(slowest)) + 8.0 : 8.0;
    const bool capped = !(length < cap);
    const std::size_t n = capped ? std::size_t(cap) : std::size_t(length);
    std::vector<double> x;
    try {
        x.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        return IMPULSE_NO_MEMORY;
    }
    x[0] = k;
    for (const TSection& s : sections) {
        double xPrev = 0.0, yPrev = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = s.a * yPrev + s.b0 * x[i] + s.b1 * xPrev;
            xPrev = x[i];
            x[i] = y;
            yPrev = y;
        }
    }
    if (!gAllFinite(x))
        return IMPULSE_NOT_FINITE;
    const std::size_t kept = gKeptLengthOfWhole(x.data(), n, threshold, h0);
    if (kept == 0)
        return IMPULSE_EMPTY;
    double sum = 0.0;
    for (std::size_t i = 0; i < kept; ++i)
        sum += x[i];
    // Taps beyond those made still count when they are too many to make.
    if (kept > MAX_IMPULSE_TAPS || (capped && std::fabs(h0 - sum) > threshold * std::fabs(h0)))
        return IMPULSE_TOO_LONG;
    x.resize(kept);
    taps.swap(x);
    return IMPULSE_OK;
}

}  // namespace ORV
