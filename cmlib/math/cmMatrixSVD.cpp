// Golub-Reinsch singular value decomposition and its least-squares back-substitution.
#include "cmlib/math/cmMatrix.h"

#include "cmlib/math/cmKitSupport.h"

#include <cmath>
#include <cstdlib>

namespace ORV {

namespace {

// Counted separately for each singular value. The last pass can only confirm convergence, so at
// most 29 QR sweeps are made per value.
constexpr int kMaxPasses = 30;

// The magnitude of a with the sign of b; a zero b counts as positive.
inline double withSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Householder reduction of A (m x n) to bidiagonal form: diagonal into w, superdiagonal into e
// (e[0] = 0). Returns the largest |w[i]| + |e[i]|.
double bidiagonalise(double** A, int m, int n, double* w, double* e)
{
    double g = 0.0, scale = 0.0, anorm = 0.0;
    for (int i = 0; i < n; ++i) {
        int l = i + 1;
        // Stores the superdiagonal entry left by the previous row's reflection, before g and scale
        // are reused for column i.
        e[i] = scale * g;
        g = scale = 0.0;
        double s = 0.0;
        // Column i below the diagonal.
        for (int k = i; k < m; ++k)
            scale += std::fabs(A[k][i]);
        // Dividing by the column's absolute sum keeps the squares from overflowing or
        // underflowing. A column of zeros needs no reflection and gives w[i] = 0.
        if (scale != 0.0) {
            for (int k = i; k < m; ++k) {
                A[k][i] /= scale;
                s += A[k][i] * A[k][i];
            }
            double f = A[i][i];
            // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a
            // column (3, 4), scale is 7, f is 3/7 and g is -5/7, which makes w[i] = -5.
            g = -withSign(std::sqrt(s), f);
            double h = f * g - s;
            A[i][i] = f - g;
            for (int j = l; j < n; ++j) {
                double t = 0.0;
                for (int k = i; k < m; ++k)
                    t += A[k][i] * A[k][j];
                double c = t / h;
                for (int k = i; k < m; ++k)
                    A[k][j] += c * A[k][i];
            }
            // The reflection vector goes back to the column's own scale, which accumulateLeft
            // relies on when it divides by w[i] and A[i][i].
            for (int k = i; k < m; ++k)
                A[k][i] *= scale;
        }
        w[i] = scale * g;
        // Row i right of the superdiagonal.
        g = s = scale = 0.0;
        if (i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += std::fabs(A[i][k]);
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    A[i][k] /= scale;
                    s += A[i][k] * A[i][k];
                }
                double f = A[i][l];
                g = -withSign(std::sqrt(s), f);
                double h = f * g - s;
                A[i][l] = f - g;
                // The part of e beyond i serves as scratch for the row vector divided by h. Each
                // entry gets its final value when the outer loop reaches it.
                for (int k = l; k < n; ++k)
                    e[k] = A[i][k] / h;
                for (int j = l; j < m; ++j) {
                    double t = 0.0;
                    for (int k = l; k < n; ++k)
                        t += A[j][k] * A[i][k];
                    for (int k = l; k < n; ++k)
                        A[j][k] += t * e[k];
                }
                for (int k = l; k < n; ++k)
                    A[i][k] *= scale;
            }
        }
        // The largest such sum is the yardstick against which diagonalise judges an entry
        // negligible.
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        if (size > anorm)
            anorm = size;
    }
    return anorm;
}

// V from the right-hand transformations left in the rows of A.
void accumulateRight(double* const* A, int n, const double* e, double** V)
{
    double g = 0.0;
    int l = n;
    // Runs from the last reflection to the first, so each one touches only the trailing block
    // built so far. On entry to a step, g is e[i+1] and l is i+1.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            // A zero g means that row i had no reflection, so row and column i of V are simply
            // those of the identity.
            if (g != 0.0) {
                for (int j = l; j < n; ++j)
                    V[j][i] = (A[i][j] / A[i][l]) / g; // double division avoids underflow
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += A[i][k] * V[k][j];
                    for (int k = l; k < n; ++k)
                        V[k][j] += s * V[k][i];
                }
            }
            // Column i held the scaled reflection vector during the update above; it is cleared
            // only now that the vector is no longer needed.
            for (int j = l; j < n; ++j)
                V[i][j] = V[j][i] = 0.0;
        }
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }
}

// U (in A) from the left-hand transformations left in the columns of A.
void accumulateLeft(double** A, int m, int n, const double* w)
{
    for (int i = n - 1; i >= 0; --i) {
        int l = i + 1;
        double g = w[i];
        // Wipes the row vectors of the right-hand reflections, which accumulateRight must have
        // read before.
        for (int j = l; j < n; ++j)
            A[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                double s = 0.0;
                // The sum can start at l because A[i][j] was just set to zero.
                for (int k = l; k < m; ++k)
                    s += A[k][i] * A[k][j];
                // The product of A[i][i] and w[i] is the reflection's divisor h in unscaled terms;
                // dividing in two steps avoids forming that product.
                double f = (s / A[i][i]) * g;
                for (int k = i; k < m; ++k)
                    A[k][j] += f * A[k][i];
            }
            for (int j = i; j < m; ++j)
                A[j][i] *= g;
        } else {
            // Without a reflection, column i becomes the unit vector once 1 is added to the
            // diagonal.
            for (int j = i; j < m; ++j)
                A[j][i] = 0.0;
        }
        A[i][i] += 1.0;
    }
}

