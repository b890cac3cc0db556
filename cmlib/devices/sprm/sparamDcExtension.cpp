// Data that start above 0 Hz carried down to it: magnitude and unwrapped phase along the line
// through the first two points, a real value at 0 Hz, and the grid's own points below the first
// one when the data lie on a uniform grid from 0 Hz.
#include "cmlib/devices/sprm/sparamData.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ORV {

namespace {

typedef std::complex<double> C;

// How many points of the grid k df lie below the first point (m, the first point's index, for a
// gap of at most a fifth of the grid or 16 steps), or 1 (0 Hz alone) otherwise.
int pointsBelow(const SparamData& data)
{
    const int m = sparamGridStart(data);
    return m >= 1 && m <= std::max(16.0, data.pointCount / 4.0) ? m : 1;
}

// The real symmetric n x n matrix A (row-major) with its eigenvalues held within [-bound,
// bound]: the nearest such matrix (cyclic Jacobi rotations). False when it does not settle.
bool clipEigenvalues(std::vector<double>& A, int n, double bound)
{
    std::vector<double> V(size_t(n) * size_t(n), 0.0), D = A;
    for (int i = 0; i < n; ++i)
        V[size_t(i) * size_t(n) + size_t(i)] = 1.0;
    auto at = [n](std::vector<double>& M, int i, int j) -> double& { return M[size_t(i) * size_t(n) + size_t(j)]; };
    bool settled = false;
    for (int sweep = 0; sweep < 100 && !settled; ++sweep) {
        double off = 0.0, all = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                (i == j ? all : off) += at(D, i, j) * at(D, i, j);
        if (off <= 1e-30 * (all + off) || off == 0.0) {
            settled = true;
            break;
        }
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(D, p, q);
                if (apq == 0.0)
                    continue;
                const double theta = (at(D, q, q) - at(D, p, p)) / (2.0 * apq);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                for (int k = 0; k < n; ++k) {  // D <- D J
                    const double dkp = at(D, k, p), dkq = at(D, k, q);
                    at(D, k, p) = c * dkp - sn * dkq;
                    at(D, k, q) = sn * dkp + c * dkq;
                }
                for (int k = 0; k < n; ++k) {  // D <- J^T D
                    const double dpk = at(D, p, k), dqk = at(D, q, k);
                    at(D, p, k) = c * dpk - sn * dqk;
                    at(D, q, k) = sn * dpk + c * dqk;
                }
                for (int k = 0; k < n; ++k) {  // V <- V J
                    const double vkp = at(V, k, p), vkq = at(V, k, q);
                    at(V, k, p) = c * vkp - sn * vkq;
                    at(V, k, q) = sn * vkp + c * vkq;
                }
            }
    }
    if (!settled)
        return false;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double v = 0.0;
            for (int k = 0; k < n; ++k)
                v += at(V, i, k) * std::min(bound, std::max(-bound, at(D, k, k))) * at(V, j, k);
            at(A, i, j) = v;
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

void sparamExtendToDc(SparamData& data)
{
    const int F = data.pointCount, n = data.portCount;
    if (F < 1 || n < 1 || !(data.freq[0] > 0.0))
        return;
    const int added = pointsBelow(data);
    const double step = data.freq[0] / added;
    const double bound = std::max(1.0, sparamDataGain(data));
    // The added points, row-major n x n per point.
    std::vector<C> below(size_t(added) * size_t(n) * size_t(n));
    for (int q = 0; q < added; ++q)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                below[(size_t(q) * size_t(n) + size_t(i)) * size_t(n) + size_t(j)] =
                    sparamExtrapolated(data, i, j, q * step);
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

} // namespace ORV
