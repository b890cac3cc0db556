// Fits of the lossy line kept for the life of the process: the two difference models of a table
// over a length, with the modal transformation and delays of their top frequency, shared by
// every instance and run that uses the same table data and length.
#pragma once

#include <vector>

namespace ORV {

struct DiffModel;

struct LytlLineFit {
    DiffModel* admittance = nullptr;   // real part of Yc
    DiffModel* propagation = nullptr;  // real part of Hd
    std::vector<double> V, VInv;       // n x n, row-major
    std::vector<double> delays;        // [n] s
};

// The fit kept for the table data (key) and length (cm), or null.
const LytlLineFit* lytlFitFind(const std::vector<double>& key, double length);
// Keeps a fit (taking its models) and returns it; the least recently used of more than
// LYTL_FITS_KEPT fits is freed.
const LytlLineFit* lytlFitKeep(const std::vector<double>& key, double length, LytlLineFit fit);
// Number of fits kept.
int lytlFitCount();

constexpr int LYTL_FITS_KEPT = 32;

} // namespace ORV
