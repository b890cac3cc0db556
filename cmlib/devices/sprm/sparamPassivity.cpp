// Gain of the S-parameter block's networks: the largest singular value of S over the data points,
// and of the impulse weights' response over the band; and the correction that brings the weights
// back within the data's gain. The weights are the data tapered to zero and moved into positive
// time (the taper spreads a causal response to both sides of time 0), which can lift the
// response above the data's gain where the data's phase or magnitude turns quickly.
#include "cmlib/devices/sprm/sparamData.h"

#include "foundation/Number.h"
#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

// Products written out on the parts: the library's complex product also checks for NaN at every
// call, which dominates these small loops.
inline C mul(const C& a, const C& b)
{
    return C(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

inline C conjMul(const C& a, const C& b)  // conj(a) * b
{
    return C(a.real() * b.real() + a.imag() * b.imag(), a.real() * b.imag() - a.imag() * b.real());
}

// Largest singular value of the row-major 3 x 3 matrix H (entries up to top): the square root of
// the largest eigenvalue of A = H^H H / top^2 from its characteristic cubic (trigonometric form),
// one Rayleigh step on it.
double largestOfThree(const C* H, double top)
{
    C A[9];
    const double inv = 1.0 / top;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            C s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += conjMul(H[k * 3 + i] * inv, H[k * 3 + j] * inv);
            A[i * 3 + j] = s;
        }
    const double a = A[0].real(), b = A[4].real(), c = A[8].real();
    const double p1 = std::norm(A[1]) + std::norm(A[2]) + std::norm(A[5]);
    const double q = (a + b + c) / 3.0;
    const double p2 = (a - q) * (a - q) + (b - q) * (b - q) + (c - q) * (c - q) + 2.0 * p1;
    double lambda = q;
    if (p2 > 0.0) {
        const double p = std::sqrt(p2 / 6.0);
        // det((A - q I) / p) / 2
        const C b00 = (a - q) / p, b11 = (b - q) / p, b22 = (c - q) / p, b01 = A[1] / p, b02 = A[2] / p,
                b12 = A[5] / p;
        const C det = b00 * (b11 * b22 - b12 * std::conj(b12)) - b01 * (std::conj(b01) * b22 - b12 * std::conj(b02)) +
                      b02 * (std::conj(b01) * std::conj(b12) - b11 * std::conj(b02));
        const double r = std::min(1.0, std::max(-1.0, 0.5 * det.real()));
        lambda = q + 2.0 * p * std::cos(std::acos(r) / 3.0);
    }
    return top * std::sqrt(std::max(0.0, lambda));
}

// Largest singular value of the row-major n x n matrix H (work: 3n^2 values); an upper bound of it
// when that bound is at or below enough, or when no entry reaches 1e-150.
double largestSingular(const C* H, int n, std::vector<C>& work, double enough = 0.0)
{
    if (n == 1)
        return std::abs(H[0]);
    double frob = 0.0, rows = 0.0, cols = 0.0, top = 0.0;
    for (int i = 0; i < n; ++i) {
        double r = 0.0, c = 0.0;
        for (int j = 0; j < n; ++j) {
            frob += std::norm(H[i * n + j]);
            r += std::abs(H[i * n + j]);
            c += std::abs(H[j * n + i]);
            top = std::max(top, std::abs(H[i * n + j]));
        }
        rows = std::max(rows, r);
        cols = std::max(cols, c);
    }
    const double upper = std::min(std::sqrt(frob), std::sqrt(rows * cols));
    if (n == 2) {
        const double det = std::abs(H[0] * H[3] - H[1] * H[2]);
        return std::sqrt(0.5 * (frob + std::sqrt(std::max(0.0, frob * frob - 4.0 * det * det))));
    }
    if (!(upper > enough) || !(top >= 1e-150) || !std::isfinite(top))
        return upper;
    if (n == 3)
        return std::min(upper, largestOfThree(H, top));
    // Above eight ports a few power steps on H^H H serve when the largest singular value stands
    // apart (squares cost n^3 each). Otherwise, or when they have not settled, A = H^H H / top^2
    // is squared (each square scaled to a largest diagonal of 1) until it stops changing: its
    // columns then lie in the eigenspace of the largest eigenvalue, however close the next one is
    // (reciprocal through paths give pairs of nearly equal singular values, on which power steps
    // barely move). The Rayleigh quotient of A at the largest column is that eigenvalue.
    if (n > 8) {
        work.assign(3 * size_t(n), C());
        C* x = work.data();
        C* y = x + n;
        C* z = y + n;
        for (int i = 0; i < n; ++i)
            x[i] = C(1.0, 0.1 * i) / std::sqrt(double(n));
        double last = 0.0;
        for (int it = 0; it < 30; ++it) {
            double yy = 0.0;
            for (int i = 0; i < n; ++i) {
                C s = 0.0;
                for (int j = 0; j < n; ++j)
                    s += mul(H[i * n + j], x[j]);
                y[i] = s;
                yy += std::norm(s);
            }
            double zz = 0.0;
            for (int j = 0; j < n; ++j) {
                C s = 0.0;
                for (int i = 0; i < n; ++i)
                    s += conjMul(H[i * n + j], y[i]);
                z[j] = s;
                zz += std::norm(s);
            }
            const double value = std::sqrt(yy);  // |H x| with |x| = 1
            zz = std::sqrt(zz);
            if (!(zz > 0.0) || !std::isfinite(zz))
                break;
            for (int j = 0; j < n; ++j)
                x[j] = z[j] / zz;
            if (it > 2 && std::fabs(value - last) <= 1e-13 * value)
                return std::min(upper, value);
            last = value;
        }
    }
    const size_t nn = size_t(n) * size_t(n);
    work.assign(3 * nn, C());
    C* A = work.data();
    C* B = A + nn;
    C* T = B + nn;
    const double inv = 1.0 / top;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            C s = 0.0;
            for (int k = 0; k < n; ++k)
                s += conjMul(H[k * n + i] * inv, H[k * n + j] * inv);
            A[i * n + j] = s;
        }
    auto largestDiagonal = [n](const C* M) {
        double d = 0.0;
        for (int i = 0; i < n; ++i)
            d = std::max(d, M[i * n + i].real());
        return d;
    };
    const double a0 = largestDiagonal(A);
    if (!(a0 > 0.0))
        return 0.0;
    // The largest row sum of A bounds its eigenvalues (and is close for the near-diagonal A of
    // through paths): enough for the bins that are clearly within.
    double rowSum = 0.0;
    for (int i = 0; i < n; ++i) {
        double r = 0.0;
        for (int j = 0; j < n; ++j)
            r += std::fabs(A[i * n + j].real()) + std::fabs(A[i * n + j].imag());
        rowSum = std::max(rowSum, r);
    }
    const double bound = std::min(upper, top * std::sqrt(rowSum));
    if (!(bound > enough))
        return bound;
    for (size_t e = 0; e < nn; ++e)
        B[e] = A[e] / a0;
    for (int round = 0; round < 64; ++round) {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {  // B is Hermitian: the upper triangle, mirrored
                C s = 0.0;
                for (int k = 0; k < n; ++k)
                    s += mul(B[i * n + k], B[k * n + j]);
                T[i * n + j] = s;
                T[j * n + i] = std::conj(s);
            }
        const double d = largestDiagonal(T);
        if (!(d > 0.0))
            break;
        double change = 0.0;
        for (size_t e = 0; e < nn; ++e) {
            const C v = T[e] / d;
            change = std::max(change, std::fabs(v.real() - B[e].real()) + std::fabs(v.imag() - B[e].imag()));
            B[e] = v;
        }
        if (change <= 1e-10)  // the quotient's error goes with the square of the columns' error
            break;
    }
    int best = 0;
    for (int j = 1; j < n; ++j)
        if (B[j * n + j].real() > B[best * n + best].real())
            best = j;
    double xx = 0.0, xAx = 0.0;
    for (int i = 0; i < n; ++i) {
        const C xi = B[i * n + best];
        xx += std::norm(xi);
        C s = 0.0;
        for (int j = 0; j < n; ++j)
            s += mul(A[i * n + j], B[j * n + best]);
        xAx += conjMul(xi, s).real();
    }
    if (!(xx > 0.0))
        return bound;
    return std::min(bound, top * std::sqrt(std::max(0.0, xAx / xx)));
}

} // namespace

