// The grid form of data from 0 Hz on a uniform grid: each element's own response, the inverse
// transform of its points over the data's window 1 / df, read as one period of the response
// with its times before 0 where it has them. So that the response has no band edge to ring at,
// the points go on beyond fmax for Q steps along the model that best predicts the data's own last
// points, brought smoothly to 0; the window is split where the response is least. Its transform
// at any frequency interpolates the points band-limited (exactly at the points).
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/math/cmComplexMatrix.h"
#include "cmlib/math/cmMatrix.h"
#include "foundation/Number.h"
#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr double kGridSlack = 1e-3;   // of a step: a point this close to the grid lies on it
constexpr int kMaxGridSamples = 1 << 20;
constexpr double kGather = 1.05;      // a shift must gather the response this much better
constexpr double kAtZero = 1e-3;      // of the largest sample: what a shifted response may hold at 0
constexpr int kMinExtra = 16;         // points beyond fmax, at least (else K)
constexpr double kNearTop = 1e-2;     // of what the data show near the top: the continuation's margin above it
constexpr int kEnvelope = 4;          // half width of the envelope that finds the split, samples
constexpr double kTie = 1e-24;        // of the envelope's largest (1e-12 in amplitude): as little as the least
constexpr double kLateDead = 1e-3;     // of the largest sample: a late window this quiet is dead
constexpr double kLateExplained = 0.1; // of its RMS: what the second estimate may leave of the late window
constexpr double kTailBias = 1.5;      // of the late window's halves' difference: a t^-3/2 tail's on the whole

C point(const SparamElement& e, size_t k) { return {e.points[2 * k], e.points[2 * k + 1]}; }

// Points that continue K steps beyond fmax.
int extraPoints(int K) { return std::max(kMinExtra, K); }

// The C-infinity step from 1 (x <= 0) to 0 (x >= 1), e^(-2 / (1 - x)) / (e^(-2 / (1 - x)) +
// e^(-2 / x)): its transform falls off fast enough that the response's spread stays within a
// few samples at 1e-12.
double smoothFall(double x)
{
    if (x <= 0.0)
        return 1.0;
    if (x >= 1.0)
        return 0.0;
    const double a = std::exp(-2.0 / (1.0 - x)), b = std::exp(-2.0 / x);
    return a / (a + b);
}

// The line through the last two points in magnitude and unwrapped phase, q = 1 .. Q steps on,
// the magnitude held within 0 and max(1, |last|).
void lineOn(const C* S, int last, int Q, C* out)
{
    const C a = S[last - 1], b = S[last];
    const double ma = std::abs(a), mb = std::abs(b), pa = std::arg(a);
    const double pb = pa + std::remainder(std::arg(b) - pa, 2.0 * M_PI);
    for (int q = 1; q <= Q; ++q)
        out[q - 1] = std::polar(std::min(std::max(1.0, mb), std::max(0.0, mb + q * (mb - ma))), pb + q * (pb - pa));
}

// Linear prediction of order p from the last points of S[0 .. last] (least squares, a ridge of
// 1e-12 of the mean diagonal), q = 1 .. Q steps on; false when it does not solve.
bool predictOn(const C* S, int last, int p, int Q, C* out)
{
    const int L = std::min(last + 1, std::max(4 * p, 3 * p + 8));
    if (L < 2 * p + 2)
        return false;
    const C* x = S + (last + 1 - L);
    std::vector<cmComplex> G(size_t(p) * size_t(p)), rhs(static_cast<size_t>(p)), c(static_cast<size_t>(p));
    std::vector<cmComplex*> rows(static_cast<size_t>(p));
    for (int a = 0; a < p; ++a)
        rows[size_t(a)] = &G[size_t(a) * size_t(p)];
    std::vector<C> g(size_t(p) * size_t(p)), r(static_cast<size_t>(p));
    for (int n = p; n < L; ++n)
        for (int a = 0; a < p; ++a) {
            const C xa = std::conj(x[n - 1 - a]);
            r[size_t(a)] += xa * x[n];
            for (int b = 0; b < p; ++b)
                g[size_t(a) * size_t(p) + size_t(b)] += xa * x[n - 1 - b];
        }
    double trace = 0.0;
    for (int a = 0; a < p; ++a)
        trace += g[size_t(a) * size_t(p) + size_t(a)].real();
    const double ridge = 1e-14 * trace / p + 1e-300;
    for (int a = 0; a < p; ++a) {
        for (int b = 0; b < p; ++b) {
            const C v = g[size_t(a) * size_t(p) + size_t(b)] + (a == b ? ridge : 0.0);
            G[size_t(a) * size_t(p) + size_t(b)] = {v.real(), v.imag()};
        }
        rhs[size_t(a)] = {r[size_t(a)].real(), r[size_t(a)].imag()};
    }
    std::vector<int> perm(static_cast<size_t>(p));
    for (int a = 0; a < p; ++a)
        perm[size_t(a)] = a;
    cmatLUDecompose(rows.data(), perm.data(), p);
    cmatLUSolve(rows.data(), rhs.data(), c.data(), perm.data(), p);
    std::vector<C> buf(x, x + L);
    for (int q = 0; q < Q; ++q) {
        C v = 0.0;
        for (int a = 0; a < p; ++a)
            v += C(c[size_t(a)].re, c[size_t(a)].im) * buf[buf.size() - 1 - size_t(a)];
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            return false;
        buf.push_back(v);
        out[q] = v;
    }
    return true;
}

