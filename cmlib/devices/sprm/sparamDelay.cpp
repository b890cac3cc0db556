// Bulk delays of S-parameter elements and the interpolation that keeps them out of the way (data
// off a uniform grid from 0 Hz), and the check that the data's frequency step leaves a time
// window long enough for the responses.
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/math/cmMatrix.h"
#include "foundation/Number.h"
#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr double kLateEnergy = 1e-3;  // energy allowed late in the window, of the element's own
constexpr double kLateLevel = 2e-3;   // and of the AC level it stands for (an error beyond the bound)
constexpr double kLateTrace = 1e-5;   // of the element's own energy: a ringing tail holds more there
constexpr double kLateRising = 2.0;   // energy per sample rising this much into the last quarter: an echo
constexpr double kNoiseOdds = 1e-3;  // odds of a noise's largest bin beyond the peak taken for it
constexpr size_t kNoiseBins = 64;    // bins of a band that show its noise beside a ringing tail's peak
constexpr double kMinCheckBins = 8;
constexpr double kMaxCheckWork = double(1 << 25);  // bins times elements checked at most
constexpr double kAliasEnergy = 1e-4;  // energy before 0 beyond its mirror, of the largest element's
constexpr int kNearZero = 2;           // samples each side of 0 where a response at time 0 spreads
constexpr double kBandTaper = 0.5;     // of the band below the raised cosine that ends its response
constexpr double kEchoAmplitude = 1e-2;  // an echo this much of its path must fit the window

C point(const SparamElement& e, size_t k) { return {e.points[2 * k], e.points[2 * k + 1]}; }

// The delay interval k (between points k and k + 1) takes out.
double frameOf(const SparamData& data, const SparamElement& e, size_t k)
{
    return e.between.size() + 1 == size_t(data.pointCount) ? e.between[k] : e.delay;
}

// A value at f GHz with the delay tau taken out (sign -1) or put back (+1).
C turned(C v, double f, double tau, double sign)
{
    return tau == 0.0 ? v : v * std::polar(1.0, -sign * 2.0 * M_PI * tau * f);
}

// Point m of the element in interval k's frame.
C framed(const SparamData& data, const SparamElement& e, size_t k, size_t m)
{
    return turned(point(e, m), data.freq[m], frameOf(data, e, k), -1.0);
}

// The four points about interval k (from the first measured point): the first of them.
int stencilStart(const SparamData& data, int k)
{
    return std::min(std::max(k - 1, data.measuredFrom), data.pointCount - 4);
}

constexpr int kFrameSamples = 32;  // delays tried over one turn per step
constexpr int kFrameSteps = 6;     // refining steps from the best
constexpr double kFrameTolerance = 1e-7;  // a line's error within which a frame is kept

// The four points about an interval.
struct TStencil {
    int q = 0;  // the first of the four points
    double h = 0.0, g[4] = {}, c[2][4] = {};
};

// Interval k's: g from its start, c the weights of the second divided differences of points
// q .. q + 2 and q + 1 .. q + 3, h its width.
TStencil stencilOf(const SparamData& data, int k)
{
    TStencil st;
    st.q = stencilStart(data, k);
    st.h = data.freq[size_t(k) + 1] - data.freq[size_t(k)];
    for (int m = 0; m < 4; ++m)
        st.g[m] = data.freq[size_t(st.q + m)] - data.freq[size_t(k)];
    for (int l = 0; l < 2; ++l)
        for (int m = l; m <= l + 2; ++m) {
            double w = 1.0;
            for (int o = l; o <= l + 2; ++o)
                if (o != m)
                    w /= st.g[m] - st.g[o];
            st.c[l][m] = w;
        }
    return st;
}

// The sum of squared second divided differences of the four values r at g (GHz from the
// interval's start) once delayed by d more (c: the differences' weights), and (slope given) its
// first three derivatives in d.
struct TCurvature {
    const double* g;
    const double (*c)[4];
    C r[4];

