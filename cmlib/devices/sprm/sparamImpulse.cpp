// Impulse responses of the S-parameter block. Data in the grid form: each element's own response
// under a raised cosine over the band's top 5 % (or the roll-off asked for), its times before 0
// folded back. Other data:
// each element's data on a uniform grid up to the highest frequency (interpolated with its bulk
// delay taken out), tapered by a raised cosine, mirrored about the band edge and transformed by
// an inverse real DFT of 4N points at half the impulse interval; pairs of half-interval samples,
// with the part before time 0 folded back, give the N weights.
#include "cmlib/devices/sprm/sparamData.h"

#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

constexpr int kMinSamples = 4096;
constexpr int kMaxSamples = 1 << 20;
constexpr int kGainRounds = 80;  // rounds of the gain limit (each a transform and a gain per bin)
// The grid form's own roll-off: its top 5 % of the band, where the response meets the band
// edge it cannot hold (the imaginary part at fmax).
constexpr double kGridRollOff = 0.95;

// The raised cosine of roll-off rho over bins 0 .. N (1 below bin floor(N rho)).
double taper(int k, int N, double rho)
{
    const int k0 = int(std::floor(N * rho));
    return k < k0 ? 1.0 : 0.5 * (1.0 + std::cos((k - k0) * M_PI / ((1.0 - rho) * N)));
}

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
    for (int k = int(std::floor(N * rho)); k < N; ++k) {
        const double w = taper(k, N, rho);
        pairs[2 * size_t(k)] *= w;
        pairs[2 * size_t(k) + 1] *= w;
    }
    pairs[2 * size_t(N)] = bandEdgeKept ? p[2 * size_t(F) - 2] : 0.0;
    pairs[2 * size_t(N) + 1] = 0.0;
}

namespace {

// The grid form's AC response of element (i, j) (its times before 0 where it has them, on half the
// impulse interval) transformed onto the N + 1 bins of the impulse grid: its values at k fmax / N.
bool gridBins(const SparamData& data, int i, int j, int N, TFftBuffer<double>& fine,
              TFftBuffer<std::complex<double>>& bins)
{
    const SparamElement& e = data.at(i, j);
    const std::vector<double>& a = e.response;
    const int MQ = int(a.size()), F4 = 4 * N;
    for (int t = 0; t < F4; ++t)
        fine[size_t(t)] = 0.0;
    for (int m = 0; m < MQ; ++m)
        fine[size_t(m < e.split ? m : F4 - (MQ - m))] = a[size_t(m)];
    // bins of 4N samples of dt / 2 (the AC response has Q = K: its interval is dt / 2) are those
    // of 2N samples of dt up to N
    return gFftwR2C(F4, fine.Data(), bins.Data());
}

// Weights of the grid form: its bins (gridBins) advanced by the element's shift, under the taper
// of roll-off rho, and back to time on 2N samples; the lags before 0 (the response's own and the
// taper's spread) folded back onto positive time about half an interval before 0, which keeps
// their sum.
bool gridWeights(const SparamData& data, int i, int j, int N, double rho, TFftBuffer<double>& fine,
                 TFftBuffer<std::complex<double>>& bins, TFftBuffer<double>& real, std::vector<double>& h)
{
    const SparamElement& e = data.at(i, j);
    const int P = 2 * N;
    if (!gridBins(data, i, j, N, fine, bins))
        return false;
    const double fmax = data.freq[size_t(data.gridSteps)];
    const double scale = 1.0 / P;  // the forward sum over the AC samples is S itself
    for (int k = 0; k <= N; ++k) {
        std::complex<double> v = bins[size_t(k)] * (taper(k, N, rho) * scale);
        if (e.shift != 0.0)
            v *= std::polar(1.0, 2.0 * M_PI * k * (fmax / N) * e.shift);
        bins[size_t(k)] = v;
    }
    bins[size_t(N)] = std::complex<double>(bins[size_t(N)].real(), 0.0);
    if (!gFftwC2R(P, bins.Data(), real.Data()))
        return false;
    h.resize(size_t(N));
    for (int t = 0; t < N; ++t)
        h[size_t(t)] = real[size_t(t)] + real[size_t(P - 1 - t)];
    return true;
}

// Weights of other data: their points on the grid of N bins under the taper, transformed.
bool fallbackWeights(SparamData& data, int N, double rho)
{
    const int n = data.portCount, L = 2 * N, M = 4 * N;
    const bool bandEdgeKept = sparamNoSignChange(data);
    TFftBuffer<std::complex<double>> spectrum;
    TFftBuffer<double> y;
    if (!spectrum.Reserve(size_t(L) + 1) || !y.Reserve(size_t(M)))
        return false;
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
                return false;
            std::vector<double>& h = data.at(i, j).impulse;
            h.resize(size_t(N));
            for (int t = 1; t <= N; ++t)
                h[size_t(t) - 1] = y[size_t(2 * t - 2)] + y[size_t(2 * t - 1)] + y[size_t(M - 2 * t)] +
                                   y[size_t(M - 2 * t + 1)];
        }
    return true;
}

} // namespace