// Q points that continue S[0 .. K] beyond it: of the line and the predictions of orders 1, 2, 4
// and 8, the one that best predicts the last few points from those before them (model: 0 for
// the line, else the order); magnitudes held within max(1, the largest of S) and, q steps on,
// within what the data show near the top: their largest over the band's top quarter and the q
// steps below it, and as much more as their largest rises over each eighth of the band at the top,
// with a hundredth to spare (a rising reflection of a measurement's noise goes on rising along a
// prediction, which the data do not show).
std::vector<C> continuation(const std::vector<C>& S, int Q, int& model)
{
    const int K = int(S.size()) - 1, held = std::min(8, std::max(2, K / 4));
    std::vector<C> trial(static_cast<size_t>(held));
    int best = 0;  // 0: the line, else the order
    double bestError = HUGE_VAL;
    for (int order : {0, 1, 2, 4, 8}) {
        const bool done = order == 0 ? (lineOn(S.data(), K - held, held, trial.data()), true)
                                     : predictOn(S.data(), K - held, order, held, trial.data());
        if (!done)
            continue;
        double e = 0.0;
        for (int q = 0; q < held; ++q)
            e += std::norm(trial[size_t(q)] - S[size_t(K - held + 1 + q)]);
        if (e < bestError) {
            bestError = e;
            best = order;
        }
    }
    std::vector<C> out(static_cast<size_t>(Q));
    if (best == 0 || !predictOn(S.data(), K, best, Q, out.data())) {
        lineOn(S.data(), K, Q, out.data());
        best = 0;
    }
    model = best;
    double largest = 1.0;
    for (const C& v : S)
        largest = std::max(largest, std::abs(v));
    // the rise of the data's largest magnitude over the band's top eighth from the eighth below
    const int eighth = std::max(1, K / 8);
    auto largestOver = [&](int from, int to) {  // of |S| over points from .. to - 1
        double m = 0.0;
        for (int k = std::max(0, from); k < to; ++k)
            m = std::max(m, std::abs(S[size_t(k)]));
        return m;
    };
    const double rise = std::max(0.0, largestOver(K + 1 - eighth, K + 1) - largestOver(K + 1 - 2 * eighth, K + 1 - eighth));
    double most = largestOver(K + 1 - 2 * eighth, K + 1);  // over the top quarter and the q steps below it
    for (int q = 1; q <= Q; ++q) {
        most = std::max(most, std::abs(S[size_t(std::max(0, K + 1 - 2 * eighth - q))]));
        const double bound = std::min(largest, (most + rise * std::max(1.0, double(q) / eighth)) * (1.0 + kNearTop));
        C& v = out[size_t(q) - 1];
        const double a = std::abs(v);
        if (!(a <= bound))
            v = a > 0.0 && std::isfinite(a) ? v * (bound / a) : C(0.0);
    }
    return out;
}

// The first sample of the response's times before 0: within the last eighth of the window (or
// the spread of the continuation's fall, twelve samples of 1 / (2 (fmax + Q df)) per step), the
// latest of those where its envelope is least.
int splitOf(const std::vector<double>& h, int KQ, int Q)
{
    const int M = int(h.size());
    std::vector<double> e(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m)
        e[size_t(m)] = h[size_t(m)] * h[size_t(m)];
    std::vector<double> env(static_cast<size_t>(M), 0.0);
    double top = 0.0;
    for (int m = 0; m < M; ++m) {
        double s = 0.0;
        for (int d = -kEnvelope; d <= kEnvelope; ++d)
            s += e[size_t(((m + d) % M + M) % M)];
        env[size_t(m)] = s;
        top = std::max(top, s);
    }
    const int span = std::min(M / 2, std::max(M / 8, int(12.0 * KQ / Q)));
    const int from = M - span;
    double least = HUGE_VAL;
    for (int m = from; m < M; ++m)
        least = std::min(least, env[size_t(m)]);
    int split = M;
    for (int m = M - 1; m >= from; --m)
        if (env[size_t(m)] <= least + kTie * top) {
            split = m;
            break;
        }
    return split;
}