    double value(double d, double* slope = nullptr, double* bend = nullptr, double* third = nullptr) const
    {
        // Re(conj(a) b), and j x a
        auto dot = [](C a, C b) { return a.real() * b.real() + a.imag() * b.imag(); };
        auto j = [](double x, C a) { return C(-x * a.imag(), x * a.real()); };
        C d0[2] = {}, d1[2] = {}, d2[2] = {}, d3[2] = {};
        for (int m = 0; m < 4; ++m) {
            const double w = 2.0 * M_PI * g[m];
            const C v = d == 0.0 ? r[m] : r[m] * std::polar(1.0, w * d);
            for (int l = 0; l < 2; ++l) {
                d0[l] += c[l][m] * v;
                if (slope) {
                    d1[l] += c[l][m] * j(w, v);
                    d2[l] -= c[l][m] * w * w * v;
                    d3[l] -= c[l][m] * j(w * w * w, v);
                }
            }
        }
        double v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
        for (int l = 0; l < 2; ++l) {
            v0 += std::norm(d0[l]);
            v1 += 2.0 * dot(d0[l], d1[l]);
            v2 += 2.0 * (std::norm(d1[l]) + dot(d0[l], d2[l]));
            v3 += 2.0 * (3.0 * dot(d1[l], d2[l]) + dot(d0[l], d3[l]));
        }
        if (slope) {
            *slope = v1;
            *bend = v2;
            *third = v3;
        }
        return v0;
    }
};

// Interval k's delay: from the bulk delay tau, the one of least curvature within half a turn per
// step of it. Tried: tau, the phase slope of the four points (weighted by their magnitudes) and
// samples over the turn; from the best, Newton's steps on the curvature's slope for a root of
// unknown multiplicity (a delay the points follow exactly leaves a curvature of the fourth order
// there), a plain Newton step where that one does not lower it.
// (points: the element's, tau taken out)
double intervalDelay(const TStencil& st, const std::vector<C>& points, double tau)
{
    TCurvature cu;
    cu.g = st.g;
    cu.c = st.c;
    for (int m = 0; m < 4; ++m)
        cu.r[m] = points[size_t(st.q + m)];
    // a line between the points in frame d misses them by about h^2 / 4 times the second
    // differences' size: a frame that leaves that below kFrameTolerance is taken as it is
    const double h = st.h, period = 1.0 / h, plain = cu.value(0.0), half = 0.5 * period;
    auto followed = [&](double v) { return 0.25 * h * h * std::sqrt(0.5 * v) < kFrameTolerance; };
    if (followed(plain))
        return tau;
    double best = plain, at = 0.0;
    auto tried = [&](double d) {
        if (!(std::fabs(d) <= half))
            return;
        const double v = cu.value(d);
        if (v < best) {
            best = v;
            at = d;
        }
    };
    double turns = 0.0, span = 0.0;
    for (int m = 0; m < 3; ++m) {
        const double w = std::abs(cu.r[m]) * std::abs(cu.r[m + 1]);
        turns += w * std::arg(cu.r[m + 1] * std::conj(cu.r[m]));
        span += w * (cu.g[m + 1] - cu.g[m]);
    }
    if (span > 0.0)
        tried(-turns / span / (2.0 * M_PI));
    const double step = period / kFrameSamples;
    C v[4], turn[4];
    for (int m = 0; m < 4; ++m) {
        v[m] = cu.r[m] * std::polar(1.0, -M_PI * cu.g[m] * period);
        turn[m] = std::polar(1.0, 2.0 * M_PI * cu.g[m] * step);
    }
    for (int s = 0; s < kFrameSamples && !followed(best); ++s) {
        double value = 0.0;
        for (int l = 0; l < 2; ++l) {
            C d2 = 0.0;
            for (int m = l; m <= l + 2; ++m)
                d2 += cu.c[l][m] * v[m];
            value += std::norm(d2);
        }
        if (value < best) {
            best = value;
            at = (s - 0.5 * kFrameSamples) * step;
        }
        for (int m = 0; m < 4; ++m)
            v[m] *= turn[m];
    }
    for (int it = 0; it < kFrameSteps && !followed(best); ++it) {
        double h1 = 0.0, h2 = 0.0, h3 = 0.0;
        cu.value(at, &h1, &h2, &h3);
        const double multiple = h2 * h2 - h1 * h3, before = best;
        for (double move : {multiple > 0.0 ? h1 * h2 / multiple : 0.0, h2 > 0.0 ? h1 / h2 : 0.0})
            if (move != 0.0 && best == before)
                tried(at - std::min(step, std::max(-step, move)));
        if (best == before)
            break;
    }
    // no better than the bulk delay (points all 0, or noise): that one
    return best < plain * (1.0 - 1e-6) && std::isfinite(at) ? tau + at : tau;
}

} // namespace

