// Data that start above 0 Hz carried down to it: magnitude and unwrapped phase along the line
// through the first two points, a real value at 0 Hz (or, a few grid steps up, the value that
// leaves the response dead late in its window), and the grid's own points below the first one
// when the data lie on a uniform grid from 0 Hz.
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/core/cmReport.h"

#include "cmlib/math/cmMatrix.h"
#include "foundation/Number.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr int kFewSteps = 4;          // a first point at most this many steps up gets a second estimate
constexpr double kStepEffect = 1e-3;  // |dS| at 0 Hz that moves a 1 V step through 50 ohm by 0.5 mV
constexpr double kExplained = 3.0;    // of the rule's own error: how far a second estimate may move it
constexpr double kShape = 6.0;        // of its error a step inside the data: the rule's at 0 Hz for sqrt(f)
constexpr double kChangeMedian = 5.266;  // sqrt(20) sqrt(2 ln 2): a complex noise's median |v|, sigma 1 on each part
constexpr double kNoiseMiss = 3.035;     // sqrt(2 ln 100): 1 % of such misses beyond it
constexpr int kFitPoints = 8;            // the first points whose magnitudes show a shape below their noise
constexpr double kFitLevel = 30.0;       // magnitudes this many noise sigma up: their noise nearly linear
constexpr double kFitResidual = 2.0;     // a fit within this many sigma describes the points

// How many points of the grid k df lie below the first point (m, the first point's index, for a
// gap of at most a fifth of the points or 16 steps), or 1 (0 Hz alone) otherwise.
int pointsBelow(const SparamData& data)
{
    const int m = sparamGridStart(data);
    return m >= 1 && m <= std::max(16.0, data.pointCount / 5.0) ? m : 1;
}

// The real symmetric n x n matrix A (row-major) with its eigenvalues held within [-bound,
// bound]: the nearest such matrix, U min(w, bound) V^T of its singular value decomposition (the
// singular values of a symmetric matrix are its eigenvalues' magnitudes, U and V agreeing up to
// their signs). False when the decomposition cannot be made.
bool clipEigenvalues(std::vector<double>& A, int n, double bound)
{
    std::vector<double> U = A, V(size_t(n) * size_t(n)), w(static_cast<size_t>(n));
    std::vector<double*> u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        u[size_t(i)] = &U[size_t(i) * size_t(n)];
        v[size_t(i)] = &V[size_t(i) * size_t(n)];
    }
    if (matSVD(u.data(), n, n, w.data(), v.data()) != 0)
        return false;
    for (double x : w)
        if (!std::isfinite(x))
            return false;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += U[size_t(i) * size_t(n) + size_t(k)] * std::min(bound, w[size_t(k)]) * V[size_t(j) * size_t(n) + size_t(k)];
            A[size_t(i) * size_t(n) + size_t(j)] = s;
        }
    return true;
}

// The real n x n matrix A (row-major) with its diagonal scaled by the largest factor in [0, 1]
// found that brings its gain within the bound; false (A untouched) when a zero diagonal does not.
bool shrinkReflections(std::vector<double>& A, int n, double bound)
{
    std::vector<C> M(A.size());
    auto gainWith = [&](double factor) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const size_t e = size_t(i) * size_t(n) + size_t(j);
                M[e] = i == j ? factor * A[e] : A[e];
            }
        return sparamMatrixGain(M.data(), n);
    };
    if (!(gainWith(0.0) <= bound))
        return false;
    double low = 0.0, high = 1.0;  // gain within the bound at low, beyond it at high
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (low + high);
        (gainWith(mid) <= bound ? low : high) = mid;
    }
    for (int i = 0; i < n; ++i)
        A[size_t(i) * size_t(n) + size_t(i)] *= low;
    return true;
}

// What the rule leaves at point k of element (i, j) carried down from points k + 1 and k + 2, in
// the frame of the value it carries there (a shape's misses at successive points alike, a
// noise's not).
C carriedMiss(const SparamData& data, int i, int j, int k)
{
    SparamData inside;
    inside.portCount = 1;
    inside.pointCount = 2;
    inside.freq = {data.freq[size_t(k) + 1], data.freq[size_t(k) + 2]};
    inside.elements.resize(1);
    const std::vector<double>& p = data.at(i, j).points;
    inside.elements[0].points.assign(p.begin() + 2 * (k + 1), p.begin() + 2 * (k + 3));
    const C carried = sparamExtrapolated(inside, 0, 0, data.freq[size_t(k)]);
    return (C(p[2 * size_t(k)], p[2 * size_t(k) + 1]) - carried) * std::polar(1.0, -std::arg(carried));
}

