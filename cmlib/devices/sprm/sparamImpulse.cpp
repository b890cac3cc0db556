// Impulse responses of the S-parameter block: each element's data on a uniform grid up to the
// highest frequency (interpolated with its bulk delay taken out), tapered by a raised cosine, mirrored about the band edge and transformed
// by an inverse real DFT of 4N points at half the impulse interval; pairs of half-interval
// samples, with the part before time 0 folded back, give the N weights.
#include "cmlib/devices/sprm/sparamData.h"

#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

constexpr int kMinSamples = 4096;
constexpr int kMaxSamples = 1 << 20;
constexpr int kGainRounds = 200;

} // namespace

bool sparamNoSignChange(const SparamData& data)
{
    const int F = data.pointCount;
    int changes = 0;
    for (const SparamElement& e : data.elements) {
        const std::vector<double>& p = e.points;
        double lastRe = p[0], lastIm = p[1];
        for (int k = 1; 2 * k + 1 < F - 1 && changes <= 6; ++k) {
            const double re = p[2 * size_t(k)], im = p[2 * size_t(k) + 1];
            if (re * lastRe < 0.0) {
                ++changes;
                lastRe = re;
            }
            if (im * lastIm < 0.0) {
                ++changes;
                lastIm = im;
            }
        }
    }
    return changes == 0;
}

void sparamImpulseSpectrum(const SparamData& data, int i, int j, int N, double rho,
                           bool bandEdgeKept, std::vector<double>& pairs)
{
    const int F = data.pointCount;
    const std::vector<double>& f = data.freq;
    const std::vector<double>& p = data.at(i, j).points;
    const double df = f[size_t(F) - 1] / N;
    pairs.assign(2 * size_t(N) + 2, 0.0);
    pairs[0] = p[0];
    pairs[1] = p[1];
    size_t lo = 0;  // last data point below the grid frequency
    for (int k = 1; k < N; ++k) {
        const double x = k * df;
        while (lo + 1 < size_t(F) - 1 && f[lo + 1] < x)
            ++lo;
        double re = p[0], im = p[1];
        if (x < f[0]) {
            sparamBelowFirst(data, i, j, x, re, im);  // as in the AC analysis
        } else if (F > 1) {
            sparamBetween(data, i, j, lo, (x - f[lo]) / (f[lo + 1] - f[lo]), x, re, im);
        }
        pairs[2 * size_t(k)] = re;
        pairs[2 * size_t(k) + 1] = im;
    }
    const int k0 = int(std::floor(N * rho));
    for (int k = k0; k < N; ++k) {
        const double w = 0.5 * (1.0 + std::cos((k - k0) * M_PI / ((1.0 - rho) * N)));
        pairs[2 * size_t(k)] *= w;
        pairs[2 * size_t(k) + 1] *= w;
    }
    pairs[2 * size_t(N)] = bandEdgeKept ? p[2 * size_t(F) - 2] : 0.0;
    pairs[2 * size_t(N) + 1] = 0.0;
}

int sparamToImpulse(SparamData& data, double rho)
{
    const int F = data.pointCount, n = data.portCount;
    if (F < 1 || n < 1)
        return 4003;
    const double fmax = data.freq[size_t(F) - 1];
    const double m = std::max(double(F), std::ceil(20.0 * fmax));
    if (!(m <= kMaxSamples))
        return 4005;
    int N = kMinSamples;
    while (N < m)
        N *= 2;
    const int L = 2 * N, M = 4 * N;
    const double df = fmax / N;
    if (!(L * df >= 1e-9))
        return 4003;
    data.fftLength = L;
    data.timeStep = 1.0 / (L * df);

    const bool bandEdgeKept = sparamNoSignChange(data);
    TFftBuffer<std::complex<double>> spectrum;
    TFftBuffer<double> y;
    if (!spectrum.Reserve(size_t(L) + 1) || !y.Reserve(size_t(M)))
        return 4005;
    std::vector<double> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            sparamImpulseSpectrum(data, i, j, N, rho, bandEdgeKept, pairs);
            // Bins of the 4N-point sequence: pairs 0 .. N, their mirror about N up to 2N - 1,
            // and at 2N the first pair's imaginary part (the packed transform's slot for it).
            const double scale = 1.0 / M;
            spectrum[0] = std::complex<double>(pairs[0] * scale, 0.0);
            for (int k = 1; k <= N; ++k)
                spectrum[size_t(k)] = std::complex<double>(pairs[2 * size_t(k)] * scale,
                                                           pairs[2 * size_t(k) + 1] * scale);
            for (int k = N + 1; k < L; ++k)
                spectrum[size_t(k)] = std::conj(spectrum[size_t(L - k)]);
            spectrum[size_t(L)] = std::complex<double>(-pairs[1] * scale, 0.0);
            if (!gFftwC2R(M, spectrum.Data(), y.Data()))
                return 4005;
            std::vector<double>& h = data.at(i, j).impulse;
            h.resize(size_t(N));
            for (int t = 1; t <= N; ++t)
                h[size_t(t) - 1] = y[size_t(2 * t - 2)] + y[size_t(2 * t - 1)] + y[size_t(M - 2 * t)] +
                                   y[size_t(M - 2 * t + 1)];
        }
    // The taper and the fold into positive time can lift the response above the data's gain:
    // brought back within max(1, data gain), so that passive data give a passive block.
    sparamLimitGain(data, std::max(1.0, sparamDataGain(data)), kGainRounds);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            data.at(i, j).impulse = data.at(j, i).impulse;
    return 0;
}

} // namespace ORV
