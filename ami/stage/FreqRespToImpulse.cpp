#include "ami/stage/FreqRespToImpulse.h"

#include <cmath>
#include <complex>
#include <memory>

#include "ami/stage/fft/TDftAnyLength.h"

namespace ORV {

namespace {

typedef std::complex<double> TComplex;

// Longest transform made; a coarser frequency grid would need more samples per period than
// any impulse response of a stage holds.
const std::size_t MAX_PERIOD = std::size_t(1) << 22;

// The last conversion: stages rebuild the same response before every block.
struct TLastConversion {
    std::vector<double> response;
    double dt = 0.0;
    double threshold = 0.0;
    std::vector<double> impulse;
    bool result = false;
    bool valid = false;
};

// The transform plan of the last length (its tables cost about as much as a transform).
TDftAnyLength& PlanFor(std::size_t size)
{
    static std::unique_ptr<TDftAnyLength> plan;
    if (!plan || plan->Size() != size)
        plan = std::make_unique<TDftAnyLength>(size);
    return *plan;
}

TLastConversion& LastConversion()
{
    static TLastConversion last;
    return last;
}

bool Convert(const std::vector<double>& response, std::vector<double>& impulse, double dt,
             double threshold)
{
    impulse.clear();
    const std::size_t c = response.size() / 3;
    if (c < 2 || !(dt > 0.0) || !std::isfinite(dt))
        return false;
    const double* freq = response.data();
    const double* values = response.data() + c;
    for (std::size_t i = 0; i < c; ++i) {
        if (!std::isfinite(freq[i]) || !std::isfinite(values[2 * i]) ||
            !std::isfinite(values[2 * i + 1]))
            return false;
        if (i > 0 && !(freq[i] > freq[i - 1]))
            return false;
    }
    const double f0 = freq[0], fLast = freq[c - 1];
    if (f0 < 0.0 || !(fLast > 0.0))
        return false;

    // Period of the grid in samples of dt; an integer within rounding keeps the given points as
    // the bins of the transform.
    const double df = (fLast - f0) / double(c - 1);
    const double period = 1.0 / (df * dt);
    if (!std::isfinite(period))
        return false;
    double periodSamples = std::nearbyint(period);
    if (std::fabs(period - periodSamples) > 1e-6 * period)
        periodSamples = std::ceil(period);
    std::size_t size = periodSamples >= double(MAX_PERIOD) ? MAX_PERIOD
                                                           : std::size_t(periodSamples);
    if (size < 2)
        size = 2;

    // Hermitian spectrum over bins k / (size dt): the response (linear between its points, held
    // below its first frequency, zero above its last) on the positive half, its conjugate on the
    // negative half; frequencies past half the sample rate are dropped.
    const double binStep = 1.0 / (double(size) * dt);
    const std::size_t half = size / 2;
    std::vector<TComplex> spectrum(size, TComplex(0.0, 0.0));
    std::size_t seg = 0;
    const double fTop = fLast * (1.0 + 1e-12);
    for (std::size_t k = 0; k <= half; ++k) {
        const double f = double(k) * binStep;
        double re = 0.0, im = 0.0;
        if (f <= f0) {
            re = values[0];
            im = values[1];
        } else if (f <= fTop) {
            while (seg + 2 < c && freq[seg + 1] < f)
                ++seg;
            const double x0 = freq[seg], x1 = freq[seg + 1];
            const double w = std::min(1.0, (f - x0) / (x1 - x0));
            re = values[2 * seg] + w * (values[2 * seg + 2] - values[2 * seg]);
            im = values[2 * seg + 1] + w * (values[2 * seg + 3] - values[2 * seg + 1]);
        } else {
            break;
        }
        spectrum[k] = TComplex(re, im);
    }
    spectrum[0] = TComplex(spectrum[0].real(), 0.0);
    if (size % 2 == 0)
        spectrum[half] = TComplex(spectrum[half].real(), 0.0);
    for (std::size_t k = 1; k < size - k; ++k)
        spectrum[size - k] = std::conj(spectrum[k]);

    PlanFor(size).Inverse(spectrum.data());
    const double scale = 1.0 / double(size);

    // Keep up to the last tap above the threshold within the causal half of the period.
    std::size_t kept = 0;
    for (std::size_t k = half; k >= 1; --k)
        if (std::fabs(spectrum[k].real() * scale) > threshold) {
            kept = k + 1;
            break;
        }
    if (kept == 0)
        kept = std::fabs(spectrum[0].real() * scale) > threshold ? 1 : half + 1;
    impulse.resize(kept);
    for (std::size_t k = 0; k < kept; ++k)
        impulse[k] = spectrum[k].real() * scale;
    return true;
}

}  // namespace

bool FreqRespToImpulse(const std::vector<double>& response, std::vector<double>& impulse,
                       double dt, double threshold)
{
    TLastConversion& last = LastConversion();
    if (last.valid && last.dt == dt && last.threshold == threshold && last.response == response) {
        impulse = last.impulse;
        return last.result;
    }
    last.valid = false;
    const bool result = Convert(response, impulse, dt, threshold);
    last.response = response;
    last.dt = dt;
    last.threshold = threshold;
    last.impulse = impulse;
    last.result = result;
    last.valid = true;
    return result;
}

}  // namespace ORV
