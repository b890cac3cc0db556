// Rational forms of the analytic curves and the causal filter of their bilinear transform.
#include <algorithm>
#include <cmath>
#include <new>

#include "stages/ctle/CtleResponse.h"
#include "stages/dsp/kit/Bilinear.h"

namespace ORV {

namespace {
const double kTwoPi = 2.0 * M_PI;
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
    // The curve in s of units 2 / dt, for the kit's transform z = (1 + s) / (1 - s); stable
    // poles only (else no causal filter has this response).
    const double half = dt / 2.0;
    Dsp::ZpkLayout analog;
    analog.gain = r.gain * std::pow(half, double(r.poles.size()) - double(r.zeros.size()));
    double h0 = r.gain;
    for (double p : r.poles) {
        if (!(p < 0.0) || !std::isfinite(p * half))
            return IMPULSE_BAD_INPUT;
        analog.poles.push_back(p * half);
        h0 /= -p;
    }
    for (double z : r.zeros) {
        if (!std::isfinite(z * half))
            return IMPULSE_BAD_INPUT;
        analog.zeros.push_back(z * half);
        h0 *= -z;
    }
    if (!std::isfinite(analog.gain) || !std::isfinite(h0))
        return IMPULSE_NOT_FINITE;
    // K prod(1 - zd / q) / prod(1 - pd / q): one first-order section per pole, each with a zero
    // (those of the curve, then -1 for each pole beyond them).
    const Dsp::ZpkLayout digital = Dsp::BilinearTransform(analog);
    const double k = digital.gain;
    double slowest = 0.0;
    for (const Dsp::complex_t& p : digital.poles)
        slowest = std::max(slowest, std::fabs(p.real()));
    if (!std::isfinite(k))
        return IMPULSE_NOT_FINITE;

    // Long enough for the slowest section to decay to 1e-17 of its start, at most one tap above
    // the cap.
    const double cap = double(MAX_IMPULSE_TAPS) + 1.0;
    double length = slowest > 0.0 ? std::ceil(std::log(1e-17) / std::log(slowest)) + 8.0 : 8.0;
    // A pole that rounds onto the unit circle (far above the sample rate) does not decay at all.
    const bool capped = !(length < cap) || !(length > 0.0);
    const std::size_t n = capped ? std::size_t(cap) : std::size_t(length);
    std::vector<double> x;
    std::vector<long double> work;
    try {
        x.assign(n, 0.0);
        work.assign(n, 0.0L);
    } catch (const std::bad_alloc&) {
        return IMPULSE_NO_MEMORY;
    }
    // Each section as y[i] = y[i-1] - d y[i-1] + x[i] - x[i-1] + e x[i-1], with d = 1 - pd and
    // e = 1 - zd, in extended precision: a slow pole's long tail keeps the digits a double
    // recursion loses.
    work[0] = k;
    for (std::size_t s = 0; s < digital.poles.size(); ++s) {
        const long double d = Dsp::BilinearDistanceFromOne(analog.poles[s].real());
        const long double e =
            s < analog.zeros.size() ? Dsp::BilinearDistanceFromOne(analog.zeros[s].real()) : 2.0L;
        long double xPrev = 0.0L, yPrev = 0.0L;
        for (std::size_t i = 0; i < n; ++i) {
            const long double y = (yPrev - d * yPrev) + (work[i] - xPrev + e * xPrev);
            xPrev = work[i];
            work[i] = y;
            yPrev = y;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        x[i] = double(work[i]);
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
