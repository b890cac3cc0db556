/*
 * Turns scattering data into admittance matrices for DC and AC, and splits an admittance matrix
 * into the values its branches are stamped with. For DC the real parts of the first point are
 * used, for AC the entries interpolated at the asked frequency; both then take the same path
 * through the inverse of I + S and the scaling by the port impedances. That inverse may shrink S
 * in place, so later steps must use the S it leaves behind. The branch values are filled
 * separately from a finished matrix, after the arrays have been sized.
 */
#include "cmlib/devices/sprm/sparamNetwork.h"

#include "cmlib/math/cmComplexMatrix.h"
#include "cmlib/math/cmMatrix.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

// Row pointers into a row-major n x n array.
template <class T>
std::vector<T*> rows(std::vector<T>& a, int n)
{
    std::vector<T*> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r[size_t(i)] = a.data() + size_t(i) * size_t(n);
    return r;
}

} // namespace

// Must run before Set, which writes n x n and n entries without checking sizes. Earlier values are
// discarded.
void SparamBranches::Resize(int ports)
{
    n = ports;
    const size_t nn = size_t(n) * size_t(n);
    g.assign(nn, 0.0);
    gIm.assign(nn, 0.0);
    rowSum.assign(size_t(n), 0.0);
    rowSumIm.assign(size_t(n), 0.0);
    colSum.assign(size_t(n), 0.0);
    colSumIm.assign(size_t(n), 0.0);
    refToGround = refToGroundIm = 0.0;
}

// Widened to complex so that both overloads share one summation; the imaginary arrays become zero.
void SparamBranches::Set(const double* Y)
{
    std::vector<std::complex<double>> c(size_t(n) * size_t(n));
    for (size_t k = 0; k < c.size(); ++k)
        c[k] = Y[k];
    Set(c.data());
}

void SparamBranches::Set(const std::complex<double>* Y)
{
    refToGround = refToGroundIm = 0.0;
    for (int i = 0; i < n; ++i) {
        double rr = 0, ri = 0, cr = 0, ci = 0;
        for (int j = 0; j < n; ++j) {
            const std::complex<double> a = Y[size_t(i) * size_t(n) + size_t(j)];
            const std::complex<double> b = Y[size_t(j) * size_t(n) + size_t(i)];
            g[size_t(i) * size_t(n) + size_t(j)] = a.real();
            gIm[size_t(i) * size_t(n) + size_t(j)] = a.imag();
            rr += a.real();
            ri += a.imag();
            cr += b.real();
            ci += b.imag();
        }
        rowSum[size_t(i)] = -rr;
        rowSumIm[size_t(i)] = -ri;
        colSum[size_t(i)] = -cr;
        colSumIm[size_t(i)] = -ci;
        // Every entry of Y is counted twice over the loop, once in its row and once in its column.
        // For Y = [3 -1; -1 2] the rows add 2 and 1, the columns the same, giving 6.
        refToGround += rr + cr;
        refToGroundIm += ri + ci;
    }
}