// Rotation of columns a and b of the rows x rows matrix M by (c, s).
inline void rotateColumns(double** M, int rows, int a, int b, double c, double s)
{
    for (int j = 0; j < rows; ++j) {
        double y = M[j][a];
        double z = M[j][b];
        M[j][a] = y * c + z * s;
        M[j][b] = z * c - y * s;
    }
}

// Implicit-shift QR on the bidiagonal (w, e) with U in A and V. Returns false when a value
// took kMaxPasses passes without converging.
bool diagonalise(double** A, int m, int n, double* w, double* e, double** V, double anorm)
{
    // Values are settled from the last to the first; once w[k] has converged, later work stays
    // within 0 .. k-1.
    for (int k = n - 1; k >= 0; --k) {
        for (int pass = 1; pass <= kMaxPasses; ++pass) {
            // Split: a negligible e[l] (e[0] is always 0) or a negligible w[l-1].
            bool cancel = true;
            int l = k;
            for (; l >= 0; --l) {
                // An entry is negligible when adding it to anorm changes nothing in floating
                // point: with anorm = 1, 1e-17 passes and 1e-15 does not. Testing l == 0 first
                // also keeps w[l - 1] from being read at index -1.
                if (l == 0 || std::fabs(e[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + anorm == anorm)
                    break;
            }
            if (cancel) {
                // w[l-1] is negligible: chase e[l] .. e[k] out by rotations.
                int nm = l - 1;
                // Starting from c = 0 and s = 1 moves the whole of e[l] into f and sets e[l] to
                // zero. Each rotation passes the remainder on to the next i until it is
                // negligible. These rotations act from the left, so only U changes.
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    double f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    double g = w[i];
                    double h = cmKitHypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    rotateColumns(A, m, nm, i, c, s);
                }
            }
            // Read after the cancellation, which may have changed w[k].
            double z = w[k];
            // The block has shrunk to one entry, so w[k] is final. A negative value is made
            // positive by negating its column of V, which leaves the product U w V^T unchanged.
            // The values are not sorted.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        V[j][k] = -V[j][k];
                }
                break;
            }
            if (pass == kMaxPasses)
                return false;
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            int nm = k - 1;
            double y = w[nm];
            double g = e[nm];
            double h = e[k];
            // Whenever l < k, the search above found w[l], w[k-1] and e[k] not negligible, and
            // these are the divisors of the shift formulas.
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = cmKitHypot(f, 1.0);
            // Giving g the sign of f makes the sum grow in magnitude rather than cancel.
            f = ((x - z) * (x + z) + h * ((y / (f + withSign(g, f))) - h)) / x;
            // QR sweep.
            double c = 1.0, s = 1.0;
            // Each step rotates two columns of V, which creates an entry outside the bidiagonal
            // form, then two columns of U, which moves it one place down until it leaves the block
            // at k.
            for (int j = l; j <= nm; ++j) {
                int i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = cmKitHypot(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotateColumns(V, n, j, i, c, s);
                z = cmKitHypot(f, h);
                w[j] = z;
                // With z = 0 any rotation will do, so c and s keep their values from the
                // right-hand rotation.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotateColumns(A, m, j, i, c, s);
            }
            // The first step of the sweep wrote its z into e[l], which lies outside the block and
            // must be zero again; this also keeps e[0] at 0.
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    return true;
}

} // namespace

// Overwrites A with the m x n factor U and fills w and the n x n matrix V (not its transpose),
// where the original A is U diag(w) V^T. Returns 3 for fewer rows than columns and 2 when the work
// array cannot be had; A is untouched in both cases.
int matSVD(double** A, int m, int n, double* w, double** V)
{
    if (m < n)
        return 3;
    if (n <= 0)
        return 0;
    auto* e = static_cast<double*>(cmKitCalloc(size_t(n), sizeof(double)));
    if (!e)
        return 2;
    double anorm = bidiagonalise(A, m, n, w, e);
    // Must come before accumulateLeft, which zeroes the part of A right of the diagonal that this
    // call reads.
    accumulateRight(A, n, e, V);
    accumulateLeft(A, m, n, w);
    diagonalise(A, m, n, w, e, V, anorm);
    std::free(e);
    return 0;
}

// Computes x = V diag(1/w) U^T b from the factors matSVD leaves. If n is not positive or the work
// array cannot be had, x is not written.
void matSVDSolve(double* const* U, const double* w, double* const* V, int m, int n,
                 const double* b, double* x)
{
    if (n <= 0)
        return;
    auto* tmp = static_cast<double*>(cmKitCalloc(size_t(n), sizeof(double)));
    if (!tmp)
        return;
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        // Directions with w[j] exactly zero contribute nothing, which yields the shortest
        // least-squares solution. Small nonzero values are still divided by, so a caller who wants
        // them dropped must zero them first.
        if (w[j] != 0.0) {
            for (int i = 0; i < m; ++i)
                s += U[i][j] * b[i];
            s /= w[j];
        }
        tmp[j] = s;
    }
    // b is no longer read from here on, so x may be the same array as b.
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += V[i][j] * tmp[j];
        x[i] = s;
    }
    std::free(tmp);
}

} // namespace ORV
