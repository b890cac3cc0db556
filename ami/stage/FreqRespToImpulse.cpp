#include "ami/stage/FreqRespToImpulse.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ami/stage/fft/TRealInverseDft.h"

namespace ORV {

namespace {

typedef std::complex<double> TComplex;

// Period of the grid in samples of dt: an integer within rounding keeps the given points as
// the bins of the transform, else the next integer; 0 when it is not a finite number.
std::size_t TransformSize(double f0, double fLast, std::size_t count, double dt)
{
    const double df = (fLast - f0) / double(count - 1);
    const double period = 1.0 / (df * dt);
    if (!std::isfinite(period))
        return 0;
    double samples = std::nearbyint(period);
    if (std::fabs(period - samples) > 1e-6 * period)
        samples = std::ceil(period);
    const std::size_t size =
        samples >= double(MAX_TRANSFORM) ? MAX_TRANSFORM : std::size_t(samples);
    return std::max<std::size_t>(size, 2);
}

// Reads the grid once and writes the bins X_0 .. X_{bins-1} at k * binStep: the response held
// below its first point, linear between points, zero above its last point (with a taper: its
// last value under a raised cosine that falls to zero at taperEnd).
EImpulseStatus SampleBins(TResponseGrid& grid, TComplex* bins, std::size_t binCount,
                          double binStep, bool taper = false)
{
    const std::size_t c = grid.Count();
    const double fTop = grid.Frequency(c - 1) * (1.0 + 1e-12);
    std::size_t k = 0;
    double fPrev = 0.0;
    TComplex vPrev;
    for (std::size_t i = 0; i < c; ++i) {
        const double f = grid.Frequency(i);
        const TComplex v = grid.Value(i);
        if (!std::isfinite(f) || !std::isfinite(v.real()) || !std::isfinite(v.imag()))
            return IMPULSE_NOT_FINITE;
        if (i == 0) {
            for (; k < binCount && double(k) * binStep <= f; ++k)
                bins[k] = v;
        } else {
            if (!(f > fPrev))
                return IMPULSE_BAD_INPUT;
            // Bins up to this point belong to the segment ending here; the last segment also
            // takes the bins within rounding above it.
            const double limit = (i + 1 == c) ? fTop : f;
            const double span = f - fPrev;
            for (; k < binCount; ++k) {
                const double fk = double(k) * binStep;
                if (fk > limit)
                    break;
                const double w = std::min(1.0, (fk - fPrev) / span);
                bins[k] = TComplex(vPrev.real() + w * (v.real() - vPrev.real()),
                                   vPrev.imag() + w * (v.imag() - vPrev.imag()));
            }
        }
        fPrev = f;
        vPrev = v;
    }
    if (taper) {
        const double span = fPrev;
        for (; k < binCount; ++k) {
            const double u = (double(k) * binStep - fPrev) / span;
            if (!(u < 1.0))
                break;
            bins[k] = vPrev * (0.5 + 0.5 * std::cos(3.14159265358979323846 * std::max(0.0, u)));
        }
    }
    std::fill(bins + k, bins + binCount, TComplex(0.0, 0.0));
    return IMPULSE_OK;
}

EImpulseStatus Convert(TResponseGrid& grid, std::vector<double>& impulse, double dt,
                       double threshold, bool fromRealPart)
{
    impulse.clear();
    const std::size_t c = grid.Count();
    if (c < 2 || !(dt > 0.0) || !std::isfinite(dt))
        return IMPULSE_BAD_INPUT;
    const double f0 = grid.Frequency(0), fLast = grid.Frequency(c - 1);
    if (!std::isfinite(f0) || !std::isfinite(fLast))
        return IMPULSE_NOT_FINITE;
    if (f0 < 0.0 || !(fLast > 0.0) || !(fLast > f0))
        return IMPULSE_BAD_INPUT;
    const std::size_t size = TransformSize(f0, fLast, c, dt);
    if (size == 0)
        return IMPULSE_BAD_INPUT;

    try {
        TRealInverseDft dft(size);
        TComplex* bins = dft.Bins();
        if (!bins)
            return IMPULSE_NO_MEMORY;
        const EImpulseStatus sampled =
            SampleBins(grid, bins, dft.BinCount(), 1.0 / (double(size) * dt), fromRealPart);
        if (sampled != IMPULSE_OK)
            return sampled;
        if (fromRealPart)
            for (std::size_t k = 0; k < dft.BinCount(); ++k)
                bins[k] = TComplex(bins[k].real(), 0.0);
        // The whole causal sum of the unscaled transform.
        const double whole = double(size) * bins[0].real();
        const double* x = dft.Run();
        if (!x)
            return IMPULSE_NO_MEMORY;
        const std::size_t causal = size / 2 + 1;
        // The even sequence folded onto its causal half (the middle sample of an even period
        // is its own mirror).
        std::vector<double> folded;
        if (fromRealPart) {
            folded.assign(x, x + causal);
            for (std::size_t k = 1; k < causal; ++k)
                if (!(size % 2 == 0 && k == size / 2))
                    folded[k] *= 2.0;
            x = folded.data();
        }
        const std::size_t kept =
            fromRealPart ? gKeptLengthOfWhole(x, causal, threshold, whole)
                         : gKeptLength(x, causal, threshold);
        if (kept == 0)
            return IMPULSE_EMPTY;
        if (kept > MAX_IMPULSE_TAPS)
            return IMPULSE_TOO_LONG;
        impulse.resize(kept);
        const double scale = 1.0 / double(size);
        for (std::size_t k = 0; k < kept; ++k)
            impulse[k] = x[k] * scale;
    } catch (const std::bad_alloc&) {
        impulse.clear();
        return IMPULSE_NO_MEMORY;
    }
    return IMPULSE_OK;
}

}  // namespace

std::size_t gKeptLength(const double* x, std::size_t n, double threshold)
{
    double total = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        total += x[k];
    // From the end: the tail behind a candidate length k sums to tail + x[k], the taps before it
    // to total - tail - x[k]; the first candidate whose tail is too large ends the scan.
    double tail = 0.0;
    for (std::size_t k = n; k-- > 0;) {
        const double nextTail = tail + x[k];
        if (std::fabs(nextTail) > threshold * std::fabs(total - nextTail))
            return k + 1;
        tail = nextTail;
    }
    return 0;
}

std::size_t gKeptLengthOfWhole(const double* x, std::size_t n, double threshold, double whole)
{
    double tail = 0.0;
    for (std::size_t k = n; k-- > 0;) {
        tail += x[k];
        if (std::fabs(tail) > threshold * std::fabs(whole))
            return k + 1;
    }
    return 0;
}

EImpulseStatus gResponseToImpulse(TResponseGrid& grid, std::vector<double>& impulse, double dt,
                                  double threshold)
{
    return Convert(grid, impulse, dt, threshold, false);
}

EImpulseStatus gResponseToCausalImpulse(TResponseGrid& grid, std::vector<double>& impulse,
                                        double dt, double threshold)
{
    return Convert(grid, impulse, dt, threshold, true);
}

bool FreqRespToImpulse(const std::vector<double>& response, std::vector<double>& impulse,
                       double dt, double threshold)
{
    TResponseArray grid(response);
    return gResponseToImpulse(grid, impulse, dt, threshold) == IMPULSE_OK;
}

}  // namespace ORV
