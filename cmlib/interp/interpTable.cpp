/*
 * Builds lookup tables from points and evaluates value, slope and curvature at x. A build checks n
 * and kind, gets a table from prepare, copies the points in and fits the coefficients; a failure
 * on the way leaves the slot empty. An evaluation asks interpTableLocate for the interval and then
 * applies that interval's coefficients. Locate stores the interval in cached for the next search,
 * so lookups modify the table and threads must not share one without a lock. After a direct change
 * to x or y, interpTableFit has to run before the next lookup.
 */
#include "cmlib/interp/interpTable.h"

#include "cmlib/core/cmReport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ORV {

namespace {

double* doubles(int n)
{
    double* p = static_cast<double*>(std::calloc(size_t(n > 0 ? n : 1), sizeof(double)));
    if (!p)
        cmReport(nullptr, CM_FATAL, 2, nullptr, "interpolation");
    return p;
}

void freeArrays(interpTable* t)
{
    // C and D are null in a piecewise linear table, and any array may be null after a failed
    // allocation; free accepts null.
    std::free(t->x);
    std::free(t->y);
    std::free(t->A);
    std::free(t->B);
    std::free(t->C);
    std::free(t->D);
}

// The slot's table ready for n points of the kind: reused when it matches, else made anew.
interpTable* prepare(interpTable** slot, int n, int kind)
{
    interpTable* t = *slot;
    // Reuse keeps clip and the end slopes set earlier, whereas a new table starts with clip 0 and
    // no end slopes. The old coefficients stay until finish refits them.
    if (t && t->kind == kind && t->count == n)
        return t;
    interpTableFree(slot);
    t = static_cast<interpTable*>(std::calloc(1, sizeof(interpTable)));
    if (!t) {
        cmReport(nullptr, CM_FATAL, 2, nullptr, "interpolation");
        return nullptr;
    }
    t->kind = kind;
    t->count = n;
    t->leftSlope = t->rightSlope = NOT_GIVEN;
    t->x = doubles(n);
    t->y = doubles(n);
    // n points bound n - 1 intervals, each with its own coefficients.
    t->A = doubles(n - 1);
    t->B = doubles(n - 1);
    if (kind == INTERP_SPLINE) {
        t->C = doubles(n - 1);
        t->D = doubles(n - 1);
    }
    // The slot was emptied above and is filled only after this check, so it never points to a
    // half-made table.
    if (!t->x || !t->y || !t->A || !t->B || (kind == INTERP_SPLINE && (!t->C || !t->D))) {
        freeArrays(t);
        std::free(t);
        return nullptr;
    }
    *slot = t;
    return t;
}

int finish(interpTable** slot, solverWorkspace* ws)
{
    const int rc = interpTableFit(*slot, ws);
    if (rc != 0)
        interpTableFree(slot);
    return rc;
}

// Derivatives k at the points of a spline (tridiagonal system, no pivoting).
void splineSlopes(const interpTable* t, double* a, double* b, double* c, double* d, double* k)
{
    const int n = t->count;
    const double* x = t->x;
    const double* y = t->y;
    const bool natural = cmNotGiven(t->leftSlope) && cmNotGiven(t->rightSlope);
    auto h = [&](int i) { return x[i + 1] - x[i]; };
    auto s = [&](int i) { return (y[i + 1] - y[i]) / h(i); };
    // Zero curvature at the ends gives 2 k[0] + k[1] = 3 s(0) and its mirror image. With two
    // points both derivatives come out as s(0), a straight line.
    if (natural) {
        a[0] = 0.0, b[0] = 2.0, c[0] = 1.0, d[0] = 3.0 * s(0);
        a[n - 1] = 1.0, b[n - 1] = 2.0, c[n - 1] = 0.0, d[n - 1] = 3.0 * s(n - 2);
    } else {
        a[0] = 0.0, b[0] = 1.0, c[0] = 0.0, d[0] = t->leftSlope;
        a[n - 1] = 0.0, b[n - 1] = 1.0, c[n - 1] = 0.0, d[n - 1] = t->rightSlope;
    }
    // The inner rows make the second derivative continuous where two cubics meet. The diagonal 2
    // (l + r) exceeds the sum l + r of its neighbours, which is why the elimination can do without
    // pivoting.
    for (int i = 1; i < n - 1; ++i) {
        const double l = 1.0 / h(i - 1), r = 1.0 / h(i);
        a[i] = l;
        b[i] = 2.0 * (l + r);
        c[i] = r;
        d[i] = 3.0 * (s(i - 1) * l + s(i) * r);
    }
    for (int i = 1; i < n; ++i) {
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    k[n - 1] = d[n - 1] / b[n - 1];
    for (int i = n - 2; i >= 0; --i)
        k[i] = (d[i] - c[i] * k[i + 1]) / b[i];
}

// Derivative of the last spline interval at its right end.
double splineEndSlope(const interpTable* t)
{
    const int i = t->count - 2;
    const double X = t->x[i + 1] - t->x[i];
    return t->B[i] + 2.0 * t->C[i] * X + 3.0 * t->D[i] * X * X;
}

} // namespace

void interpTableFree(interpTable** slot)
{
    if (!slot || !*slot)
        return;
    freeArrays(*slot);
    std::free(*slot);
    *slot = nullptr;
}

namespace {

template <class Fill>
int buildWith(interpTable** slot, int n, int kind, solverWorkspace* ws, Fill fill)
{
    // Bad arguments also drop the table already in the slot, so a caller cannot go on using old
    // data by mistake.
    if (n < 2 || (kind != INTERP_PWL && kind != INTERP_SPLINE)) {
        interpTableFree(slot);
        return 1;
    }
    interpTable* t = prepare(slot, n, kind);
    if (!t)
        return 1;
    fill(t);
    return finish(slot, ws);
}

} // namespace

int interpTableBuild(interpTable** slot, const double* x, const double* y, int n, int kind,
                     solverWorkspace* ws)
{
    return buildWith(slot, n, kind, ws, [&](interpTable* t) {
        // prepare may have freed the slot's previous table by now, so x and y must not point into
        // it.
        std::memcpy(t->x, x, sizeof(double) * size_t(n));
        std::memcpy(t->y, y, sizeof(double) * size_t(n));
    });
}

int interpTableBuildIndirect(interpTable** slot, double* const* x, double* const* y, int n,
                             int kind, solverWorkspace* ws)
{
    return buildWith(slot, n, kind, ws, [&](interpTable* t) {
        for (int i = 0; i < n; ++i) {
            // The values are copied, not the pointers: a later change behind a pointer needs a new
            // build.
            t->x[i] = *x[i];
            t->y[i] = *y[i];
        }
    });
}

int interpTableFit(interpTable* t, solverWorkspace* ws)
{
    if (!t || t->count < 2)
        return 1;
    const int n = t->count;
    // The fits divide by the interval widths, so each must be above zero.
    for (int i = 0; i + 1 < n; ++i)
        if (!(t->x[i + 1] > t->x[i]))  // also refuses NaN
            return 2;
    t->cached = 0;
    if (t->kind == INTERP_PWL) {
        for (int i = 0; i + 1 < n; ++i) {
            // The line through (1, 2) and (3, 6) gets A = 2 and B = 6 - 2 * 3 = 0; B belongs to x
            // = 0, not to the interval's left point.
            t->A[i] = (t->y[i + 1] - t->y[i]) / (t->x[i + 1] - t->x[i]);
            t->B[i] = t->y[i + 1] - t->A[i] * t->x[i + 1];
        }
        return 0;
    }
    // Five vectors of n: from the workspace when it is large enough, else of our own.
    std::vector<double> own;
    double* v[5];
    if (ws && ws->vectors && ws->capacity >= n) {
        // This wipes the whole workspace, including anything the caller left in its matrix.
        solverWorkspaceClear(ws);
        for (int i = 0; i < 5; ++i)
            v[i] = ws->vectors[i];
    } else {
        own.assign(size_t(n) * 5, 0.0);
        for (int i = 0; i < 5; ++i)
            v[i] = own.data() + size_t(i) * size_t(n);
    }
    double* k = v[4];
    splineSlopes(t, v[0], v[1], v[2], v[3], k);
    for (int i = 0; i + 1 < n; ++i) {
        const double h = t->x[i + 1] - t->x[i];
        const double s = (t->y[i + 1] - t->y[i]) / h;
        t->A[i] = t->y[i];
        t->B[i] = k[i];
        // C and D make the cubic reach y[i + 1] with slope k[i + 1]. With h = 1, s = 1 and both
        // slopes 0 they are 3 and -2, and 3 - 2 = 1 is the rise at the right end.
        t->C[i] = (3.0 * s - 2.0 * k[i] - k[i + 1]) / h;
        t->D[i] = (k[i] - 2.0 * s + k[i + 1]) / (h * h);
    }
    return 0;
}

int interpTableSetEndSlopes(interpTable* t, solverWorkspace* ws, double left, double right)
{
    if (!t)
        return 1;
    // The slopes are stored in the table, so later refits use them too; a piecewise linear fit
    // ignores them.
    t->leftSlope = left;
    t->rightSlope = right;
    return interpTableFit(t, ws);
}

int interpTableLocate(interpTable* t, double x)
{
    const int n = t->count;
    const double* p = t->x;
    if (x < p[0])
        return 0;
    if (x > p[n - 1])
        return n;
    int i = t->cached;
    if (i < 0 || i > n - 2)
        i = 0;
    int lo, hi;
    if (i == n - 2 && x >= p[i]) {
        lo = hi = i;
    } else if (i == 1 && x < p[1]) {
        lo = hi = 0;
    } else if (x >= p[i]) {
        // Steps double until x is enclosed. With x[i] = i, ten points, cached 0 and x = 5.5, hi
        // goes 1, 3, 7; bisection of 3 to 7 then ends at lo = 5, and 6 is returned.
        lo = i;
        for (int step = 1;; step *= 2) {
            hi = lo + step;
            if (hi >= n - 1) {
                hi = n - 1;
                break;
            }
            if (x < p[hi])
                break;
            lo = hi;
        }
    } else {
        // The same search downwards, with p[hi] above x throughout. Stopping at 0 is sound because
        // x below p[0] has already returned.
        hi = i;
        for (int step = 1;; step *= 2) {
            lo = hi - step;
            if (lo <= 0) {
                lo = 0;
                break;
            }
            if (x >= p[lo])
                break;
            hi = lo;
        }
    }
    // p[lo] <= x is kept at every halving, so x equal to an inner point falls in the interval to
    // its right.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (x >= p[mid])
            lo = mid;
        else
            hi = mid;
    }
    t->cached = lo;
    return lo + 1;
}

