// Test helpers of the matrix kits: owning wrappers over the kits' row-pointer matrices, a seeded
// generator, LAPACK reference routines (column-major) and comparisons up to scale.
#pragma once

#include "cmlib/math/cmComplexMatrix.h"
#include "cmlib/math/cmMatrix.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Fortran passes arguments by pointer, hence the addresses of plain ints at the call sites. The
// trailing size_t is the hidden length of a character argument, passed by value; dgeev_ and
// dgesvd_ end in two of them because they take two character arguments.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, size_t);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, size_t, size_t);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, size_t, size_t);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            size_t);
void zgeev_(const char* jobvl, const char* jobvr, const int* n, std::complex<double>* a,
            const int* lda, std::complex<double>* w, std::complex<double>* vl, const int* ldvl,
            std::complex<double>* vr, const int* ldvr, std::complex<double>* work,
            const int* lwork, double* rwork, int* info, size_t, size_t);
}

namespace kittest {

using cplx = std::complex<double>;

// A heap matrix of the real kit, released on destruction.
struct RMat {
    int rows = 0, cols = 0;
    double** m = nullptr;
    // rows and cols are kept because matFree needs the row count and colMajor needs both.
    RMat(int r, int c) : rows(r), cols(c) { ORV::matAlloc(r, c, &m); }
    // The column count comes from the first row, so the list must hold at least one row and no
    // later row may be longer: the fill loop does not check j against cols.
    RMat(std::initializer_list<std::initializer_list<double>> v)
        : RMat(int(v.size()), int(v.begin()->size()))
    {
        int i = 0;
        for (auto& row : v) {
            int j = 0;
            for (double x : row)
                m[i][j++] = x;
            ++i;
        }
    }
    // A deep copy, so that both destructors release rows of their own. Declaring it also
    // suppresses the implicit move constructor, so push_back and vector growth copy matrices.
    RMat(const RMat& o) : RMat(o.rows, o.cols) { ORV::matCopy(o.m, m, rows, cols); }
    // A memberwise assignment would leak the old rows and leave two owners of the new ones.
    RMat& operator=(const RMat&) = delete;
    ~RMat() { ORV::matFree(rows, &m); }
    // Constness covers the pointer and not the elements: a const RMat still hands out writable
    // rows.
    double* operator[](int i) const { return m[i]; }
    // Column-major copy for LAPACK.
    std::vector<double> colMajor() const
    {
        // The cast makes the product a size_t one. Element (i, j) lands at j * rows + i, so in a
        // 2x3 matrix (1, 2) goes to 2 * 2 + 1 = 5, the last slot.
        std::vector<double> a(size_t(rows) * cols);
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i)
                a[size_t(j) * rows + i] = m[i][j];
        return a;
    }
};

// A heap matrix of the complex kit, released on destruction.
struct CMat {
    int rows = 0, cols = 0;
    ORV::cmComplex** m = nullptr;
    CMat(int r, int c) : rows(r), cols(c) { ORV::cmatAlloc(r, c, &m); }
    CMat(const CMat& o) : CMat(o.rows, o.cols) { ORV::cmatCopy(o.m, m, rows, cols); }
    CMat& operator=(const CMat&) = delete;
    ~CMat() { ORV::cmatFree(rows, &m); }
    ORV::cmComplex* operator[](int i) const { return m[i]; }
    cplx at(int i, int j) const { return {m[i][j].re, m[i][j].im}; }
    void set(int i, int j, cplx z) { m[i][j] = {z.real(), z.imag()}; }
    std::vector<cplx> colMajor() const
    {
        std::vector<cplx> a(size_t(rows) * cols);
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i)
                a[size_t(j) * rows + i] = at(i, j);
        return a;
    }
};

// Uniform values in [-1, 1) from a fixed-seed generator (the same on every platform).
class Uniform {
public:
    explicit Uniform(uint64_t seed) : gen_(seed) {}
    // The shift keeps 53 bits, 0 to 2^53 - 1, which a double holds exactly. Times 2^-52 that is
    // [0, 2), and minus 1 it is [-1, 1), with 1 - 2^-52 as the largest value. The standard fixes
    // the output of mt19937_64 but not that of its distributions, so the scaling is done by hand.
    double operator()() { return double(gen_() >> 11) * 0x1.0p-52 - 1.0; }

private:
    std::mt19937_64 gen_;
};

inline RMat randomReal(Uniform& u, int rows, int cols)
{
    RMat a(rows, cols);
    // The draws are taken row by row; another loop order would change the matrices that a seed
    // stands for.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            a[i][j] = u();
    return a;
}

inline CMat randomComplex(Uniform& u, int n)
{
    CMat a(n, n);
    // A braced list is evaluated left to right, so the real part takes the first draw and the
    // imaginary part the second.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[i][j] = {u(), u()};
    return a;
}

inline double maxAbs(const std::vector<cplx>& v)
{
    double m = 0.0;
    for (auto& z : v)
        m = std::max(m, std::abs(z));
    return m;
}

// Distance of v from the line through r (complex scale allowed), relative to |v|.
inline double distanceUpToScale(const std::vector<cplx>& v, const std::vector<cplx>& r)
{
    // alpha is the least-squares factor <r, v> / <r, r>. For v = (2i, 2) and r = (i, 1), num is 2
    // + 2 = 4 and den is 2, so alpha is 2 and the distance 0. Neither vector may be zero, and r
    // needs at least as many elements as v.
    cplx num = 0.0, den = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        num += std::conj(r[i]) * v[i];
        den += std::conj(r[i]) * r[i];
    }
    cplx alpha = num / den;
    double d = 0.0, nv = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        d = std::max(d, std::abs(v[i] - alpha * r[i]));
        nv = std::max(nv, std::abs(v[i]));
    }
    return d / nv;
}

// Pairs every value of got with a distinct nearest value of want; the largest distance.
inline double setDistance(const std::vector<cplx>& got, const std::vector<cplx>& want,
                          std::vector<int>* match = nullptr)
{
    // Marking partners as used makes multiplicity count: got {1, 1} against want {1, 2} pairs the
    // second 1 with 2 and returns 1, not 0. The pairing is greedy in the order of got.
    std::vector<bool> used(want.size(), false);
    double worst = 0.0;
    if (match)
        match->assign(got.size(), -1);
    for (size_t i = 0; i < got.size(); ++i) {
        int best = -1;
        for (size_t j = 0; j < want.size(); ++j)
            if (!used[j] && (best < 0 || std::abs(got[i] - want[j]) < std::abs(got[i] - want[best])))
                best = int(j);
        // got has more values than want. Infinity fails a finite bound, and the entries of match
        // from here on stay -1.
        if (best < 0)
            return INFINITY;
        used[best] = true;
        if (match)
            (*match)[i] = best;
        worst = std::max(worst, std::abs(got[i] - want[best]));
    }
    return worst;
}

} // namespace kittest