double sparamDataGain(const SparamData& data, int* at)
{
    if (at)
        *at = 0;
    const int n = data.portCount;
    std::vector<C> H(size_t(n) * size_t(n)), work;
    double gain = 0.0;
    for (int k = 0; k < data.pointCount; ++k) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int a = std::min(i, j), b = std::max(i, j);
                H[size_t(i) * size_t(n) + size_t(j)] = C(data.re(a, b, k), data.im(a, b, k));
            }
        const double g = largestSingular(H.data(), n, work);
        if (g > gain) {
            gain = g;
            if (at)
                *at = k;
        }
    }
    return gain;
}

namespace {

// Transforms of the weights of every pair i <= j zero-padded to P = 2N: bins 0 .. N, pair-major.
bool weightSpectra(const SparamData& data, int N, TFftBuffer<double>& real, TFftBuffer<C>& spec,
                   std::vector<C>& bins)
{
    const int n = data.portCount, P = 2 * N;
    bins.resize(size_t(n) * size_t(n + 1) / 2 * size_t(N + 1));
    size_t pair = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++pair) {
            const std::vector<double>& h = data.at(i, j).impulse;
            for (int t = 0; t < P; ++t)
                real[size_t(t)] = t < N ? h[size_t(t)] : 0.0;
            if (!gFftwR2C(P, real.Data(), spec.Data()))
                return false;
            std::copy(spec.Data(), spec.Data() + N + 1, bins.begin() + long(pair * size_t(N + 1)));
        }
    return true;
}

