// Linear interpolation of symmetric matrices between two abscissas.
#pragma once

namespace ORV {

// For i <= j: out[i][j] = M1[i][j] when |x - x1| < 1e-15, else M2[i][j] when |x - x2| < 1e-15,
// else the straight line through (x1, M1[i][j]) and (x2, M2[i][j]) at x; then out[j][i] =
// out[i][j]. out may not be M1 or M2.
void matInterpolateSymmetric(int n, double x1, double* const* M1, double x2, double* const* M2,
                             double x, double** out);

}  // namespace ORV
