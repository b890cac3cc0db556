// Eigen-solver for general real matrices: elementary Hessenberg reduction, accumulation of its
// transformations and shifted double-step QR with eigenvectors by back-substitution.
#include "cmlib/math/cmMatrix.h"

#include "cmlib/math/cmKitHessenberg.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

constexpr double kEps = 1e-16;  // relative size of a negligible element
constexpr int kMaxIterations = 30;

inline double signOf(double p) { return p >= 0.0 ? 1.0 : -1.0; }

// One Francis double step on rows l..nn of H, starting from row m (the two-small-subdiagonals
// search), with the shift quantities x, y, w.
void francisStep(double** H, double** Z, int n, int l, int nn, double x, double y, double w)
{
    int m = nn - 2;
    double p = 0.0, q = 0.0, r = 0.0;
    for (;; --m) {
        double zz = H[m][m];
        double rr = x - zz;
        double ss = y - zz;
        p = (rr * ss - w) / H[m + 1][m] + H[m][m + 1];
        q = H[m + 1][m + 1] - zz - rr - ss;
        r = H[m + 2][m + 1];
        double s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l)
            break;
        double lhs = std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r));
        double rhs = kEps * std::fabs(p) *
                     (std::fabs(H[m - 1][m - 1]) + std::fabs(zz) + std::fabs(H[m + 1][m + 1]));
        if (lhs <= rhs)
            break;
    }
    for (int i = m + 2; i <= nn; ++i) {
        H[i][i - 2] = 0.0;
        if (i != m + 2)
            H[i][i - 3] = 0.0;
    }
    for (int k = m; k <= nn - 1; ++k) {
        bool notLast = k != nn - 1;
        if (k != m) {
            p = H[k][k - 1];
            q = H[k + 1][k - 1];
            r = notLast ? H[k + 2][k - 1] : 0.0;
            x = std::fabs(p) + std::fabs(q) + std::fabs(r);
            if (x == 0.0)
                continue;
            p /= x;
            q /= x;
            r /= x;
        }
        double s = signOf(p) * std::sqrt(p * p + q * q + r * r);
        if (k != m)
            H[k][k - 1] = -s * x;
        else if (l != m)
            H[k][k - 1] = -H[k][k - 1];
        p += s;
        x = p / s;
        y = q / s;
        double zz = r / s;
        q /= p;
        r /= p;
        for (int j = k; j < n; ++j) {
            double t = H[k][j] + q * H[k + 1][j];
            if (notLast) {
                t += r * H[k + 2][j];
                H[k + 2][j] -= t * zz;
            }
            H[k + 1][j] -= t * y;
            H[k][j] -= t * x;
        }
        int last = std::min(nn, k + 3);
        for (int i = 0; i <= last; ++i) {
            double t = x * H[i][k] + y * H[i][k + 1];
            if (notLast) {
                t += zz * H[i][k + 2];
                H[i][k + 2] -= t * r;
            }
            H[i][k + 1] -= t * q;
            H[i][k] -= t;
        }
        for (int i = 0; i < n; ++i) {
            double t = x * Z[i][k] + y * Z[i][k + 1];
            if (notLast) {
                t += zz * Z[i][k + 2];
                Z[i][k + 2] -= t * r;
            }
            Z[i][k + 1] -= t * q;
            Z[i][k] -= t;
        }
    }
}

// Rotation by (p, q) of rows and columns na, nn of H and columns na, nn of Z (real pair).
void rotatePair(double** H, double** Z, int n, int na, int nn, double p, double q)
{
    for (int j = na; j < n; ++j) {
        double t = H[na][j];
        H[na][j] = q * t + p * H[nn][j];
        H[nn][j] = q * H[nn][j] - p * t;
    }
    for (int i = 0; i <= nn; ++i) {
        double t = H[i][na];
        H[i][na] = q * t + p * H[i][nn];
        H[i][nn] = q * H[i][nn] - p * t;
    }
    for (int i = 0; i < n; ++i) {
        double t = Z[i][na];
        Z[i][na] = q * t + p * Z[i][nn];
        Z[i][nn] = q * Z[i][nn] - p * t;
    }
}

// Eigenvector of the real eigenvalue at nn of the quasi-triangular H, into column nn.
void realVector(double** H, const double* wr, const double* wi, int nn, double norm)
{
    double p = wr[nn];
    H[nn][nn] = 1.0;
    int m = nn;
    double zz = 0.0, s = 0.0; // the second row of a 2 x 2 block, kept for the first row
    for (int i = nn - 1; i >= 0; --i) {
        double w = H[i][i] - p;
        double r = 0.0;
        for (int j = m; j <= nn; ++j)
            r += H[i][j] * H[j][nn];
        if (wi[i] < 0.0) {
            zz = w;
            s = r;
            continue;
        }
        m = i;
        if (wi[i] == 0.0) {
            double t = w != 0.0 ? w : kEps * norm;
            H[i][nn] = -r / t;
            continue;
        }
        double x = H[i][i + 1];
        double y = H[i + 1][i];
        double q = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
        double t = (x * s - zz * r) / q;
        H[i][nn] = t;
        if (std::fabs(x) > std::fabs(zz))
            H[i + 1][nn] = (-r - w * t) / x;
        else
            H[i + 1][nn] = (-s - y * t) / zz;
    }
}