// Each pair's shift in impulse intervals (empty when none has one).
std::vector<double> pairShifts(const SparamData& data)
{
    const int n = data.portCount;
    std::vector<double> s;
    bool any = false;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            s.push_back(data.timeStep > 0.0 ? data.at(i, j).shift / data.timeStep : 0.0);
            any = any || s.back() != 0.0;
        }
    return any ? s : std::vector<double>();
}

// The bin-k matrix of the spectra, each pair delayed by its shift (in intervals).
void binMatrix(const std::vector<C>& bins, int n, int N, int k, const std::vector<double>& shifts,
               std::vector<C>& H)
{
    H.resize(size_t(n) * size_t(n));
    size_t pair = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++pair) {
            C v = bins[pair * size_t(N + 1) + size_t(k)];
            if (!shifts.empty() && shifts[pair] != 0.0)
                v *= std::polar(1.0, -M_PI * k * shifts[pair] / N);
            H[size_t(i) * size_t(n) + size_t(j)] = v;
            H[size_t(j) * size_t(n) + size_t(i)] = v;
        }
}

// The gain of every bin k = 0 .. N of the weights (each pair delayed by its shift); the largest.
bool binGains(const SparamData& data, int N, const std::vector<double>& shifts, double enough, TFftBuffer<double>& real,
              TFftBuffer<C>& spec, std::vector<C>& bins, std::vector<double>& gains, double& worst)
{
    std::vector<C> H, work;
    if (!weightSpectra(data, N, real, spec, bins))
        return false;
    gains.resize(size_t(N) + 1);
    worst = 0.0;
    for (int k = 0; k <= N; ++k) {
        binMatrix(bins, data.portCount, N, k, shifts, H);
        gains[size_t(k)] = largestSingular(H.data(), data.portCount, work, enough);
        worst = std::max(worst, gains[size_t(k)]);
    }
    return true;
}

} // namespace

double sparamWeightGain(const SparamData& data, std::vector<double>* perBin)
{
    const int n = data.portCount, N = data.fftLength / 2;
    if (n < 1 || N < 1)
        return 0.0;
    const TFftwPlanUser plans;
    TFftBuffer<double> real;
    TFftBuffer<C> spec;
    std::vector<C> bins;
    std::vector<double> gains;
    double gain = 0.0;
    if (!real.Reserve(2 * size_t(N)) || !spec.Reserve(size_t(N) + 1) ||
        !binGains(data, N, pairShifts(data), 0.0, real, spec, bins, gains, gain))
        return -1.0;
    if (perBin)
        perBin->swap(gains);
    return gain;
}

double sparamMatrixGain(const std::complex<double>* S, int n)
{
    std::vector<C> work;
    return largestSingular(S, n, work);
}

