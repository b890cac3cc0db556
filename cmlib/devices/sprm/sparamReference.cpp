// The reference impedance the block works in. Its convolution is exact only where each entry's
// response is one compact path: reflections of a port written in another reference than the
// network's own must cancel, in the circuit around the block, against echoes whose delays
// between the impulse samples each entry rounds in its own way. So the data are carried to
// 50 ohm at every port unless they reflect less in the file's own references.
#include "cmlib/devices/sprm/sparamData.h"

#include "cmlib/math/cmComplexMatrix.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace ORV {

namespace {

typedef std::complex<double> C;

constexpr double kTarget = 50.0;
constexpr double kResidual = 1e-9;  // of (I - R S) M - I: an inverse this close is taken

// Row pointers into a row-major n x n array of the kit's complex type (laid out as C).
std::vector<cmComplex*> kitRows(std::vector<C>& m, int n)
{
    std::vector<cmComplex*> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r[size_t(i)] = reinterpret_cast<cmComplex*>(m.data() + size_t(i) * size_t(n));
    return r;
}

} // namespace

bool sparamRenormalised(const SparamData& data, const std::vector<double>& to, std::vector<std::vector<double>>& points)
{
    const int n = data.portCount, F = data.pointCount;
    const size_t nn = size_t(n) * size_t(n);
    // With r_i = (z'_i - z_i) / (z'_i + z_i) and d_i = (z_i + z'_i) / (2 sqrt(z_i z'_i)), the
    // power waves of the new references are a' = D (a - R b), b' = D (b - R a), so that
    // S' = D (S - R) (I - R S)^-1 D^-1.
    std::vector<double> r(static_cast<size_t>(n)), d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double z = data.at(i, i).refZ, w = to[size_t(i)];
        r[size_t(i)] = (w - z) / (w + z);
        d[size_t(i)] = (z + w) / (2.0 * std::sqrt(z * w));
    }
    points.assign(nn, std::vector<double>(2 * size_t(F)));
    std::vector<C> S(nn), A(nn), M(nn), X(nn);
    for (int k = 0; k < F; ++k) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                S[size_t(i) * size_t(n) + size_t(j)] = C(data.re(i, j, k), data.im(i, j, k));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                A[size_t(i) * size_t(n) + size_t(j)] = (i == j ? 1.0 : 0.0) - r[size_t(i)] * S[size_t(i) * size_t(n) + size_t(j)];
        std::vector<C> factored(A);
        std::vector<cmComplex*> a = kitRows(factored, n), m = kitRows(M, n);
        cmatInverse(a.data(), m.data(), n);
        // the kit does not tell a singular matrix: its inverse must give back I
        double residual = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                C s = 0.0;
                for (int q = 0; q < n; ++q)
                    s += A[size_t(i) * size_t(n) + size_t(q)] * M[size_t(q) * size_t(n) + size_t(j)];
                residual = std::max(residual, std::abs(s - (i == j ? 1.0 : 0.0)));
            }
        if (!(residual <= kResidual))
            return false;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                C s = 0.0;
                for (int q = 0; q < n; ++q)
                    s += (S[size_t(i) * size_t(n) + size_t(q)] - (i == q ? r[size_t(i)] : 0.0)) *
                         M[size_t(q) * size_t(n) + size_t(j)];
                X[size_t(i) * size_t(n) + size_t(j)] = s * (d[size_t(i)] / d[size_t(j)]);
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // reciprocal data stay reciprocal: the upper triangle serves both halves
                const C v = X[size_t(std::min(i, j)) * size_t(n) + size_t(std::max(i, j))];
                if (!std::isfinite(v.real()) || !std::isfinite(v.imag()) || !(std::abs(v) <= SPARAM_MAX_ENTRY))
                    return false;
                std::vector<double>& p = points[size_t(i) * size_t(n) + size_t(j)];
                p[2 * size_t(k)] = v.real();
                p[2 * size_t(k) + 1] = v.imag();
            }
    }
    return true;
}

bool sparamChooseReference(SparamData& data)
{
    const int n = data.portCount, F = data.pointCount;
    bool all = true;
    for (int i = 0; i < n; ++i)
        all = all && data.at(i, i).refZ == kTarget;
    if (n < 1 || F < 1 || all)
        return false;
    std::vector<std::vector<double>> points;
    if (!sparamRenormalised(data, std::vector<double>(size_t(n), kTarget), points))
        return false;
    // the reflections' energy over the points, as read and at 50 ohm
    double asRead = 0.0, carried = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < F; ++k) {
            asRead += std::norm(C(data.re(i, i, k), data.im(i, i, k)));
            const std::vector<double>& p = points[size_t(i) * size_t(n) + size_t(i)];
            carried += std::norm(C(p[2 * size_t(k)], p[2 * size_t(k) + 1]));
        }
    if (!(carried <= asRead))
        return false;
    for (size_t e = 0; e < data.elements.size(); ++e) {
        data.elements[e].points.swap(points[e]);
        data.elements[e].refZ = kTarget;
    }
    return true;
}

} // namespace ORV