// Vector of the complex pair (na, nn) of the quasi-triangular H, real part into column na and
// imaginary part into column nn: the vector of the eigenvalue at na (positive imaginary part).
void complexVector(double** H, const double* wr, const double* wi, int nn, double norm)
{
    int na = nn - 1;
    double p = wr[nn];
    double q = wi[nn];
    // The last component is real (1), so the vector matrix stays quasi-triangular but for
    // H[nn][na]; the product of the vectors below takes that element in.
    if (std::fabs(H[nn][na]) > std::fabs(H[na][nn])) {
        double d = H[nn][na];
        double re = -(H[nn][nn] - p) / d;
        double im = -q / d;
        H[na][na] = re;
        H[na][nn] = im;
    } else {
        cplxDivideParts(-H[na][nn], 0.0, H[na][na] - p, q, &H[na][na], &H[na][nn]);
    }
    H[nn][na] = 1.0;
    H[nn][nn] = 0.0;
    int m = na;
    double zz = 0.0, r = 0.0, s = 0.0;
    for (int i = na - 1; i >= 0; --i) {
        double w = H[i][i] - p;
        double ra = 0.0, sa = 0.0;
        for (int j = m; j <= nn; ++j) {
            ra += H[i][j] * H[j][na];
            sa += H[i][j] * H[j][nn];
        }
        if (wi[i] < 0.0) {
            zz = w;
            r = ra;
            s = sa;
            continue;
        }
        m = i;
        if (wi[i] == 0.0) {
            cplxDivideParts(-ra, -sa, w, q, &H[i][na], &H[i][nn]);
            continue;
        }
        double x = H[i][i + 1];
        double y = H[i + 1][i];
        double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
        double vi = (wr[i] - p) * 2.0 * q;
        if (vr == 0.0 && vi == 0.0)
            vr = kEps * norm *
                 (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
        cplxDivideParts(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, &H[i][na],
                        &H[i][nn]);
        if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            H[i + 1][na] = (-ra - w * H[i][na] + q * H[i][nn]) / x;
            H[i + 1][nn] = (-sa - w * H[i][nn] - q * H[i][na]) / x;
        } else {
            cplxDivideParts(-r - y * H[i][na], -s - y * H[i][nn], zz, q, &H[i + 1][na],
                            &H[i + 1][nn]);
        }
    }
}

} // namespace

void matHessenbergReduce(double** A, int* perm, int n) { kit::hessenbergReduce(A, perm, n); }

void matHessenbergVectors(double* const* A, double** Z, const int* perm, int n)
{
    kit::hessenbergVectors(A, Z, perm, n);
}

int matHessenbergEigen(double** H, double* wr, double* wi, double** Z, int n)
{
    double t = 0.0; // total of the exceptional shifts
    int nn = n - 1;
    while (nn >= 0) {
        int its = 0;
        for (;;) {
            int l = nn;
            for (; l >= 1; --l) {
                double s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
                if (std::fabs(H[l][l - 1]) <= kEps * s)
                    break;
            }
            double x = H[nn][nn];
            if (l == nn) {
                H[nn][nn] = x + t;
                wr[nn] = H[nn][nn];
                wi[nn] = 0.0;
                nn -= 1;
                break;
            }
            int na = nn - 1;
            double y = H[na][na];
            double w = H[nn][na] * H[na][nn];
            if (l == na) {
                double p = (y - x) / 2.0;
                double q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                H[nn][nn] = x + t;
                x = H[nn][nn];
                H[na][na] = y + t;
                if (q > 0.0) {
                    z = p + signOf(p) * z;
                    wr[na] = x + z;
                    wr[nn] = x - w / z;
                    wi[na] = 0.0;
                    wi[nn] = 0.0;
                    double xs = H[nn][na];
                    double r = std::sqrt(xs * xs + z * z);
                    rotatePair(H, Z, n, na, nn, xs / r, z / r);
                } else {
                    wr[na] = x + p;
                    wr[nn] = x + p;
                    wi[na] = z;
                    wi[nn] = -z;
                }
                nn -= 2;
                break;
            }
            if (its == kMaxIterations)
                return 0;
            if (its == 10 || its == 20) {
                t += x;
                for (int i = 0; i <= nn; ++i)
                    H[i][i] -= x;
                double s = std::fabs(H[nn][na]) + std::fabs(H[na][nn - 2]);
                x = y = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            francisStep(H, Z, n, l, nn, x, y, w);
        }
    }

    double norm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = std::max(i - 1, 0); j < n; ++j)
            norm += std::fabs(H[i][j]);
    if (norm == 0.0)
        return 0; // the zero matrix: Z keeps the accumulated transformations

    for (nn = n - 1; nn >= 0; --nn) {
        if (wi[nn] == 0.0)
            realVector(H, wr, wi, nn, norm);
        else if (wi[nn] < 0.0)
            complexVector(H, wr, wi, nn, norm);
    }

    // Z = Z * (vector matrix), from the last column; a complex pair takes both of its columns
    // over rows up to nn at once.
    for (int j = n - 1; j >= 0; --j) {
        bool pair = j >= 1 && wi[j] < 0.0;
        for (int i = 0; i < n; ++i) {
            double* z = Z[i];
            if (pair) {
                double re = 0.0, im = 0.0;
                for (int k = 0; k <= j; ++k) {
                    re += z[k] * H[k][j - 1];
                    im += z[k] * H[k][j];
                }
                z[j - 1] = re;
                z[j] = im;
            } else {
                double s = 0.0;
                for (int k = 0; k <= j; ++k)
                    s += z[k] * H[k][j];
                z[j] = s;
            }
        }
        if (pair)
            --j;
    }
    return 0;
}

} // namespace ORV