// What the rule leaves at 0 Hz on the least squares fit a + b sqrt(f) + c f of the magnitudes of
// element (i, j) over its first kFitPoints points (m: the first point's distance from 0 Hz in
// steps), where the magnitudes stand kFitLevel times the noise sigma (on each part of a value)
// above it, the fit describes them within kFitResidual sigma (RMS) and that error stands above
// what the noise moves it by (kNoiseMiss times its sigma); 0 otherwise.
double fittedShapeError(const SparamData& data, int i, int j, double m, double sigma)
{
    const int K = kFitPoints;
    if (data.pointCount < K || !(sigma > 0.0))
        return 0.0;
    std::vector<double> A(9, 0.0), b(3, 0.0), y(static_cast<size_t>(K));
    for (int k = 0; k < K; ++k) {
        const double f = data.freq[size_t(k)], basis[3] = {1.0, std::sqrt(f), f};
        y[size_t(k)] = std::abs(C(data.re(i, j, k), data.im(i, j, k)));
        if (!(y[size_t(k)] >= kFitLevel * sigma))
            return 0.0;
        for (int r = 0; r < 3; ++r) {
            b[size_t(r)] += basis[r] * y[size_t(k)];
            for (int c = 0; c < 3; ++c)
                A[size_t(3 * r + c)] += basis[r] * basis[c];
        }
    }
    double* rows[3] = {&A[0], &A[3], &A[6]};
    int perm[3];
    if (matLUDecompose(rows, perm, 3) != 0)
        return 0.0;
    matLUSolve(rows, b.data(), perm, 3);
    // the error, g . (a, b, c), and its noise: sigma sqrt(g A^-1 g)
    const double f1 = data.freq[0], f2 = data.freq[1];
    double g[3] = {0.0, (1.0 + m) * std::sqrt(f1) - m * std::sqrt(f2), (1.0 + m) * f1 - m * f2}, x[3] = {g[0], g[1], g[2]};
    matLUSolve(rows, x, perm, 3);
    const double spread = sigma * std::sqrt(std::max(0.0, g[0] * x[0] + g[1] * x[1] + g[2] * x[2]));
    auto model = [&](double f) { return b[0] + b[1] * std::sqrt(f) + b[2] * f; };
    double residual = 0.0;
    for (int k = 0; k < K; ++k)
        residual += std::pow(y[size_t(k)] - model(data.freq[size_t(k)]), 2);
    if (!(std::sqrt(residual / K) <= kFitResidual * sigma))
        return 0.0;
    const double e = std::fabs(g[0] * b[0] + g[1] * b[1] + g[2] * b[2]);
    return std::isfinite(e) && e > kNoiseMiss * spread ? e : 0.0;
}

// The error the rule may leave at 0 Hz in element (i, j): what it leaves at the first point when
// carried down from the next two (the same rule a step inside the data), grown as a line's
// extrapolation error grows with its distance (d (d + h) for a distance d beyond points h apart:
// m (m + 1) / 2 times that of one step, the first point m steps up). Where it leaves more there
// than twice what it leaves further up (the median over the next eight points: a measurement's
// noise leaves about as much everywhere), the shape bends more the nearer it comes to 0 Hz (a
// conductor's skin effect, sqrt(f), whose error at 0 Hz is kShape times that at one step): that
// excess counts kShape times. HUGE_VAL for fewer than three points. honest, when given, receives
// the uncertainty the carrying adds to what the data's noise leaves (below).
double carriedError(const SparamData& data, int i, int j, double* honest = nullptr)
{
    const int F = data.pointCount;
    if (F < 3) {
        if (honest)
            *honest = HUGE_VAL;
        return HUGE_VAL;
    }
    std::vector<C> misses;
    for (int k = 0; k <= 8 && k + 2 < F; ++k)
        misses.push_back(carriedMiss(data, i, j, k));
    const double m = data.freq[0] / (data.freq[1] - data.freq[0]);
    auto error = [&](double first, double further) {
        return (first + (kShape - 1.0) * std::max(0.0, first - 2.0 * further)) * 0.5 * m * (m + 1.0);
    };
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> further, changes;
    for (size_t k = 1; k < misses.size(); ++k) {
        further.push_back(std::abs(misses[k]));
        if (k > 1)
            changes.push_back(std::abs(misses[k] - misses[k - 1]));
    }
    const double first = std::abs(misses[0]), typical = further.empty() ? 0.0 : median(further);
    if (honest) {
        // A measurement's noise (sigma on each part of every value) leaves misses that change
        // from point to point by v_k - 3 v_k+1 + 3 v_k+2 - v_k+3, sqrt(20) sigma on each part (their
        // median kChangeMedian sigma), a shape's alike at successive points. What the rule carries
        // to 0 Hz from the first two points, (1 + m) v_1 - m v_2, then holds sqrt((1 + m)^2 + m^2)
        // sigma of noise, sqrt(2 m (m + 1)) sigma beyond the sigma a 0 Hz row of the file would
        // hold (a first point near 0 Hz adds little); and of the shape's error what the misses show
        // beyond kNoiseMiss sqrt(6) sigma (a miss's own noise) or what the rule leaves at 0 Hz on
        // the magnitudes' fit (fittedShapeError: a skin effect below the noise of a point, a board's
        // through path, m 2, 2e-3 off for first misses of 4e-4). The two add as independent errors.
        if (changes.size() < 3) {
            *honest = error(first, typical);
        } else {
            const double sigma = median(changes) / kChangeMedian, noise = kNoiseMiss * std::sqrt(6.0) * sigma;
            const double shape = std::max(error(std::max(0.0, first - noise), std::max(0.0, typical - noise)),
                                          fittedShapeError(data, i, j, m, sigma));
            *honest = std::hypot(sigma * std::sqrt(2.0 * m * (m + 1.0)), shape);
        }
    }
    return error(first, typical);
}