bool sparamInterpolatedBins(const SparamData& data, int i, int j, int N, std::vector<std::complex<double>>& bins)
{
    bins.assign(size_t(N) + 1, std::complex<double>());
    if (data.pointCount < 1 || N < 1)
        return true;
    if (!sparamHasGridForm(data)) {
        std::vector<double> pairs;
        sparamImpulseSpectrum(data, i, j, N, 1.0, true, pairs);
        for (int k = 0; k <= N; ++k)
            bins[size_t(k)] = {pairs[2 * size_t(k)], pairs[2 * size_t(k) + 1]};
        return true;
    }
    const TFftwPlanUser plans;
    TFftBuffer<double> fine;
    TFftBuffer<std::complex<double>> spectrum;
    if (!fine.Reserve(4 * size_t(N)) || !spectrum.Reserve(2 * size_t(N) + 1) || !gridBins(data, i, j, N, fine, spectrum))
        return false;
    std::copy(spectrum.Data(), spectrum.Data() + N + 1, bins.begin());
    return true;
}

int sparamToImpulse(SparamData& data, double rho, bool filterGiven)
{
    const int F = data.pointCount, n = data.portCount;
    if (F < 1 || n < 1)
        return 4003;
    const bool grid = sparamHasGridForm(data);
    const double fmax = data.freq[size_t(F) - 1];
    // The grid form's responses (2K samples) fit whole.
    const double m = std::max({double(F), std::ceil(20.0 * fmax), grid ? 2.0 * data.gridSteps : 0.0});
    if (!(m <= kMaxSamples))
        return 4005;
    int N = kMinSamples;
    while (N < m)
        N *= 2;
    const int L = 2 * N;
    const double df = fmax / N;
    if (!(L * df >= 1e-9))
        return 4003;
    data.fftLength = L;
    data.timeStep = 1.0 / (L * df);
    const TFftwPlanUser plans;
    if (grid) {
        const double gridRho = filterGiven ? rho : kGridRollOff;
        TFftBuffer<double> fine, real;
        TFftBuffer<std::complex<double>> bins;
        if (!fine.Reserve(4 * size_t(N)) || !bins.Reserve(2 * size_t(N) + 1) || !real.Reserve(2 * size_t(N)))
            return 4005;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                if (!gridWeights(data, i, j, N, gridRho, fine, bins, real, data.at(i, j).impulse))
                    return 4005;
    } else if (!fallbackWeights(data, N, rho)) {
        return 4005;
    }
    // The taper and the fold into positive time, or the interpolation between points, can lift
    // the response above the data's gain: brought back within max(1, data gain), so that passive
    // data give a passive block.
    data.weightScale = 1.0;
    sparamLimitGain(data, std::max(1.0, sparamDataGain(data)), kGainRounds);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            data.at(i, j).impulse = data.at(j, i).impulse;
    return 0;
}

} // namespace ORV