// The element's AC response (sparamBuildGrid); false without memory or FFTW plan.
bool acResponse(const SparamData& data, SparamElement& e, int Q, TFftBuffer<C>& bins, TFftBuffer<double>& out)
{
    const int K = data.pointCount - 1, KQ = K + Q, M = 2 * KQ;
    std::vector<C> S(size_t(K) + 1);
    for (int k = 0; k <= K; ++k)
        S[size_t(k)] = point(e, size_t(k));
    const std::vector<C> more = continuation(S, Q, e.continuedBy);
    const double scale = 1.0 / M;
    for (int k = 0; k <= K; ++k)
        bins[size_t(k)] = S[size_t(k)] * scale;
    for (int q = 1; q <= Q; ++q)
        bins[size_t(K + q)] = more[size_t(q) - 1] * (smoothFall(double(q) / Q) * scale);
    bins[0] = C(bins[0].real(), 0.0);
    bins[size_t(KQ)] = C(0.0, 0.0);
    if (!gFftwC2R(M, bins.Data(), out.Data()))
        return false;
    e.response.assign(out.Data(), out.Data() + M);
    e.split = splitOf(e.response, KQ, Q);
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

namespace {

// Whether the points lie on k fmax / K from 0 Hz with K >= SPARAM_MIN_GRID_STEPS and 2K within the
// transform's largest.
bool onGridFromZero(const SparamData& data)
{
    const int K = data.pointCount - 1;
    return K >= SPARAM_MIN_GRID_STEPS && 2.0 * K <= kMaxGridSamples && data.freq[0] == 0.0 && sparamGridStart(data) == 0;
}

} // namespace

bool sparamGridResponse(const SparamData& data, int i, int j, double shift, double rho, double width,
                        std::vector<double>& response)
{
    const SparamElement& e = data.at(i, j);
    const int K = data.pointCount - 1, M = 2 * K;
    const double df = data.freq[size_t(K)] / K;
    TFftBuffer<C> bins;
    TFftBuffer<double> out;
    if (!bins.Reserve(size_t(K) + 1) || !out.Reserve(size_t(M)))
        return false;
    const double taperFrom = rho < 0.0 ? K + 1.0 : K - std::max((1.0 - rho) * K, width);
    const double scale = 1.0 / M;
    for (int k = 0; k <= K; ++k) {
        C v = point(e, size_t(k)) * scale;
        if (shift != 0.0)
            v *= std::polar(1.0, 2.0 * M_PI * k * df * shift);
        if (k > taperFrom)
            v *= 0.5 * (1.0 + std::cos(M_PI * (k - taperFrom) / (K - taperFrom)));
        bins[size_t(k)] = v;
    }
    bins[0] = C(bins[0].real(), 0.0);
    bins[size_t(K)] = C(bins[size_t(K)].real(), 0.0);
    if (!gFftwC2R(M, bins.Data(), out.Data()))
        return false;
    response.assign(out.Data(), out.Data() + M);
    return true;
}

bool sparamBuildGrid(SparamData& data, const std::string& path, std::vector<SparamNotice>* notices)
{
    data.gridSteps = 0;
    data.gridExtra = 0;
    for (SparamElement& e : data.elements) {
        e.response.clear();
        e.split = 0;
        e.shift = 0.0;
    }
    const int F = data.pointCount, n = data.portCount, K = F - 1;
    if (n < 1 || !onGridFromZero(data))
        return false;
    const int Q = extraPoints(K);
    const double fmax = data.freq[size_t(K)];
    const double dt = 1.0 / (2.0 * fmax);
    auto fallBack = [&](const char* why) {
        for (SparamElement& e : data.elements) {
            e.response.clear();
            e.response.shrink_to_fit();
            e.split = 0;
            e.shift = 0.0;
        }
        if (notices)
            notices->push_back({SparamNotice::GRID_FALLBACK, 0, 0, 0.0,
                                gFormat("S-parameter file %s: its grid form could not be built (%s): its values are "
                                        "interpolated between the points instead.",
                                        path.c_str(), why)});
        return false;
    };
    const TFftwPlanUser plans;
    TFftBuffer<C> bins;
    TFftBuffer<double> out;
    if (!bins.Reserve(size_t(K + Q) + 1) || !out.Reserve(2 * size_t(K + Q)))
        return fallBack(gFormat("no memory for %d samples", 2 * (K + Q)).c_str());
    std::vector<double> plain, shifted;
    try {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                SparamElement& e = data.at(i, j);
                if (!acResponse(data, e, Q, bins, out))
                    return fallBack(gFormat("no transform of %d points", 2 * (K + Q)).c_str());
                // A delay between the impulse samples is kept as a shift when the transient's
                // response gathers better advanced by it.
                const double own = sparamOwnDelay(data, i, j);
                const double part = own - std::floor(own / dt) * dt;
                if (own >= dt && part > 1e-9 * dt && part < dt) {
                    if (!sparamGridResponse(data, i, j, 0.0, -1.0, 0.0, plain) ||
                        !sparamGridResponse(data, i, j, part, -1.0, 0.0, shifted))
                        return fallBack(gFormat("no transform of %d points", 2 * K).c_str());
                    if (gathered(shifted) > kGather * gathered(plain) &&
                        std::fabs(shifted[0]) <= kAtZero * largest(shifted))
                        e.shift = part;
                }
            }
    } catch (const std::bad_alloc&) {
        return fallBack(gFormat("no memory for %d responses of %d samples", n * (n + 1) / 2, 2 * (K + Q)).c_str());
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            data.at(i, j).shift = data.at(j, i).shift;  // the response is the upper triangle's
    data.gridSteps = K;
    data.gridExtra = Q;
    return true;
}

bool sparamLateFit(const SparamData& data, int i, int j, int missing, std::vector<std::complex<double>>& values,
                   bool& dead, double& uncertain)
{
    const int K = data.pointCount - 1;
    if (missing < 1 || !onGridFromZero(data))
        return false;
    const int Q = extraPoints(K), KQ = K + Q, M = 2 * KQ;
    const TFftwPlanUser plans;
    TFftBuffer<C> bins;
    TFftBuffer<double> out;
    if (!bins.Reserve(size_t(KQ) + 1) || !out.Reserve(size_t(M)))
        return false;
    SparamElement e = data.at(i, j);
    if (!acResponse(data, e, Q, bins, out))
        return false;
    // The late part of the window: from 0.55 of it to its times before 0. A change d_0 of the
    // 0 Hz value adds d_0 / M to every sample, one of point k adds 2 (Re d_k cos - Im d_k sin)
    // (pi k t / KQ) / M: the changes that leave that part without a response, least squares.
    const std::vector<double>& h = e.response;
    const int from = int(0.55 * M), to = e.split, U = 2 * missing - 1;
    if (to - from < 4 * U)
        return false;
    std::vector<double> basis(static_cast<size_t>(U));
    auto basisAt = [&](int t) {
        basis[0] = 1.0 / M;
        for (int k = 1; k < missing; ++k) {
            basis[size_t(2 * k - 1)] = 2.0 / M * std::cos(M_PI * k * t / KQ);
            basis[size_t(2 * k)] = -2.0 / M * std::sin(M_PI * k * t / KQ);
        }
    };
    // the changes over samples a .. b - 1, what they leave of them (RMS) and how far that rest, as
    // noise on the samples, moves each (its standard deviation); false when singular
    auto fit = [&](int a, int b, std::vector<double>& x, double& rest, std::vector<double>& spread) {
        std::vector<double> A(size_t(U) * size_t(U), 0.0);
        x.assign(static_cast<size_t>(U), 0.0);
        for (int t = a; t < b; ++t) {
            basisAt(t);
            for (int p = 0; p < U; ++p) {
                x[size_t(p)] -= basis[size_t(p)] * h[size_t(t)];
                for (int q = 0; q < U; ++q)
                    A[size_t(p) * size_t(U) + size_t(q)] += basis[size_t(p)] * basis[size_t(q)];
            }
        }
        std::vector<double*> rows(static_cast<size_t>(U));
        for (int p = 0; p < U; ++p)
            rows[size_t(p)] = &A[size_t(p) * size_t(U)];
        std::vector<int> perm(static_cast<size_t>(U));
        if (matLUDecompose(rows.data(), perm.data(), U) != 0)
            return false;
        matLUSolve(rows.data(), x.data(), perm.data(), U);
        rest = 0.0;
        for (int t = a; t < b; ++t) {
            basisAt(t);
            double r = h[size_t(t)];
            for (int p = 0; p < U; ++p)
                r += basis[size_t(p)] * x[size_t(p)];
            rest += r * r;
        }
        rest = std::sqrt(rest / (b - a));
        spread.assign(static_cast<size_t>(U), 0.0);
        std::vector<double> unit(static_cast<size_t>(U));
        for (int p = 0; p < U; ++p) {
            std::fill(unit.begin(), unit.end(), 0.0);
            unit[size_t(p)] = 1.0;
            matLUSolve(rows.data(), unit.data(), perm.data(), U);
            spread[size_t(p)] = rest * std::sqrt(std::max(0.0, unit[size_t(p)]));
        }
        return true;
    };
    std::vector<double> rhs, early, later, noise, noiseEarly, noiseLater;
    double rest = 0.0, restEarly = 0.0, restLater = 0.0;
    if (!fit(from, to, rhs, rest, noise))
        return false;
    double top = 0.0, asIs = 0.0;
    for (double x : h)
        top = std::max(top, std::fabs(x));
    for (int t = from; t < to; ++t)
        asIs += h[size_t(t)] * h[size_t(t)];
    asIs = std::sqrt(asIs / (to - from));
    values.assign(static_cast<size_t>(missing), C());
    values[0] = data.re(i, j, 0) + rhs[0];
    for (int k = 1; k < missing; ++k)
        values[size_t(k)] = C(data.re(i, j, k), data.im(i, j, k)) + C(rhs[size_t(2 * k - 1)], rhs[size_t(2 * k)]);
    // dead: the path's response arriving before that part (a through element's at its largest
    // sample, a reflection's back from the farthest other port, twice the latest of theirs: a
    // lossy line's distributed reflection lasts that long, as flat as the changes), what stays
    // besides the changes within a thousandth of the response's largest sample; changes of more
    // points than 0 Hz alone must also explain that part (take at least nine tenths of its RMS
    // away): where they do not, it holds a response of its own (a tail, an echo) that their
    // 2 missing - 1 values were only bent to
    auto peak = [&](const std::vector<double>& r, int end) {
        int at = 0;
        for (int m = 1; m < end; ++m)
            if (std::fabs(r[size_t(m)]) > std::fabs(r[size_t(at)]))
                at = m;
        return at;
    };
    int reach = peak(h, to);
    if (i == j)
        for (int k = 0; k < data.portCount; ++k) {
            SparamElement through = data.at(std::min(i, k), std::max(i, k));
            if (k != i && acResponse(data, through, Q, bins, out))
                reach = std::max(reach, 2 * peak(through.response, through.split));
        }
    dead = reach < from && rest <= kLateDead * top && (missing == 1 || rest <= kLateExplained * asIs);
    // How far the 0 Hz value may be off: three standard deviations of what the rest, as noise,
    // moves it by; and for a response of that part's own that the changes were bent to (a skin
    // effect's slow tail), which dies away or comes and goes while the changes add the same
    // pattern over the whole part, how far the 0 Hz values of its two halves lie apart beyond
    // what a measurement's noise moves them by (three standard deviations of the quieter half's
    // rest, the noise the same in both), kTailBias times that (a tail falling as t^-3/2).
    const int mid = (from + to) / 2;
    uncertain = HUGE_VAL;
    if (mid - from >= 4 * U && to - mid >= 4 * U && fit(from, mid, early, restEarly, noiseEarly) &&
        fit(mid, to, later, restLater, noiseLater))
        uncertain = std::max(3.0 * noise[0],
                             kTailBias * std::max(0.0, std::fabs(early[0] - later[0]) -
                                                           3.0 * std::sqrt(2.0) * std::min(noiseEarly[0], noiseLater[0])));
    for (const C& v : values)
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            return false;
    return true;
}

void sparamGridValue(const SparamData& data, int i, int j, double position, double& re, double& im)
{
    const SparamElement& e = data.at(std::min(i, j), std::max(i, j));
    const int KQ = data.gridSteps + data.gridExtra, M = 2 * KQ;
    // sum_m h[m] e^{-j pi position t_m / KQ}, t_m = m before the split and m - M from it, the
    // phasor renewed every 64 samples
    const std::vector<double>& h = e.response;
    const double turn = -M_PI * position / KQ;
    double sr = 0.0, si = 0.0;
    for (int m0 = 0; m0 < M; m0 += 64) {
        const int end = std::min(M, m0 + 64);
        C z = std::polar(1.0, turn * (m0 < e.split ? m0 : m0 - M));
        const C w = std::polar(1.0, turn);
        for (int m = m0; m < end; ++m) {
            if (m == e.split)
                z = std::polar(1.0, turn * (m - M));
            sr += h[size_t(m)] * z.real();
            si += h[size_t(m)] * z.imag();
            z *= w;
        }
    }
    // the imaginary part at 0 Hz, which a real response cannot hold, back over the first step
    re = sr;
    im = si + e.points[1] * std::max(0.0, 1.0 - position);
}

} // namespace ORV
