/*
 * Interpolates the upper triangle and mirrors it, so the lower triangles of both inputs are not
 * read; x outside the two abscissas extrapolates.
 */
#include "cmlib/fit/matInterpolate.h"

#include <cmath>

namespace ORV {

void matInterpolateSymmetric(int n, double x1, double* const* M1, double x2, double* const* M2,
                             double x, double** out)
{
    // Checked before the division, so coinciding abscissas are harmless when x equals them.
    const bool atFirst = std::fabs(x - x1) < 1e-15;
    const bool atSecond = std::fabs(x - x2) < 1e-15;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double v;
            if (atFirst)
                v = M1[i][j];
            else if (atSecond)
                v = M2[i][j];
            else
                v = M1[i][j] + (M2[i][j] - M1[i][j]) * (x - x1) / (x2 - x1);
            out[i][j] = v;
            out[j][i] = v;
        }
}

}  // namespace ORV
