// One-dimensional lookup tables: piecewise linear or cubic spline, evaluated with a search that
// starts from the interval of the previous lookup.
#pragma once

#include "cmlib/interp/solverWorkspace.h"

namespace ORV {

enum { INTERP_PWL = 0, INTERP_SPLINE = 1 };

struct interpTable {
    int kind;       // INTERP_PWL or INTERP_SPLINE
    int clip;       // 1: hold the end values outside the data
    int cached;     // interval of the last lookup
    int count;      // n >= 2
    double* x;      // strictly increasing
    double* y;
    double* A;      // PWL: slope; spline: y at the interval's left point
    double* B;      // PWL: intercept (absolute x); spline: first derivative at the left point
    double* C;      // spline: second-order coefficient
    double* D;      // spline: third-order coefficient
    double leftSlope, rightSlope;  // both NOT_GIVEN: natural spline
};

// Builds (or refits in place when the slot holds a table of the same kind and count) a table over
// n points. 0 on success; non-zero, with the slot empty, when n < 2 or x does not strictly
// increase.
int interpTableBuild(interpTable** slot, const double* x, const double* y, int n, int kind,
                     solverWorkspace* ws);
// The same for data given as pointers to the values.
int interpTableBuildIndirect(interpTable** slot, double* const* x, double* const* y, int n,
                             int kind, solverWorkspace* ws);
void interpTableFree(interpTable** slot);
int interpTableFit(interpTable* t, solverWorkspace* ws);

// 0 below the data, n above it, else i + 1 for x[i] <= x < x[i+1] (x[n-1] is in the last one).
int interpTableLocate(interpTable* t, double x);
double interpTableValue(interpTable* t, double x);
double interpTableSlope(interpTable* t, double x);
double interpTableCurvature(interpTable* t, double x);
int interpTableSetEndSlopes(interpTable* t, solverWorkspace* ws, double left, double right);

} // namespace ORV
