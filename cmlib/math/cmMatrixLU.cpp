// Crout LU decomposition with implicit partial pivoting, its solve and the inverse.
#include "cmlib/math/cmMatrix.h"

#include "cmlib/math/cmKitSupport.h"

#include <cmath>
#include <cstdlib>

namespace ORV {

namespace {

// The pivot clamp: magnitude at least CM_MAT_TINY, sign + only for a positive value.
inline double clampedPivot(double a)
{
    double m = std::fabs(a);
    // A zero entry comes out as -CM_MAT_TINY, so a division by a clamped pivot does not meet zero.
    if (m < CM_MAT_TINY)
        m = CM_MAT_TINY;
    return a > 0.0 ? m : -m;
}

} // namespace

// Leaves L (unit diagonal, not stored) below the diagonal of A and U on and above it. For rows (1,
// 2) and (3, 4) the scales are 0.5 and 0.25, so the candidates 0.5 and 0.75 pick row 1 as pivot; A
// ends as (3, 4), (1/3, 2/3) with perm = {1, 1}.
int matLUDecompose(double** A, int* perm, int n)
{
    if (n <= 0)
        return 0;
    auto* scale = static_cast<double*>(cmKitCalloc(size_t(n), sizeof(double)));
    if (!scale)
        return 1;
    for (int i = 0; i < n; ++i) {
        double big = CM_MAT_TINY;
        for (int j = 0; j < n; ++j) {
            double a = std::fabs(A[i][j]);
            if (a > big)
                big = a;
        }
        // No entry of the row exceeds the threshold, so the matrix counts as singular. A is still
        // unchanged here, because elimination starts only after all rows are scaled.
        if (big == CM_MAT_TINY) {
            std::free(scale);
            return 1;
        }
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = A[i][j];
            for (int k = 0; k < i; ++k)
                s -= A[i][k] * A[k][j];
            A[i][j] = s;
        }
        double best = CM_MAT_TINY;
        int p = j;
        for (int i = j; i < n; ++i) {
            double s = A[i][j];
            for (int k = 0; k < j; ++k)
                s -= A[i][k] * A[k][j];
            A[i][j] = s;
            double candidate = scale[i] * std::fabs(s);
            if (candidate >= best) { // on equal candidates the later row wins
                best = candidate;
                p = i;
            }
        }
        if (p != j) {
            cmKitSwapRows(A[p], A[j], n);
            // Only the displaced row needs its scale kept: row j is finished and scale[j] is not
            // read again.
            scale[p] = scale[j];
        }
        perm[j] = p;
        A[j][j] = clampedPivot(A[j][j]);
        if (j < n - 1) {
            double inv = 1.0 / A[j][j];
            for (int i = j + 1; i < n; ++i)
                A[i][j] *= inv;
        }
    }
    std::free(scale);
    return 0;
}

// Replaces b by the solution, using the factors and perm from matLUDecompose. With the factors of
// (1, 2), (3, 4) and b = (5, 11), the forward pass gives (11, 4/3) and the backward pass (1, 2).
void matLUSolve(double* const* A, double* b, const int* perm, int n)
{
    int first = -1; // first row with a significant right-hand side
    for (int i = 0; i < n; ++i) {
        int p = perm[i];
        // Taken before b[p] is overwritten; the interchanges are replayed one by one, in the order
        // the decomposition made them.
        double s = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                s -= A[i][j] * b[j];
        } else if (std::fabs(s) > CM_MAT_TINY) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= A[i][j] * b[j];
        b[i] = s / clampedPivot(A[i][i]);
    }
}

// Solves for one unit vector per column of Y. A ends up holding its factors, which every solve
// reads, so Y must not share storage with A. On result 1 Y is not written.
int matInverse(double** A, double** Y, int n)
{
    if (n <= 0)
        return 0;
    auto* perm = static_cast<int*>(cmKitCalloc(size_t(n), sizeof(int)));
    auto* col = static_cast<double*>(cmKitCalloc(size_t(n), sizeof(double)));
    int result = 1;
    if (perm && col) {
        result = matLUDecompose(A, perm, n);
        if (result == 0) {
            for (int c = 0; c < n; ++c) {
                for (int i = 0; i < n; ++i)
                    col[i] = i == c ? 1.0 : 0.0;
                matLUSolve(A, col, perm, n);
                for (int i = 0; i < n; ++i)
                    Y[i][c] = col[i];
            }
        }
    }
    std::free(perm);
    std::free(col);
    return result;
}

int matSolveSingle(double** A, const double* b, double* x, int* perm)
{
    int own = 0;
    int* record = perm ? perm : &own;
    // The solve works in place, so b is copied to x first and stays unchanged.
    x[0] = b[0];
    int result = matLUDecompose(A, record, 1);
    if (result == 0)
        matLUSolve(A, x, record, 1);
    return result;
}

} // namespace ORV