double sparamOwnDelay(const SparamData& data, int i, int j, double* energy)
{
    const int F = data.pointCount;
    const SparamElement& e = data.at(i, j);
    double sw = 0, sf = 0, sp = 0, sff = 0, sfp = 0, phase = 0, last = 0;
    for (int k = 0; k < F; ++k) {
        const C v = point(e, size_t(k));
        const double a = std::arg(v);
        phase = k == 0 ? a : phase + std::remainder(a - last, 2.0 * M_PI);
        last = a;
        const double w = std::norm(v), f = data.freq[size_t(k)];
        sw += w;
        sf += w * f;
        sp += w * phase;
        sff += w * f * f;
        sfp += w * f * phase;
    }
    if (energy)
        *energy = sw;
    const double det = sw * sff - sf * sf;
    if (F < 2 || !(det > 1e-12 * sw * sff) || !std::isfinite(det))
        return 0.0;
    const double delay = -(sw * sfp - sf * sp) / det / (2.0 * M_PI);
    return delay > 0.0 && std::isfinite(delay) ? delay : 0.0;
}

void sparamBulkDelays(SparamData& data)
{
    const int F = data.pointCount, n = data.portCount;
    for (SparamElement& e : data.elements) {
        e.delay = 0.0;
        e.between.clear();
    }
    if (F < 2 || n < 1)
        return;
    // Each element's own delay and its energy over the points.
    std::vector<double> own(size_t(n) * size_t(n), 0.0), energy(own.size(), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const size_t at = size_t(i) * size_t(n) + size_t(j);
            own[at] = sparamOwnDelay(data, i, j, &energy[at]);
        }
    // Delays of the ports, a_i + a_j closest to the elements' own (weighted by their energy; a
    // faint ridge picks the smallest such a where elements leave it open). Delays of that form
    // turn S into D S D with D diagonal and unitary, which keeps its gain, so that the data's
    // gain still bounds the interpolated values.
    double total = 0.0;
    for (double w : energy)
        total += w;
    if (!(total > 0.0) || !std::isfinite(total))
        return;
    std::vector<double> A(size_t(n) * size_t(n), 0.0), b(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        A[size_t(i) * size_t(n) + size_t(i)] += 1e-9;
        for (int j = i; j < n; ++j) {
            const size_t at = size_t(i) * size_t(n) + size_t(j);
            const double w = energy[at] / total, tau = own[at];
            A[size_t(i) * size_t(n) + size_t(i)] += w;
            A[size_t(j) * size_t(n) + size_t(j)] += w;
            A[size_t(i) * size_t(n) + size_t(j)] += w;
            A[size_t(j) * size_t(n) + size_t(i)] += w;
            b[size_t(i)] += w * tau;
            b[size_t(j)] += w * tau;
        }
    }
    // A is symmetric positive definite (the ridge on its diagonal).
    std::vector<double*> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[size_t(i)] = &A[size_t(i) * size_t(n)];
    std::vector<int> perm(static_cast<size_t>(n));
    if (matLUDecompose(rows.data(), perm.data(), n) != 0)
        return;
    matLUSolve(rows.data(), b.data(), perm.data(), n);
    const std::vector<double>& a = b;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double d = a[size_t(i)] + a[size_t(j)];
            data.at(i, j).delay = std::isfinite(d) ? d : 0.0;
        }
    sparamIntervalDelays(data);
}

void sparamIntervalDelays(SparamData& data)
{
    const int F = data.pointCount, n = data.portCount;
    for (SparamElement& e : data.elements)
        e.between.clear();
    // (on a uniform grid from 0 Hz the grid form gives the values between the points)
    if (F - data.measuredFrom < 4 || (data.freq[0] == 0.0 && sparamGridStart(data) == 0))
        return;
    std::vector<C> bulk(static_cast<size_t>(F));
    std::vector<TStencil> stencils;
    for (int k = data.measuredFrom; k + 1 < F; ++k)
        stencils.push_back(stencilOf(data, k));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            SparamElement& e = data.at(i, j);
            for (int k = 0; k < F; ++k)
                bulk[size_t(k)] = turned(point(e, size_t(k)), data.freq[size_t(k)], e.delay, -1.0);
            e.between.assign(size_t(F) - 1, e.delay);
            for (int k = data.measuredFrom; k + 1 < F; ++k)
                e.between[size_t(k)] = intervalDelay(stencils[size_t(k - data.measuredFrom)], bulk, e.delay);
            if (j != i)
                data.at(j, i).between = e.between;
        }
}

