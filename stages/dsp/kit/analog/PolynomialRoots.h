// Roots of real polynomials with exact integer or rational coefficients, found by the
// Aberth-Ehrlich iteration in long double and then in 50-digit (if need be 100-digit)
// floating point, rounded to double at the end.
#pragma once

#include <vector>

#include "stages/dsp/kit/analog/Multiprecision.h"

#include "stages/dsp/kit/Types.h"

namespace ORV {
namespace Dsp {

using ExactRational = boost::multiprecision::cpp_rational;

// Roots of sum c[i] x^i (c.back() != 0). Returns an empty vector when the iteration does not
// settle.
std::vector<complex_t> PolynomialRoots(const std::vector<ExactRational>& c);

}  // namespace Dsp
}  // namespace ORV
