// Data that start above 0 Hz carried down to it: magnitude and unwrapped phase along the line
// through the first two points, a real value at 0 Hz (or, a few grid steps up, the value that
// leaves the response dead late in its window), and the grid's own points below the first one
// when the data lie on a uniform grid from 0 Hz.
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/math/cmMatrix.h"
#include "foundation/Number.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr int kFewSteps = 4;         // a first point at most this many steps up gets a second estimate
constexpr double kDisagree = 0.01;   // of the final value: estimates further apart are warned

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

void sparamExtendToDc(SparamData& data, const std::string& path, std::vector<SparamNotice>* notices)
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

    // A first point a few grid steps up: a second estimate of each entry's points below it, the
    // values that leave its response dead in the late part of its window (sparamLateFit). Where
    // its 0 Hz value and the one carried down disagree by more than a hundredth of the final value
    // (|1 + S_ii| for a reflection, |S_ij| and at least 0.1 for a path), the second estimate is
    // taken when that part is dead; either way the disagreement is warned.
    struct Guess {
        int i = -1, j = -1;
        double carried = 0.0, late = 0.0, used = 0.0, apart = 0.0;
    } worst;
    int lostI = -1, lostJ = -1;  // the first entry whose second estimate could not be made
    const bool few = steps >= 1 && steps <= kFewSteps && added == steps;
    // Off a grid from 0 Hz, a first point within a step of 0 Hz (the median of the steps) is
    // carried down that little way without a word.
    bool near = false;
    if (steps < 0 && F > 1) {
        std::vector<double> gaps;
        for (int k = 1; k < F; ++k)
            gaps.push_back(data.freq[size_t(k)] - data.freq[size_t(k) - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
        near = data.freq[0] <= gaps[gaps.size() / 2] * (1.0 + 1e-9);
    }
    if (few) {
        SparamData trial = data;
        extend(trial, below, added, step);
        std::vector<C> late;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                bool dead = false;
                const double carried = at(0, i, j).real();
                const double scale = i == j ? std::fabs(1.0 + carried) : std::max(std::fabs(carried), 0.1);
                if (!sparamLateFit(trial, i, j, added, late, dead)) {
                    // (data one step up without the grid form's points have no second estimate to
                    // miss: carried down that little way as off a grid)
                    if (lostI < 0 && (added > 1 || trial.pointCount > SPARAM_MIN_GRID_STEPS)) {
                        lostI = i;
                        lostJ = j;
                    }
                    continue;
                }
                const double apart = std::fabs(late[0].real() - carried) / std::max(scale, 1e-300);
                if (apart > kDisagree) {
                    if (dead)
                        for (int q = 0; q < added; ++q)
                            at(q, i, j) = at(q, j, i) = late[size_t(q)];
                    if (apart > worst.apart)
                        worst = {i, j, carried, late[0].real(), dead ? late[0].real() : carried, apart};
                }
            }
    }
    if (notices && (added > 1 || (!few && !near))) {
        const std::string list = added > 1 ? gFormat("%d points below it (0 Hz and every %.6g MHz)", added, step * 1e3)
                                           : std::string("a 0 Hz point");
        notices->push_back({SparamNotice::POINTS_ADDED, 0, 0, firstMHz,
                            gFormat("S-parameter file %s starts at %.6g MHz: the block adds %s, carried down from "
                                    "the first points.",
                                    path.c_str(), firstMHz, list.c_str())});
    }
    if (notices && !few && !near) {
        // the entry whose 0 Hz value moves most from its first point
        int bi = 0, bj = 0;
        double most = -1.0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                const double d = std::abs(at(0, i, j) - C(data.re(i, j, 0), data.im(i, j, 0)));
                if (d > most) {
                    most = d;
                    bi = i;
                    bj = j;
                }
            }
        notices->push_back({SparamNotice::ZERO_HZ_GUESS, bi + 1, bj + 1, at(0, bi, bj).real(),
                            gFormat("S-parameter file %s starts at %.6g MHz, too far above 0 Hz for a second "
                                    "estimate: its 0 Hz values are a guess (S%d%d %.5g carried down from %.5g%+.5gj).",
                                    path.c_str(), firstMHz, bi + 1, bj + 1, at(0, bi, bj).real(), data.re(bi, bj, 0),
                                    data.im(bi, bj, 0))});
    } else if (notices && worst.i >= 0) {
        notices->push_back({SparamNotice::ZERO_HZ_GUESS, worst.i + 1, worst.j + 1, worst.used,
                            gFormat("S-parameter file %s starts at %.6g MHz: S%d%d at 0 Hz is a guess, %.5g carried "
                                    "down and %.5g from its late window; the block uses %.5g.",
                                    path.c_str(), firstMHz, worst.i + 1, worst.j + 1, worst.carried, worst.late,
                                    worst.used)});
    } else if (notices && lostI >= 0) {
        notices->push_back({SparamNotice::ZERO_HZ_GUESS, lostI + 1, lostJ + 1, at(0, lostI, lostJ).real(),
                            gFormat("S-parameter file %s starts at %.6g MHz: S%d%d at 0 Hz is a guess, %.5g carried "
                                    "down from %.5g%+.5gj: no second estimate could be made from its window of %d points.",
                                    path.c_str(), firstMHz, lostI + 1, lostJ + 1, at(0, lostI, lostJ).real(),
                                    data.re(lostI, lostJ, 0), data.im(lostI, lostJ, 0), data.pointCount + added)});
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