namespace {

// The blend h'[t] = (1 - a) h[t] + a h[t - 1] of every pair's weights (the last one's share kept on
// it, which keeps the sums), |G| = |1 - a + a e^{-j w}| falling from 1 at DC to 1 - 2a at the band
// edge: the least a that brings every bin above its limit to its bound (gains[k] |G(k)| <=
// bounds[k]), or -1 when none of a <= 1/2 does (such a bin at or near DC).
double blendFor(const std::vector<double>& gains, const std::vector<double>& bounds, int N)
{
    double q = 0.0;  // the largest a (1 - a) needed: 1 - |G|^2 = 2 a (1 - a) (1 - cos w)
    for (int k = 0; k <= N; ++k)
        if (gains[size_t(k)] > bounds[size_t(k)] * (1.0 + SPARAM_GAIN_SLACK)) {
            const double w = M_PI * k / N, fall = 1.0 - std::cos(w);
            const double r = bounds[size_t(k)] / gains[size_t(k)], need = 1.0 - r * r;
            if (!(fall > 0.0))
                return -1.0;
            q = std::max(q, need / (2.0 * fall));
        }
    if (!(q <= 0.25))
        return -1.0;
    return 0.5 * (1.0 - std::sqrt(1.0 - 4.0 * q));
}

void blend(SparamData& data, double a)
{
    const int n = data.portCount;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            std::vector<double>& h = data.at(i, j).impulse;
            const double last = h.empty() ? 0.0 : h.back();
            for (size_t t = h.size(); t-- > 1;)
                h[t] = (1.0 - a) * h[t] + a * h[t - 1];
            if (!h.empty()) {
                h[0] *= 1.0 - a;
                h.back() += a * last;
            }
        }
}

// The largest of gains[k] / bounds[k] and its bin.
double worstRatio(const std::vector<double>& gains, const std::vector<double>& bounds, int& at)
{
    double worst = 0.0;
    at = 0;
    for (size_t k = 0; k < gains.size(); ++k)
        if (gains[k] / bounds[k] > worst) {
            worst = gains[k] / bounds[k];
            at = int(k);
        }
    return worst;
}

} // namespace

bool sparamInterpolationGains(const SparamData& data, int N, std::vector<double>& gains)
{
    const int n = data.portCount;
    std::vector<C> bins(size_t(n) * size_t(n + 1) / 2 * size_t(N + 1)), one, H, work;
    size_t pair = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++pair) {
            if (!sparamInterpolatedBins(data, i, j, N, one))
                return false;
            std::copy(one.begin(), one.end(), bins.begin() + long(pair * size_t(N + 1)));
        }
    gains.resize(size_t(N) + 1);
    for (int k = 0; k <= N; ++k) {
        binMatrix(bins, n, N, k, std::vector<double>(), H);
        gains[size_t(k)] = largestSingular(H.data(), n, work);
    }
    return true;
}