void sparamBetween(const SparamData& data, int i, int j, size_t k, double w, double f, double& re,
                   double& im)
{
    const SparamElement& e = data.at(i, j);
    const C a = framed(data, e, k, k), b = framed(data, e, k, k + 1);
    const C v = turned(a + (b - a) * w, f, frameOf(data, e, k), 1.0);
    re = v.real();
    im = v.imag();
}

void sparamBelowFirst(const SparamData& data, int i, int j, double f, double& re, double& im)
{
    const SparamElement& e = data.at(i, j);
    const double f1 = data.freq[0];
    const C first = point(e, 0);
    const C v = f1 > 0.0 ? sparamExtrapolated(data, i, j, 0.0) * (1.0 - f / f1) + first * (f / f1) : first;
    re = v.real();
    im = v.imag();
}

namespace {

// The WINDOW_SHORT notice of element (i, j) (from 0): energy at t ns needs a window of t / 0.75
// (before its last quarter); before time 0 an echo at the window less |t|; t = 0, a tail that does
// not fall within the window, at least twice the window. top: the data's largest step where it is
// more than 1.5 times step (a grid whose steps grow, step their median), at GHz: the cause named.
SparamNotice windowShort(const std::string& path, int i, int j, double step, double t, double top = 0.0,
                         double at = 0.0)
{
    const double window = 1.0 / step, reach = t < 0.0 ? window + t : t > 0.0 ? t : 2.0 * window;
    const std::string reaching =
        t > 0.0 ? gFormat("energy up to %.3g ns needs a", reach)
                : gFormat("its energy does not fall within the window: a tail past %.3g ns needs a", reach);
    std::string text = gFormat("S-parameter file %s: S%d%d outlasts the %g ns window of its %g MHz step", path.c_str(),
                               i + 1, j + 1, window, step * 1e3);
    if (top > 1.5 * step) {
        text = gFormat("S-parameter file %s: S%d%d outlasts the %.3g ns window of the %.3g MHz step its points take at "
                       "%.4g GHz (its steps grow; their median is %.3g MHz): give the data a uniform step (one of "
                       "%.3g MHz holds %.3g ns).",
                       path.c_str(), i + 1, j + 1, 1.0 / top, top * 1e3, at, step * 1e3, step * 1e3, 0.75 / step);
        return {SparamNotice::WINDOW_SHORT, i + 1, j + 1, top, text};
    }
    if (t < 0.0)
        text += gFormat(": energy at %.2g ns (an echo at %.4g ns aliased, or data that are not causal) needs a "
                        "step of %.3g MHz or less.",
                        t, reach, 0.75e3 / reach);
    else
        text += gFormat(": %s step of %.3g MHz or less.", reaching.c_str(), 0.75e3 / reach);
    return {SparamNotice::WINDOW_SHORT, i + 1, j + 1, step, text};
}

// Data in the grid form: an element's response over the data's own band h (2 K samples of dt, the
// last L of them its times before 0), its energy and the energy it holds before time 0 beyond its
// mirror after 0 (excess), with that energy's centre (ns): that of the energy within kNearZero
// samples of 0 or, where that lies later, of the excess (an echo further ahead of a response at
// 0). Centred before -dt / 4 and more than kAliasEnergy of the largest element's energy, it is an
// echo from beyond the window (or data that are not causal).
struct TBeforeZero {
    double energy = 0.0, excess = 0.0, centre = 0.0;
};

TBeforeZero energyBeforeZero(const std::vector<double>& h, int L, double dt)
{
    TBeforeZero r;
    const int M = int(h.size());
    L = std::min(L, M - 1);
    for (double x : h)
        r.energy += x * x;
    if (M == 0 || L < 1)
        return r;
    double before = 0.0, after = 0.0, excessMoment = 0.0;
    for (int k = 1; k <= L; ++k) {
        const double b = h[size_t(M - k)] * h[size_t(M - k)], a = h[size_t(k)] * h[size_t(k)];
        before += b;
        after += a;
        excessMoment -= k * (b - a);
    }
    r.excess = before - after;
    if (!(r.excess > 0.0))
        return r;
    double moment = 0.0, weight = 0.0;
    for (int m = -kNearZero; m <= kNearZero; ++m) {
        const double x = h[size_t((m + M) % M)];
        moment += m * x * x;
        weight += x * x;
    }
    const double near = weight > 0.0 ? moment / weight * dt : 0.0;
    r.centre = near < -0.25 * dt ? near : excessMoment / r.excess * dt;
    return r;
}

// Beyond the window, a response whose energy per sample fell by fall over the quarter before:
// the time (ns) by which what stays falls to the limit, from energy late at the window's end; 0
// where it did not fall (by a tenth at least).
double reachBeyond(double window, double late, double fall, double limit)
{
    return fall < 0.9 && fall > 0.0 ? window * (1.0 + 0.25 * std::log(late / limit) / -std::log(fall)) : 0.0;
}

// Data in the grid form: the first element (i <= j) whose response rings past the window: not
// rising (kLateRising) into the window's last quarter (up to its times before 0; an echo that arrives there is the echo
// check's), that part's AC level (the largest magnitude of its transform: a ringing tail's peak,
// where a measurement's noise spreads thin) exceeds kLateLevel where that part holds more than
// kLateTrace of the element's own energy, or a tenth of it where more than kLateEnergy: what the tail beyond the window, aliased
// into it, puts on the AC between the points. Its WINDOW_SHORT notice, false when there is none
// (or without memory).
bool ringsPastWindow(const SparamData& data, const std::string& path, std::vector<SparamNotice>& notices)
{
    const int n = data.portCount, K = data.gridSteps, Q = data.gridExtra, M = 2 * (K + Q);
    const double step = data.freq[size_t(K)] / K, window = 1.0 / step;
    const TFftwPlanUser plans;
    TFftBuffer<double> part;
    TFftBuffer<C> spectrum;
    if (!part.Reserve(size_t(M)) || !spectrum.Reserve(size_t(M) / 2 + 1))
        return false;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const SparamElement& e = data.at(i, j);
            if (int(e.response.size()) != M)
                continue;
            double own = 0.0, late = 0.0, earlier = 0.0;
            for (int m = 0; m < M; ++m) {
                const double x = e.response[size_t(m)] * e.response[size_t(m)];
                own += x;
                part[size_t(m)] = 0.0;
                if (m >= 3 * M / 4 && m < e.split) {
                    late += x;
                    part[size_t(m)] = e.response[size_t(m)];
                } else if (m >= M / 2 && m < 3 * M / 4) {
                    earlier += x;
                }
            }
            if (!(late > 0.0) || !gFftwR2C(M, part.Data(), spectrum.Data()))
                continue;
            // (over the band, bins of the data's step, above the points carried down below the
            // first and the main lobe of that part: what their values leave on every sample, an
            // offset or a slow wave, is no tail) less the peak a measurement's noise reaches
            // there: its bins' median magnitude times sqrt(log2(bins / kNoiseOdds)) (a ringing
            // tail's sidelobes hold the median far below its own peak; fewer than kNoiseBins may all
            // lie within the peak)
            std::vector<double> bins;
            for (int k = data.measuredFrom + 2 * M / std::max(1, e.split - 3 * M / 4); k <= K; ++k)
                bins.push_back(std::abs(spectrum[size_t(k)]));
            if (bins.empty())
                continue;
            const double top = *std::max_element(bins.begin(), bins.end());
            std::nth_element(bins.begin(), bins.begin() + bins.size() / 2, bins.end());
            const double noisePeak = bins.size() < kNoiseBins ? 0.0
                                     : bins[bins.size() / 2] *
                                           std::sqrt(std::log(double(bins.size()) / kNoiseOdds) / std::log(2.0));
            const double level = top - noisePeak;
            const double span = double(e.split - 3 * M / 4) / (M / 4);
            const double fall = earlier > 0.0 && span > 0.0 ? late / span / earlier : 1.0;
            if (!(fall < kLateRising) || !((level > kLateLevel && late > kLateTrace * own) ||
                                            (late > kLateEnergy * own && level > 0.1 * kLateLevel)))
                continue;
            const double limit = late * std::min(kLateEnergy * own / late, (kLateLevel / level) * (kLateLevel / level));
            notices.push_back(windowShort(path, i, j, step, reachBeyond(window, late, fall, limit)));
            return true;
        }
    return false;
}

