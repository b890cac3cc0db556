// The bin-by-bin product of two spectra, each bin rounded as (ar br - ai bi, ar bi + ai br)
// writes it, whatever vector instructions the machine runs.
#pragma once

#include <cstddef>

namespace ORV {

// a[k] *= b[k] for the bins complex numbers of a and b (real and imaginary parts in turn).
void gMultiplySpectrum(double* a, const double* b, std::size_t bins);

// The same one bin at a time (the reference of the vector form, and its tail).
void gMultiplySpectrumScalar(double* a, const double* b, std::size_t from, std::size_t bins);

}  // namespace ORV