// The effect of a change of S at 0 Hz on a 1 V step through 50 ohm into the port, mV.
double stepMillivolts(double dS) { return 500.0 * dS; }

// The added points (row-major n x n each, at q step) put in front of the data's.
void extend(SparamData& data, const std::vector<C>& below, int added, double step)
{
    const int F = data.pointCount, n = data.portCount;
    std::vector<double> freq(static_cast<size_t>(added));
    for (int q = 0; q < added; ++q)
        freq[size_t(q)] = q * step;
    data.freq.insert(data.freq.begin(), freq.begin(), freq.end());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::vector<double> front(2 * size_t(added));
            for (int q = 0; q < added; ++q) {
                const C v = below[(size_t(q) * size_t(n) + size_t(i)) * size_t(n) + size_t(j)];
                front[2 * size_t(q)] = v.real();
                front[2 * size_t(q) + 1] = v.imag();
            }
            std::vector<double>& p = data.at(i, j).points;
            p.insert(p.begin(), front.begin(), front.end());
        }
    data.pointCount = F + added;
    data.measuredFrom = added;
}

} // namespace

std::complex<double> sparamExtrapolated(const SparamData& data, int i, int j, double f)
{
    const int F = data.pointCount;
    const std::vector<double>& p = data.at(i, j).points;
    const double f1 = data.freq[0];
    const double f2 = F > 1 ? data.freq[1] : f1;
    const C a(p[0], p[1]);
    const C b = F > 1 ? C(p[2], p[3]) : a;
    const double magA = std::abs(a), magB = std::abs(b);
    const double phaseA = std::arg(a);
    const double phaseB = phaseA + std::remainder(std::arg(b) - phaseA, 2.0 * M_PI);
    const double t = F > 1 ? (f - f1) / (f2 - f1) : 0.0;
    const double mag = std::min(std::max(1.0, magA), std::max(0.0, magA + t * (magB - magA)));
    const C v = std::polar(mag, phaseA + t * (phaseB - phaseA));
    return f > 0.0 ? v : C(v.real(), 0.0);
}