// RMS of |S_ij| over the measured points.
double rmsOver(const SparamData& data, int i, int j)
{
    double s = 0.0;
    for (int k = data.measuredFrom; k < data.pointCount; ++k)
        s += std::norm(point(data.at(i, j), size_t(k)));
    const int count = data.pointCount - data.measuredFrom;
    return count > 0 ? std::sqrt(s / count) : 0.0;
}

// The delay of element (i, j)'s path: in the grid form the time of its response's largest sample
// (a delay beyond half the window included), otherwise its own delay.
double pathDelay(const SparamData& data, int i, int j)
{
    if (!sparamHasGridForm(data))
        return sparamOwnDelay(data, i, j);
    const SparamElement& e = data.at(i, j);
    int at = 0;
    for (int m = 1; m < e.split && m < int(e.response.size()); ++m)
        if (std::fabs(e.response[size_t(m)]) > std::fabs(e.response[size_t(at)]))
            at = m;
    const int KQ = data.gridSteps + data.gridExtra;
    return at / (2.0 * data.freq[size_t(data.gridSteps)] * KQ / data.gridSteps);
}

// A through element (i < j) whose ports both reflect sends an echo on after its own delay tau:
// back at port i after 2 tau and on at port j after 3 tau, relatively rho_i rho_j |S_ij|^2 of the
// path (rho the ports' RMS reflections, |S_ij| the path's RMS). Where that is more than
// kEchoAmplitude and 3 tau lies beyond the first three quarters of the window 1 / step, the
// WINDOW_SHORT notice of the first such element; false when there is none.
bool echoBeyondWindow(const SparamData& data, double step, const std::string& path, std::vector<SparamNotice>& notices)
{
    const int n = data.portCount;
    const double window = 1.0 / step;
    std::vector<double> reflection(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        reflection[size_t(i)] = rmsOver(data, i, i);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double through = rmsOver(data, i, j);
            const double echo = reflection[size_t(i)] * reflection[size_t(j)] * through * through;
            if (!(echo > kEchoAmplitude))
                continue;
            const double tau = pathDelay(data, i, j);
            if (!(3.0 * tau > 0.75 * window))
                continue;
            notices.push_back({SparamNotice::WINDOW_SHORT, i + 1, j + 1, step,
                               gFormat("S-parameter file %s: S%d%d outlasts the %g ns window of its %g MHz step: its "
                                       "echo between ports %d and %d (%.2g of the path) arrives after 3 x %.4g ns = "
                                       "%.4g ns and needs a step of %.3g MHz or less.",
                                       path.c_str(), i + 1, j + 1, window, step * 1e3, i + 1, j + 1, echo, tau,
                                       3.0 * tau, 0.75e3 / (3.0 * tau))});
            return true;
        }
    return false;
}

