// The S-parameter block as a network of two-terminal branches: conductances (or AC admittances)
// between each port and the reference (PiPR), between port pairs (PiPj, i < j) and from the
// reference to ground (PR0), from an admittance matrix Y; and the admittance matrices
// Y = Z^-1/2 (I + S)^-1 (I - S) Z^-1/2 of the data at DC and at an AC frequency.
#pragma once

#include "cmlib/devices/sprm/sparamData.h"

#include <complex>
#include <vector>

namespace ORV {

struct SparamBranches {
    int n = 0;
    std::vector<double> g, gIm;            // n x n admittance, real and imaginary parts
    std::vector<double> rowSum, rowSumIm;  // -sum_j Y_ij
    std::vector<double> colSum, colSumIm;  // -sum_j Y_ji
    double refToGround = 0.0, refToGroundIm = 0.0;

    void Resize(int ports);
    // From a real (gIm 0) or complex n x n matrix, row-major.
    void Set(const double* Y);
    void Set(const std::complex<double>* Y);
    // Calls stamp(k, re, im) for every connection k in order with its value: PiPR (k = i) the
    // row sum, PiPj (i < j, row by row) -Y_ij, PR0 (last) the sum of row and column sums.
    template <class F>
    void ForEachStamp(F stamp) const
    {
        int k = 0;
        for (int i = 0; i < n; ++i, ++k)
            stamp(k, -rowSum[size_t(i)], -rowSumIm[size_t(i)]);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j, ++k)
                stamp(k, -g[size_t(i) * size_t(n) + size_t(j)], -gIm[size_t(i) * size_t(n) + size_t(j)]);
        stamp(k, refToGround, refToGroundIm);
    }
};

// Number of connections of an n-port block: n (n + 1) / 2 + 1.
inline int sparamConnectionCount(int n) { return n * (n + 1) / 2 + 1; }

// Largest entry of (I + S)^-1 taken as it is; beyond it S is scaled by 1 - SPARAM_SHRINK, which
// bounds the entries near 1 / SPARAM_SHRINK for passive data (a port pair on one node, a short
// to the reference) and changes the rest of the network by that fraction.
constexpr double SPARAM_MAX_GAIN = 1e7;
constexpr double SPARAM_SHRINK = 1e-7;

// S0: the real parts of the first point, scaled as above when I + S0 is (nearly) singular.
std::vector<double> sparamFirstPointScattering(const SparamData& data);
// (I + S)^-1 of the row-major n x n S into M, S scaled as above when needed; false when the
// result is not finite.
bool sparamCayleyInverse(std::vector<double>& S, int n, std::vector<double>& M);
bool sparamCayleyInverse(std::vector<std::complex<double>>& S, int n, std::vector<std::complex<double>>& M);

// sqrt of each port's reference impedance (the diagonal elements' refZ).
std::vector<double> sparamRootImpedances(const SparamData& data);

// DC admittance from S0 (sparamFirstPointScattering). False when it is not finite.
bool sparamAdmittanceDC(const SparamData& data, std::vector<double>& Y);
// AC admittance at f GHz (data interpolated as sparamValueAt gives them).
void sparamAdmittanceAC(const SparamData& data, double f, std::vector<std::complex<double>>& Y);

} // namespace ORV