namespace {

// A^-1 of a row-major matrix through the kits (0 on success).
int invert(std::vector<double>& A, int n, std::vector<double>& out)
{
    // Sized before the row pointers are taken, since a later reallocation would leave them
    // dangling.
    out.assign(A.size(), 0.0);
    std::vector<double*> a = rows(A, n), o = rows(out, n);
    return matInverse(a.data(), o.data(), n);
}

int invert(std::vector<std::complex<double>>& A, int n, std::vector<std::complex<double>>& out)
{
    // std::complex<double> is laid out as the kit's cmComplex.
    auto kit = [n](std::vector<std::complex<double>>& m) {
        std::vector<cmComplex*> r(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            r[size_t(i)] = reinterpret_cast<cmComplex*>(m.data() + size_t(i) * size_t(n));
        return r;
    };
    out.assign(A.size(), {0.0, 0.0});
    std::vector<cmComplex*> a = kit(A), o = kit(out);
    cmatInverse(a.data(), o.data(), n);
    return 0;
}

template <class T>
bool cayleyInverse(std::vector<T>& S, int n, std::vector<T>& M)
{
    // The first pass takes S as given; if the inverse fails, is not finite or has an entry above
    // SPARAM_MAX_GAIN, S itself is shrunk and tried once more. For one port with S = -1, I + S is
    // 0; after shrinking it is 1e-7 and the inverse about 1e7. The second pass needs only a finite
    // result, whatever its size.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<T> A(S);
        for (int i = 0; i < n; ++i)
            A[size_t(i) * size_t(n) + size_t(i)] += 1.0;
        const bool inverted = invert(A, n, M) == 0;
        double largest = 0.0;
        bool finite = inverted;
        for (const T& m : M) {
            // Checked apart from the maximum, because std::max keeps the old value when the new
            // one is NaN.
            finite = finite && std::isfinite(std::abs(m));
            largest = std::max(largest, std::abs(m));
        }
        if (finite && largest <= SPARAM_MAX_GAIN)
            return true;
        if (pass == 0)
            for (T& s : S)
                s *= 1.0 - SPARAM_SHRINK;
        else
            return finite;
    }
    return false;
}

// Y = Z^-1/2 (I + S)^-1 (I - S) Z^-1/2.
template <class T>
bool admittance(const SparamData& data, std::vector<T>& S, std::vector<T>& Y)
{
    const int n = data.portCount;
    std::vector<T> M;
    // Comes before I - S is formed below, so both factors use the same, possibly shrunk, S.
    if (!sparamCayleyInverse(S, n, M))
        return false;
    const std::vector<double> r = sparamRootImpedances(data);
    Y.assign(S.size(), T(0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            T s = T(0.0);
            for (int k = 0; k < n; ++k)
                s += M[size_t(i) * size_t(n) + size_t(k)] *
                     ((k == j ? 1.0 : 0.0) - S[size_t(k) * size_t(n) + size_t(j)]);
            // One port with S = 0.5 and 50 ohms gives 0.5 / 1.5 / 50 = 1/150, the admittance of
            // 150 ohms.
            Y[size_t(i) * size_t(n) + size_t(j)] = s / (r[size_t(i)] * r[size_t(j)]);
        }
    // A finite inverse can still give a non-finite Y, for instance when a refZ of 0 makes the
    // divisor 0.
    for (const T& y : Y)
        if (!std::isfinite(std::abs(y)))
            return false;
    return true;
}

} // namespace

bool sparamCayleyInverse(std::vector<double>& S, int n, std::vector<double>& M)
{
    return cayleyInverse(S, n, M);
}

bool sparamCayleyInverse(std::vector<std::complex<double>>& S, int n, std::vector<std::complex<double>>& M)
{
    return cayleyInverse(S, n, M);
}

std::vector<double> sparamFirstPointScattering(const SparamData& data)
{
    const int n = data.portCount;
    std::vector<double> S(size_t(n) * size_t(n)), M;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            S[size_t(i) * size_t(n) + size_t(j)] = data.re(i, j, 0);
    // Called for its effect on S alone; M is dropped, and admittance inverts the adjusted S again
    // for DC.
    cayleyInverse(S, n, M);
    return S;
}

std::vector<double> sparamRootImpedances(const SparamData& data)
{
    std::vector<double> r(static_cast<size_t>(data.portCount));
    for (int i = 0; i < data.portCount; ++i)
        r[size_t(i)] = std::sqrt(data.at(i, i).refZ);
    return r;
}

bool sparamAdmittanceDC(const SparamData& data, std::vector<double>& Y)
{
    std::vector<double> S = sparamFirstPointScattering(data);
    return admittance(data, S, Y);
}

void sparamAdmittanceAC(const SparamData& data, double f, std::vector<std::complex<double>>& Y)
{
    const int n = data.portCount;
    std::vector<std::complex<double>> S(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double re = 0, im = 0;
            sparamValueAt(data, i, j, f, re, im);
            S[size_t(i) * size_t(n) + size_t(j)] = {re, im};
        }
    // Beyond the points each entry goes on along its last two; the matrix stays within the
    // data's gain (at least 1).
    if (f > data.freq.back()) {
        // One common factor scales the largest singular value by the same amount: a gain of 1.25
        // against a bound of 1 multiplies each entry by 0.8. An infinite gain is left out, as its
        // factor would be 0.
        const double g = sparamMatrixGain(S.data(), n), bound = std::max(1.0, data.gain);
        if (g > bound && std::isfinite(g))
            for (std::complex<double>& v : S)
                v *= bound / g;
    }
    admittance(data, S, Y);
}

} // namespace ORV