// Data off the grid form: the first element whose values between two points more than 1.5 median
// steps apart, as the block interpolates them (on a line in the interval's frame), lie more than
// kLateLevel off the cubic through the four points about them. Its WINDOW_SHORT notice, naming
// the longest such step (of several, where the line follows worst) and the largest such
// difference; false when there is none.
bool changesBetweenPoints(const SparamData& data, double step, const std::string& path,
                        std::vector<SparamNotice>& notices)
{
    const int n = data.portCount, F = data.pointCount, from = data.measuredFrom;
    if (F - from < 4)
        return false;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const SparamElement& e = data.at(i, j);
            double longest = 0.0, at = 0.0, atWorst = 0.0, worst = 0.0;
            for (int k = from; k + 1 < F; ++k) {
                const double lo = data.freq[size_t(k)], hi = data.freq[size_t(k) + 1], mid = 0.5 * (lo + hi);
                if (!(hi - lo > 1.5 * step))
                    continue;
                const int q = stencilStart(data, k);  // the first of the four points
                C cubic = 0.0;
                for (int m = q; m < q + 4; ++m) {
                    double w = 1.0;
                    for (int o = q; o < q + 4; ++o)
                        if (o != m)
                            w *= (mid - data.freq[size_t(o)]) / (data.freq[size_t(m)] - data.freq[size_t(o)]);
                    cubic += w * framed(data, e, size_t(k), size_t(m));
                }
                const C line = 0.5 * (framed(data, e, size_t(k), size_t(k)) + framed(data, e, size_t(k), size_t(k) + 1));
                const double off = std::abs(cubic - line);
                if (off > kLateLevel) {
                    worst = std::max(worst, off);
                    // the longest such step; of several, the one the line follows worst
                    const double h = hi - lo;
                    if (h > longest * (1.0 + 1e-6) || (h > longest * (1.0 - 1e-6) && off > atWorst)) {
                        longest = h;
                        at = hi;
                        atWorst = off;
                    }
                }
            }
            if (longest > 0.0) {
                notices.push_back(
                    {SparamNotice::WINDOW_SHORT, i + 1, j + 1, longest,
                     gFormat("S-parameter file %s: S%d%d changes between its points %.3g MHz apart at %.4g GHz "
                             "faster than the block interpolates (AC up to %.2g off): give the data a uniform step "
                             "(one of %.3g MHz, their median, holds %.3g ns).",
                             path.c_str(), i + 1, j + 1, longest * 1e3, at, worst, step * 1e3, 0.75 / step)});
                return true;
            }
        }
    return false;
}

} // namespace

