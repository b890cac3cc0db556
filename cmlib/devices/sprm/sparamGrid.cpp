// The grid form of data from 0 Hz on a uniform grid: each element's own response, the inverse
// transform of its points over the data's window 1 / df, sampled at the impulse interval
// 1 / (2 fmax). Its transform at any frequency interpolates the points band-limited: exactly for
// a response that fits the window, however many paths it holds on those samples (and a delay
// between them through the element's shift).
#include "cmlib/devices/sprm/sparamData.h"

#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr double kGridSlack = 1e-3;   // of a step: a point this close to the grid lies on it
constexpr int kMinGridSteps = 16;
constexpr int kMaxGridSamples = 1 << 20;
constexpr double kGather = 1.05;      // a shift must gather the response this much better
constexpr double kAtZero = 1e-3;      // of the largest sample: what a shifted response may hold at 0

C point(const SparamElement& e, size_t k) { return {e.points[2 * k], e.points[2 * k + 1]}; }

// The element's points advanced by shift (ns) into the real response of 2K samples; false
// without memory or FFTW plan.
bool responseOf(const SparamData& data, const SparamElement& e, double shift, TFftBuffer<C>& bins,
                TFftBuffer<double>& out, std::vector<double>& response)
{
    const int K = data.pointCount - 1, M = 2 * K;
    const double df = data.freq[size_t(K)] / K;
    const double scale = 1.0 / M;
    for (int k = 0; k <= K; ++k) {
        C v = point(e, size_t(k));
        if (shift != 0.0)
            v *= std::polar(1.0, 2.0 * M_PI * k * df * shift);
        bins[size_t(k)] = v * scale;
    }
    bins[0] = C(bins[0].real(), 0.0);
    bins[size_t(K)] = C(bins[size_t(K)].real(), 0.0);
    if (!gFftwC2R(M, bins.Data(), out.Data()))
        return false;
    response.assign(out.Data(), out.Data() + M);
    return true;
}

// How much of the response's energy gathers in few samples: sum h^4 / (sum h^2)^2 (1 for one sample).
double gathered(const std::vector<double>& h)
{
    double s2 = 0.0, s4 = 0.0;
    for (double x : h) {
        s2 += x * x;
        s4 += x * x * x * x;
    }
    return s2 > 0.0 ? s4 / (s2 * s2) : 0.0;
}

double largest(const std::vector<double>& h)
{
    double m = 0.0;
    for (double x : h)
        m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

int sparamGridStart(const SparamData& data)
{
    const int F = data.pointCount;
    const std::vector<double>& f = data.freq;
    if (F < 2)
        return -1;
    const double df = (f[size_t(F) - 1] - f[0]) / (F - 1);
    if (!(df > 0.0) || !std::isfinite(df))
        return -1;
    const double m = std::round(f[0] / df);
    if (!(m >= 0.0 && m + F <= kMaxGridSamples))
        return -1;
    for (int k = 0; k < F; ++k)
        if (!(std::fabs(f[size_t(k)] - (m + k) * df) <= kGridSlack * df))
            return -1;
    return int(m);
}

bool sparamBuildGrid(SparamData& data)
{
    data.gridSteps = 0;
    for (SparamElement& e : data.elements) {
        e.response.clear();
        e.shift = 0.0;
    }
    const int F = data.pointCount, n = data.portCount, K = F - 1;
    if (n < 1 || K < kMinGridSteps || 2.0 * K > kMaxGridSamples || data.freq[0] != 0.0 || sparamGridStart(data) != 0)
        return false;
    const double fmax = data.freq[size_t(K)];
    const double dt = 1.0 / (2.0 * fmax);
    const TFftwPlanUser plans;
    TFftBuffer<C> bins;
    TFftBuffer<double> out;
    if (!bins.Reserve(size_t(K) + 1) || !out.Reserve(2 * size_t(K)))
        return false;
    std::vector<double> plain, shifted;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            SparamElement& e = data.at(i, j);
            if (!responseOf(data, e, 0.0, bins, out, plain))
                return false;
            e.response = plain;
            const double own = sparamOwnDelay(data, i, j);
            const double part = own - std::floor(own / dt) * dt;
            if (own >= dt && part > 1e-9 * dt && part < dt) {
                if (!responseOf(data, e, part, bins, out, shifted))
                    return false;
                if (gathered(shifted) > kGather * gathered(plain) &&
                    std::fabs(shifted[0]) <= kAtZero * largest(shifted)) {
                    e.response.swap(shifted);
                    e.shift = part;
                }
            }
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            data.at(i, j).shift = data.at(j, i).shift;  // the response is the upper triangle's
    data.gridSteps = K;
    return true;
}

void sparamGridValue(const SparamData& data, int i, int j, double position, double& re, double& im)
{
    const SparamElement& e = data.at(std::min(i, j), std::max(i, j));
    const int K = data.gridSteps, M = 2 * K;
    const double fmax = data.freq[size_t(K)];
    const double f = position * fmax / K;
    // sum_m h[m] e^{-j pi position m / K}, the phasor renewed every 64 samples
    const std::vector<double>& h = e.response;
    const double turn = -M_PI * position / K;
    double sr = 0.0, si = 0.0;
    for (int m0 = 0; m0 < M; m0 += 64) {
        C z = std::polar(1.0, turn * m0);
        const C w = std::polar(1.0, turn);
        const int end = std::min(M, m0 + 64);
        for (int m = m0; m < end; ++m) {
            sr += h[size_t(m)] * z.real();
            si += h[size_t(m)] * z.imag();
            z *= w;
        }
    }
    C v(sr, si);
    // the imaginary parts the response cannot hold, back over the first and the last step
    const C lastAdvanced = point(e, size_t(K)) * std::polar(1.0, 2.0 * M_PI * fmax * e.shift);
    v += C(0.0, e.points[1]) * std::max(0.0, 1.0 - position);
    v += C(0.0, lastAdvanced.imag()) * std::max(0.0, 1.0 - (K - position));
    if (e.shift != 0.0)
        v *= std::polar(1.0, -2.0 * M_PI * f * e.shift);
    re = v.real();
    im = v.imag();
}

} // namespace ORV
