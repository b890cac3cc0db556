// Two-pole peaking curve: H = (jw - z) / ((jw - pp)(jw - pb)), normalised by mode.
#include <algorithm>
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

TCtlePeakingGrid::TCtlePeakingGrid(double peakGHz, double bandwidthGHz, double boostDb,
                                   double offsetDb, int mode, double dt)
    : mCount(std::size_t(std::max(0L, gCtlePeakingPoints(dt)))), mMode(mode), mOffsetDb(offsetDb),
      mDt(dt)
{
    mPb = -kTwoPi * bandwidthGHz * 1e9;
    mPp = -kTwoPi * peakGHz * 1e9;
    const double z = mPp / std::pow(10.0, boostDb / 20.0);
    // Residues of the partial fractions; with pb == pp the general numerator -z + jw is used
    // directly (its exact limit), r1 + r2 = 1.
    const bool equal = (mPb == mPp);
    const double r1 = equal ? 0.0 : (z - mPp) / (mPb - mPp);
    const double r2 = equal ? 0.0 : 1.0 - r1;
    mNumRe = equal ? -z : -(r1 * mPb + r2 * mPp);
    mNumImScale = equal ? 1.0 : (r1 + r2);
    const std::complex<double> h0 = Quotient(mNumRe, 0.0, mPp * mPb, -(mPp + mPb) * 0.0);
    mDcMagnitude = std::hypot(h0.real(), h0.imag());
}

double TCtlePeakingGrid::Frequency(std::size_t i) const
{
    return static_cast<double>(i) * kGridStep;
}

std::size_t TCtlePeakingGrid::PeakScanCount() const
{
    // |H|^2 = (a^2 + b^2 u) / ((P - u)^2 + Q^2 u) of u = w^2 has a derivative of the sign of
    // -b^2 u^2 - 2 a^2 u + b^2 P^2 + 2 a^2 P - a^2 Q^2, which is at most -a^2 Q^2 <= 0 once
    // u >= P: the curve does not rise above w = sqrt(P).
    const double points = std::ceil((1.0 / mDt) / kGridStep);
    const double rise = std::ceil(std::sqrt(mPp * mPb) / (kTwoPi * kGridStep)) + 1.0;
    const double n = std::min(points, rise);
    return n >= 1.0 ? std::size_t(n) : 0;
}

std::complex<double> TCtlePeakingGrid::Value(std::size_t i)
{
    if (mMode == CTLE_MODE_DISABLED)
        return {1.0, 0.0};
    const double w = kTwoPi * Frequency(i);
    const std::complex<double> h =
        Quotient(mNumRe, mNumImScale * w, mPp * mPb - w * w, -(mPp + mPb) * w);
    if (mMode == CTLE_MODE_PASSIVE && !std::isnan(mPeak)) {
        const double m = std::hypot(h.real(), h.imag());
        if (m > mPeak || std::isnan(m))
            mPeak = m;
    }
    return h;
}

TCtleRational TCtlePeakingGrid::Rational() const
{
    // Value(): (mNumRe + j w mNumImScale) / ((jw - mPp)(jw - mPb)).
    TCtleRational r;
    r.poles = {mPp, mPb};
    if (mNumImScale != 0.0) {
        r.gain = mNumImScale;
        r.zeros = {-mNumRe / mNumImScale};
    } else {
        r.gain = mNumRe;
    }
    return r;
}

double TCtlePeakingGrid::Scale() const
{
    switch (mMode) {
    case CTLE_MODE_PASSIVE:
        return 1.0 / mPeak;
    case CTLE_MODE_AGC:
        return 1.0 / mDcMagnitude;
    case CTLE_MODE_MANUAL:
        return std::pow(10.0, mOffsetDb / 20.0) / mDcMagnitude;
    default:
        return 1.0;
    }
}

bool gCtlePeakingResponse(double peakGHz, double bandwidthGHz, double boostDb, double offsetDb,
                          int mode, double dt, std::vector<double>& response)
{
    response.clear();
    TCtlePeakingGrid grid(peakGHz, bandwidthGHz, boostDb, offsetDb, mode, dt);
    const std::size_t n = grid.Count();
    if (n < 1)
        return false;
    response.resize(3 * n);
    double* freq = response.data();
    double* val = response.data() + n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::complex<double> h = grid.Value(k);
        freq[k] = grid.Frequency(k);
        val[2 * k] = h.real();
        val[2 * k + 1] = h.imag();
    }
    const double scale = grid.Scale();
    if (scale != 1.0)
        for (std::size_t k = 0; k < 2 * n; ++k)
            val[k] *= scale;
    return true;
}

}  // namespace ORV