bool sparamWindowCheck(const SparamData& data, std::vector<SparamNotice>& notices, const std::string& path)
{
    const int F = data.pointCount, n = data.portCount, measured = data.measuredFrom;
    if (sparamHasGridForm(data)) {
        // Each element's response over the data's own band, under a raised cosine over its top
        // half: the grid form's continuation beyond the top is no data (a reflection rising there
        // goes on rising, its response spread about time 0).
        const int K = data.gridSteps, Q = data.gridExtra;
        const double gridStep = data.freq[size_t(F) - 1] / K, dt = 1.0 / (2.0 * data.freq[size_t(F) - 1]);
        std::vector<TBeforeZero> found;
        std::vector<double> h;
        double most = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                if (!sparamGridResponse(data, i, j, 0.0, kBandTaper, 0.0, h))
                    return true;
                const SparamElement& e = data.at(i, j);
                found.push_back(energyBeforeZero(h, int(std::lround(double(int(e.response.size()) - e.split) * K / (K + Q))), dt));
                most = std::max(most, found.back().energy);
            }
        size_t at = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j, ++at)
                if (found[at].excess > kAliasEnergy * most && found[at].centre < -0.25 * dt) {
                    notices.push_back(windowShort(path, i, j, gridStep, found[at].centre));
                    return false;
                }
    }
    if (F - measured < 3)
        return true;
    // The data's step: the median of the measured points' steps (a few longer ones in a finer
    // grid do not set the window).
    std::vector<double> steps;
    for (int k = measured + 1; k < F; ++k)
        steps.push_back(data.freq[size_t(k)] - data.freq[size_t(k) - 1]);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const double step = steps[steps.size() / 2];
    if (echoBeyondWindow(data, step, path, notices) ||
        (sparamHasGridForm(data) && ringsPastWindow(data, path, notices)) ||
        (!sparamHasGridForm(data) && changesBetweenPoints(data, step, path, notices)))
        return false;
    // Data measured from within a step of 0 Hz from 0 Hz (the value carried there included),
    // others from their first measured point.
    const int first = measured == 0 || data.freq[size_t(measured)] <= 1.5 * step ? 0 : measured;
    const double f0 = data.freq[size_t(first)], fmax = data.freq[size_t(F) - 1];
    const double bins = std::ceil((fmax - f0) / step - 1e-9);
    const double elements = 0.5 * n * (n + 1.0);
    if (!(step > 0.0) || bins < kMinCheckBins || bins * elements > kMaxCheckWork)
        return true;
    const int K = int(bins), M = 2 * K;
    const bool fromZero = !(f0 > 0.0);
    // The response at time 0 spreads over a few resolutions 1 / (fmax - f0) of the window, 16
    // samples of it.
    const int quietFrom = M - M / 4, quietTo = M - 8 * M / K;
    if (quietTo - quietFrom < 2)
        return true;
    const double df = (fmax - f0) / K;
    const TFftwPlanUser plans;
    TFftBuffer<C> spectrum, y;
    if (!spectrum.Reserve(size_t(M)) || !y.Reserve(size_t(M)))
        return true;

    // The band (nothing below it is made up) on a grid of that step under a Hann window (a half
    // one over the band and its mirror image for data from 0 Hz, whose response is then real):
    // energies in the window's last quarter and in all, per element of the upper triangle. The
    // conjugate spectrum's forward transform has the response's magnitudes.
    std::vector<double> late, all, before;
    std::vector<std::vector<double>> reach;  // the quiet part's energies per sample
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            size_t lo = size_t(first);
            for (int k = 0; k < M; ++k)
                spectrum[size_t(k)] = C(0.0, 0.0);
            for (int k = 0; k <= K; ++k) {
                const double x = std::min(f0 + k * df, fmax);
                while (lo + 2 < size_t(F) && data.freq[lo + 1] < x)
                    ++lo;
                const double w = std::min(1.0, std::max(0.0, (x - data.freq[lo]) / (data.freq[lo + 1] - data.freq[lo])));
                double re = 0.0, im = 0.0;
                sparamBetween(data, i, j, lo, w, x, re, im);  // as the block interpolates
                const C v(re, im);
                const double hann = fromZero ? 0.5 + 0.5 * std::cos(M_PI * k / K) : 0.5 - 0.5 * std::cos(2.0 * M_PI * k / K);
                spectrum[size_t(k)] = std::conj(v) * hann;
            }
            if (fromZero) {
                spectrum[0] = C(spectrum[0].real(), 0.0);
                for (int k = 1; k < K; ++k)
                    spectrum[size_t(M - k)] = std::conj(spectrum[size_t(k)]);
            }
            if (!gFftwForward(M, spectrum.Data(), y.Data()))
                return true;
            double quiet = 0, total = 0, earlier = 0;
            std::vector<double> lateSamples;
            for (int t = 0; t < M; ++t) {
                const double p = std::norm(y[size_t(t)]);
                total += p;
                if (t >= quietFrom && t < quietTo) {
                    quiet += p;
                    lateSamples.push_back(p);
                } else if (t >= quietFrom - (quietTo - quietFrom) && t < quietFrom) {
                    earlier += p;
                }
            }
            late.push_back(quiet);
            all.push_back(total);
            before.push_back(earlier);
            reach.push_back(lateSamples);
        }
    // Each element on its own energy: its last quarter holds more than kLateEnergy of it and stands
    // for an AC level beyond kLateLevel (the energy of an element of |S| 1 over the band: unit).
    double unit = 0.0;
    for (int k = 0; k <= K; ++k) {
        const double hann = fromZero ? 0.5 + 0.5 * std::cos(M_PI * k / K) : 0.5 - 0.5 * std::cos(2.0 * M_PI * k / K);
        unit += (fromZero && k > 0 && k < K ? 2.0 : 1.0) * hann * hann;
    }
    unit *= M;
    // the data's largest step, where it is (a grid whose steps grow: the cause named)
    double top = 0.0, topAt = 0.0;
    for (int k = measured + 1; k < F; ++k)
        if (data.freq[size_t(k)] - data.freq[size_t(k) - 1] > top) {
            top = data.freq[size_t(k)] - data.freq[size_t(k) - 1];
            topAt = data.freq[size_t(k)];
        }
    size_t at = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++at) {
            const double limit = std::max(kLateEnergy * all[at], kLateLevel * kLateLevel * unit);
            if (!(late[at] > limit))
                continue;
            // Rising to the quiet part's end (kLateRising from its first half to its second, its
            // largest sample in its last eighth): the skirt of energy before time 0 (or of an echo
            // aliased there), named at its centre.
            const std::vector<double>& q = reach[at];
            double first = 0.0, second = 0.0, moment = 0.0;
            for (size_t k = 0; k < q.size(); ++k) {
                (2 * k < q.size() ? first : second) += q[k];
                moment += double(quietFrom + int(k) - M) * q[k];
            }
            const size_t peak = size_t(std::max_element(q.begin(), q.end()) - q.begin());
            if (second > kLateRising * first && 8 * peak >= 7 * q.size()) {
                notices.push_back(windowShort(path, i, j, step, moment / late[at] * (1.0 / step) / M, top, topAt));
                return false;
            }
            // Otherwise the latest time from which the energy up to the quiet part's end still
            // exceeds the limit; beyond the window, where the energy falls as from the quarter before
            double tail = 0.0;
            int t = quietTo - 1;
            for (; t > quietFrom && tail <= limit; --t)
                tail += reach[at][size_t(t - quietFrom)];
            double reachNs = (t + 1) * (1.0 / step) / M;
            if (t + 1 >= quietTo - 2)
                reachNs = reachBeyond(1.0 / step, late[at], before[at] > 0.0 ? late[at] / before[at] : 1.0, limit);
            notices.push_back(windowShort(path, i, j, step, reachNs, top, topAt));
            return false;
        }
    return true;
}

} // namespace ORV