void sparamExtendToDc(SparamData& data, const std::string& path, std::vector<SparamNotice>* notices, bool second)
{
    const int F = data.pointCount, n = data.portCount;
    if (F < 1 || n < 1 || !(data.freq[0] > 0.0))
        return;
    const int added = pointsBelow(data);
    const int steps = sparamGridStart(data);  // the first point's grid index, -1 off a grid
    const double step = data.freq[0] / added;
    const double bound = std::max(1.0, sparamDataGain(data));
    // The added points, row-major n x n per point.
    std::vector<C> below(size_t(added) * size_t(n) * size_t(n));
    auto at = [&](int q, int i, int j) -> C& { return below[(size_t(q) * size_t(n) + size_t(i)) * size_t(n) + size_t(j)]; };
    for (int q = 0; q < added; ++q)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                at(q, i, j) = sparamExtrapolated(data, i, j, q * step);
    const double firstMHz = data.freq[0] * 1e3;

    // Each entry's 0 Hz value may be off by what the rule leaves one step inside the data
    // (carriedError). A first point a few grid steps up gets a second estimate of each entry's
    // points below it, the values that leave its response dead in the late part of its window
    // (sparamLateFit). The second is taken when that part is dead, the two lie further apart than
    // matters (kStepEffect) but within what the rule may be off by (kExplained times its own
    // error), and the second is less uncertain than that error. A guess whose value may move a
    // 1 V step by more than 0.5 mV (the second's change where it is taken, else the uncertainty
    // the carrying adds to the data's noise, carriedError's honest) is warned, naming the entry
    // whose value may move it most. Its figure is an estimate, not a bound: a shape that bends
    // below the first point (a loss, a path's delay) shows in none of the points above it.
    struct Guess {
        int i = -1, j = -1;
        double carried = 0.0, late = 0.0, used = 0.0;
        double off = 0.0;     // how far the value used may be off: the second's change, or the rule's error
        bool second = false;  // a second estimate named
    } worst;
    const bool few = steps >= 1 && steps <= kFewSteps && added == steps;
    SparamData trial;
    if (few) {
        trial = data;
        extend(trial, below, added, step);
    }
    std::vector<C> late;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const double carried = at(0, i, j).real();
            double honest = 0.0;
            const double ruleError = carriedError(data, i, j, &honest);
            bool dead = false;
            double uncertain = HUGE_VAL;
            const bool fitted = few && sparamLateFit(trial, i, j, added, late, dead, uncertain);
            const double apart = fitted ? std::fabs(late[0].real() - carried) : 0.0;
            const bool taken = fitted && second && dead && apart > kStepEffect && apart <= kExplained * ruleError &&
                               uncertain < ruleError;
            if (taken)
                for (int q = 0; q < added; ++q)
                    at(q, i, j) = at(q, j, i) = late[size_t(q)];
            // (a passive entry's value lies within 1 of 0: the rule's error no further than that)
            const double off = taken ? apart : std::min(honest, 1.0 + std::fabs(carried));
            if (off > kStepEffect && off > worst.off)
                worst = {i, j, carried, fitted ? late[0].real() : carried, taken ? late[0].real() : carried, off, fitted};
        }
    if (notices) {
        // Within a report line, the estimate and the advice first: a long path cuts the figures.
        const std::string points = added > 1 ? gFormat(" (%d points added)", added) : std::string();
        const std::string effect =
            std::isfinite(worst.off)
                ? gFormat("a guess that may leave a 1 V step an estimated %.3g mV or more off (give the file its 0 "
                          "Hz row)",
                          stepMillivolts(worst.off))
                : std::string("a guess from two points, which cannot tell how far off it is (give the file its 0 Hz row)");
        std::string text;
        if (worst.i >= 0 && worst.second)
            text = gFormat("S-parameter file %s starts at %.6g MHz%s: S%d%d at 0 Hz is %s: %.5g carried down%s, %.5g "
                           "from its late window%s.",
                           path.c_str(), firstMHz, points.c_str(), worst.i + 1, worst.j + 1, effect.c_str(),
                           worst.carried, worst.used == worst.carried ? " (used)" : "", worst.late,
                           worst.used == worst.carried ? "" : " (used)");
        else if (worst.i >= 0)
            text = gFormat("S-parameter file %s starts at %.6g MHz%s: S%d%d at 0 Hz is %s: %.5g carried down.",
                           path.c_str(), firstMHz, points.c_str(),
                           worst.i + 1, worst.j + 1, effect.c_str(), worst.carried);
        if (!text.empty())
            notices->push_back({SparamNotice::ZERO_HZ_GUESS, worst.i + 1, worst.j + 1, worst.used,
                                cmFitPath(text, path, CM_REPORT_TEXT_MAX)});
        else if (added > 1)
            notices->push_back({SparamNotice::POINTS_ADDED, 0, 0, firstMHz,
                                gFormat("S-parameter file %s starts at %.6g MHz: the block adds %d points below it (0 "
                                        "Hz and every %.6g MHz), carried down from the first points (a file with its "
                                        "rows from 0 Hz keeps its own).",
                                        path.c_str(), firstMHz, added, step * 1e3)});
    }

    // Passive data stay passive at the added points. At 0 Hz (real and symmetric) the reflections
    // are brought down first, by the least common factor that does it, and the through paths kept
    // as the rule gives them (they set the level a step settles at); when even no reflections
    // leave it beyond the bound, its modes beyond the bound are brought to it and the others kept.
    // Between 0 Hz and the first point the matrix is scaled into the bound.
    for (int q = 0; q < added; ++q) {
        C* S = &below[size_t(q) * size_t(n) * size_t(n)];
        const double g = sparamMatrixGain(S, n);
        if (!(g > bound) || !std::isfinite(g))
            continue;
        std::vector<double> real(size_t(n) * size_t(n));
        for (int e = 0; e < n * n; ++e)
            real[size_t(e)] = S[e].real();
        if (q == 0 && shrinkReflections(real, n, bound)) {
            for (int e = 0; e < n * n; ++e)
                S[e] = real[size_t(e)];
        } else if (q == 0 && clipEigenvalues(real, n, bound)) {
            for (int e = 0; e < n * n; ++e)
                S[e] = real[size_t(e)];
        } else {
            for (int e = 0; e < n * n; ++e)
                S[e] *= bound / g;
        }
    }
    extend(data, below, added, step);
}

} // namespace ORV
