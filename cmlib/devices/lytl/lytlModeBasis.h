// Eigenvectors of repeated modes. For an eigenvalue shared by several modes any basis of its
// eigenspace serves the matrix functions T f(lambda) T^-1, but the LR solver's back-substitution
// divides by the (rounding-sized) differences of equal eigenvalues and returns nearly parallel
// vectors for three or more of them. The basis here is taken from the null space of M - lambda I.
#pragma once

#include "cmlib/math/cmComplexMatrix.h"

namespace ORV {

// For each cluster of eigenvalues equal within 1e-10 of the largest modulus, replaces the
// cluster's columns of T by an orthonormal basis of the null space of M - mu I (mu the cluster's
// mean), found by elimination with complete pivoting. work is n x n scratch; M is kept. A
// cluster whose basis does not satisfy M x = mu x within 1e-8 keeps the solver's vectors.
// Returns the number of clusters replaced (0: T unchanged).
int lytlRepeatedModeBasis(cmComplex* const* M, const cmComplex* eigen, cmComplex** T, cmComplex** work, int n);

} // namespace ORV