double interpTableValue(interpTable* t, double x)
{
    if (!t)
        return 0.0;
    const int n = t->count;
    const int at = interpTableLocate(t, x);
    if (t->clip && at == 0)
        return t->y[0];
    if (t->clip && at == n)
        return t->y[n - 1];
    if (t->kind == INTERP_PWL) {
        // Outside the data the first or last segment is extended.
        const int i = at == 0 ? 0 : (at == n ? n - 2 : at - 1);
        return t->A[i] * x + t->B[i];
    }
    if (t->kind != INTERP_SPLINE)
        return 0.0;
    // Beyond its ends a spline goes on as a straight line with the end slope, so value and slope
    // stay continuous there.
    if (at == 0)
        return t->y[0] + t->B[0] * (x - t->x[0]);
    if (at == n)
        return t->y[n - 1] + splineEndSlope(t) * (x - t->x[n - 1]);
    const int i = at - 1;
    const double X = x - t->x[i];
    return ((t->D[i] * X + t->C[i]) * X + t->B[i]) * X + t->A[i];
}

double interpTableSlope(interpTable* t, double x)
{
    if (!t)
        return 0.0;
    const int n = t->count;
    const int at = interpTableLocate(t, x);
    if (t->kind == INTERP_PWL)
        return t->A[at == 0 ? 0 : (at == n ? n - 2 : at - 1)];
    if (t->kind != INTERP_SPLINE)
        return 0.0;
    if (at == 0)
        return t->B[0];
    if (at == n)
        return splineEndSlope(t);
    const int i = at - 1;
    const double X = x - t->x[i];
    return t->B[i] + 2.0 * t->C[i] * X + 3.0 * t->D[i] * X * X;
}

double interpTableCurvature(interpTable* t, double x)
{
    if (!t || t->kind != INTERP_SPLINE)
        return 0.0;
    const int at = interpTableLocate(t, x);
    // The straight extensions have no curvature.
    if (at == 0 || at == t->count)
        return 0.0;
    const int i = at - 1;
    return 6.0 * t->D[i] * (x - t->x[i]) + 2.0 * t->C[i];
}

} // namespace ORV