int sparamLimitGain(SparamData& data, double bound, int maxRounds)
{
    const int n = data.portCount, N = data.fftLength / 2, P = 2 * N;
    data.levelChange = data.scaledGain = data.scaledAt = 0.0;
    data.levelRow = data.levelColumn = 0;
    if (n < 1 || N < 1)
        return 0;
    const TFftwPlanUser plans;
    TFftBuffer<double> real;
    TFftBuffer<C> spec;
    std::vector<C> bins;
    if (!real.Reserve(size_t(P)) || !spec.Reserve(size_t(N) + 1))
        return -1;
    std::vector<double> scale(size_t(N) + 1), gains;
    const std::vector<double> shifts = pairShifts(data);
    const double limit = bound * (1.0 + SPARAM_GAIN_SLACK);
    // at most some 2^25 entry products over the rounds' bins, and 8 rounds
    const double perRound = double(N + 1) * double(n) * double(n) * double(n);
    maxRounds = std::min(maxRounds, std::max(8, int(std::min(1e9, double(1 << 25) / perRound))));
    // Rounds towards the bins' bounds: the count when every bin is within them, -1 out of rounds
    // (gains then the last weights' per bin), -2 without a transform.
    auto rounds = [&](const std::vector<double>& bounds) {
        std::vector<double> excess;
        for (int round = 0;; ++round) {
            double worst = 0.0;
            if (!binGains(data, N, shifts, limit, real, spec, bins, gains, worst))
                return -2;
            bool over = false;
            for (int k = 0; k <= N; ++k) {
                const double g = gains[size_t(k)], b = bounds[size_t(k)];
                // as far below the bound as the bin is above it, since the fold takes part of it
                // back (not at DC, which the fold keeps)
                const bool above = g > b * (1.0 + SPARAM_GAIN_SLACK);
                scale[size_t(k)] = above ? (k == 0 ? b / g : (b / g) * (b / g)) : 1.0;
                over = over || above;
            }
            if (!over)
                return round;
            // rounds that no longer bring the excess down (by a thousandth over eight) stop too
            int at = 0;
            excess.push_back(worstRatio(gains, bounds, at) - 1.0);
            if (round >= maxRounds || (round >= 8 && excess.back() > 0.999 * excess[excess.size() - 9]))
                return -1;
            // Each bin scaled into its bound and back to time; the part that moved before time 0
            // folded back onto the N causal weights as the construction does, which keeps the sums.
            size_t pair = 0;
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j, ++pair) {
                    for (int k = 0; k <= N; ++k)
                        spec[size_t(k)] = bins[pair * size_t(N + 1) + size_t(k)] * (scale[size_t(k)] / P);
                    if (!gFftwC2R(P, spec.Data(), real.Data()))
                        return -2;
                    std::vector<double>& h = data.at(i, j).impulse;
                    for (int t = 0; t < N; ++t)
                        h[size_t(t)] = real[size_t(t)] + real[size_t(P - 1 - t)];
                }
        }
    };
    // Every bin within the data's gain. Where those rounds stall and the data's own interpolation
    // between the points (AC there) exceeds that gain by more than SPARAM_INTERPOLATION_FLOOR
    // somewhere, as a window's cut of the responses does, the weights start over with each bin's
    // bound the data's gain or that interpolation's up to SPARAM_INTERPOLATION_SLACK above it: the
    // limit takes off what the transient's taper and fold add, not what the data's band holds.
    std::vector<double> bounds(size_t(N) + 1, bound);
    std::vector<std::vector<double>> given;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            given.push_back(data.at(i, j).impulse);
    int taken = rounds(bounds);
    std::vector<double> relaxed;
    if (taken == -1 && sparamInterpolationGains(data, N, relaxed) &&
        *std::max_element(relaxed.begin(), relaxed.end()) > bound + SPARAM_INTERPOLATION_FLOOR) {
        for (size_t k = 0; k < relaxed.size(); ++k)
            bounds[k] = std::max(bound, std::min(relaxed[k], bound + SPARAM_INTERPOLATION_SLACK));
        size_t pair = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                data.at(i, j).impulse = given[pair++];
        taken = rounds(bounds);
    }
    if (taken != -1)
        return std::max(-1, taken);
    // Out of rounds: the blend that brings the bins within their bounds where it can (the levels
    // kept), otherwise every weight scaled into them (the sums by that factor too).
    int at = 0;
    const double a = blendFor(gains, bounds, N);
    if (a >= 0.0) {
        blend(data, a);
        double worst = 0.0;
        if (binGains(data, N, shifts, limit, real, spec, bins, gains, worst) &&
            worstRatio(gains, bounds, at) <= 1.0 + SPARAM_GAIN_SLACK)
            return -1;
    }
    const double c = 1.0 / worstRatio(gains, bounds, at);
    data.scaledGain = gains[size_t(at)];
    data.scaledAt = double(at) * data.freq.back() / N;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double sum = 0.0;
            for (double& x : data.at(i, j).impulse) {
                sum += x;
                x *= c;
            }
            if ((1.0 - c) * std::fabs(sum) > data.levelChange) {
                data.levelChange = (1.0 - c) * std::fabs(sum);
                data.levelRow = i + 1;
                data.levelColumn = j + 1;
            }
        }
    data.weightScale *= c;
    return -1;
}

bool sparamLevelCheck(const SparamData& data, std::vector<SparamNotice>& notices, const std::string& path)
{
    if (!(data.levelChange > SPARAM_LEVEL_TOLERANCE))
        return true;
    notices.push_back({SparamNotice::LEVELS_SCALED, data.levelRow, data.levelColumn, data.weightScale,
                       gFormat("S-parameter file %s: the transient's responses reach a gain of %.6g at %.4g GHz, above "
                               "the data's %.6g, which no reshaping that keeps the levels brings down: every weight is "
                               "scaled by %.6g, the level of S%d%d %.2g lower than the data's (AC follows the data).",
                               path.c_str(), data.scaledGain, data.scaledAt, std::max(1.0, data.gain), data.weightScale,
                               data.levelRow, data.levelColumn, data.levelChange)});
    return false;
}

} // namespace ORV
