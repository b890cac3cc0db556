/*
 * Complex arithmetic for the field solver: scalar functions, an in-place inverse and operations on
 * dense matrices. The scalar functions write through their first argument and return that pointer,
 * so calls can be chained. The hyperbolic functions are built from cxExp and so follow the
 * process-wide exponent clamp. Matrix elements lie row after row in one block, and the matrix
 * operations that touch them first pass through elementCount, which turns an unusable matrix into
 * a count of 0.
 */
#include "fsvr/core/FSvrComplex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/TFSvrMemMgr.h"

namespace ORV {

namespace {

// Shared by the whole process and off at start; switching it changes the results of later cxExp
// calls everywhere.
int gExpClamp = 0;

// e^300 is about 1.9e130, so with the clamp on even the square of an exponential stays finite.
double clampExponent(double x)
{
    return gExpClamp ? std::min(300.0, std::max(-300.0, x)) : x;
}

bool usable(const cxNumber& z)
{
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// Plain product (no special-value recovery: the inverse stops at non-finite pivots anyway).
inline cxNumber mul(const cxNumber& a, const cxNumber& b)
{
    return cxNumber(a.real() * b.real() - a.imag() * b.imag(),
                    a.real() * b.imag() + a.imag() * b.real());
}

}  // namespace

// Gauss-Jordan elimination by columns, in place and without exchanging rows, so each pivot must be
// usable when its turn comes. {{2, 1}, {1, 1}} becomes {{1, -1}, {-1, 2}}. A null matrix or n
// below 1 counts as done and returns 0; after -1 the matrix may be left partly transformed.
int32_t fsvrComplexInverse(cxNumber** a, int32_t n)
{
    if (!a || n < 1) return 0;
    for (int32_t j = 0; j < n; ++j) {
        const cxNumber p = a[j][j];
        const double mag2 = p.real() * p.real() + p.imag() * p.imag();
        // Written as !(mag2 > 0.0) so that NaN is refused too. The test is on the square: a pivot
        // of 1e-170 underflows to 0 and one of 1e160 overflows, and both end the inverse.
        if (!(mag2 > 0.0) || !std::isfinite(mag2) || !usable(p)) return -1;
        const cxNumber q(p.real() / mag2, -p.imag() / mag2);
        for (int32_t i = 0; i < n; ++i) a[i][j] = mul(a[i][j], q);
        a[j][j] = q;
        for (int32_t k = 0; k < n; ++k) {
            if (k == j) continue;
            // Saved before the loop, because row j of this column is overwritten on the way while
            // later rows still need the old value.
            const cxNumber m = -a[j][k];
            for (int32_t i = 0; i < n; ++i) {
                if (i == j)
                    a[j][k] = mul(m, a[j][j]);
                else
                    a[i][k] += mul(m, a[i][j]);
            }
        }
    }
    return 0;
}

// Inverts rows in place, adds up all elements of the inverse and returns the reciprocal of the
// sum: a diagonal of 3 and 6 gives 1/3 + 1/6 = 0.5, hence 2. The caller's matrix is consumed, and
// result is written only on success.
cxNumber* fsvrParallelCombine(cxNumber* result, cxNumber** rows, int32_t n)
{
    if (!result || !rows || n < 1 || fsvrComplexInverse(rows, n) != 0) return nullptr;
    cxNumber sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) sum += rows[i][j];
    // cxRecip would turn a zero sum into NaN.
    if (sum == cxNumber(0.0)) return nullptr;
    return cxRecip(result, sum);
}

// Here and in the functions below operands come by value, so r may point to a variable that is
// also an operand.
cxNumber* cxMake(cxNumber* r, double re, double im)
{
    *r = cxNumber(re, im);
    return r;
}

cxNumber* cxPolar(cxNumber* r, double radius, double angle)
{
    *r = cxNumber(radius * std::cos(angle), radius * std::sin(angle));
    return r;
}

cxNumber* cxConj(cxNumber* r, cxNumber z)
{
    *r = cxNumber(z.real(), -z.imag());
    return r;
}

cxNumber* cxAdd(cxNumber* r, cxNumber a, cxNumber b)
{
    *r = cxNumber(a.real() + b.real(), a.imag() + b.imag());
    return r;
}

cxNumber* cxSub(cxNumber* r, cxNumber a, cxNumber b)
{
    *r = cxNumber(a.real() - b.real(), a.imag() - b.imag());
    return r;
}

cxNumber* cxMul(cxNumber* r, cxNumber a, cxNumber b)
{
    *r = cxNumber(a.real() * b.real() - a.imag() * b.imag(),
                  a.real() * b.imag() + a.imag() * b.real());
    return r;
}

// Multiplies by the conjugate of b and divides by its squared magnitude: 1 / 2j has d = 4 and
// gives -0.5j. A zero b gives NaN in both parts, with no error signalled.
cxNumber* cxDiv(cxNumber* r, cxNumber a, cxNumber b)
{
    const double d = b.real() * b.real() + b.imag() * b.imag();
    *r = cxNumber((a.real() * b.real() + a.imag() * b.imag()) / d,
                  (b.real() * a.imag() - a.real() * b.imag()) / d);
    return r;
}

cxNumber* cxRecip(cxNumber* r, cxNumber z)
{
    const double d = z.real() * z.real() + z.imag() * z.imag();
    *r = cxNumber(z.real() / d, -z.imag() / d);
    return r;
}

cxNumber* cxScale(cxNumber* r, cxNumber z, double x)
{
    *r = cxNumber(x * z.real(), x * z.imag());
    return r;
}

// Halves the angle in polar form. The angle from atan2 lies within -pi to pi, so its half stays in
// the right half-plane: -4 gives 2j, up to rounding, and -4 with a negative zero imaginary part
// gives -2j.
cxNumber* cxSqrt(cxNumber* r, cxNumber z)
{
    const double radius = std::sqrt(std::hypot(z.real(), z.imag()));
    const double angle = std::atan2(z.imag(), z.real()) / 2.0;
    cxNumber s(radius * std::cos(angle), radius * std::sin(angle));
    if (s.real() < 0.0) s = -s;
    *r = s;
    return r;
}

// The clamp acts on the real part alone; the imaginary part is an angle. Unclamped, a real part
// above about 709 overflows to infinity.
cxNumber* cxExp(cxNumber* r, cxNumber z)
{
    const double e = std::exp(clampExponent(z.real()));
    *r = cxNumber(e * std::cos(z.imag()), e * std::sin(z.imag()));
    return r;
}

namespace {

// e^z and e^-z
void expPair(cxNumber z, cxNumber* plus, cxNumber* minus)
{
    cxExp(plus, z);
    cxExp(minus, -z);
}

}  // namespace

cxNumber* cxCosh(cxNumber* r, cxNumber z)
{
    cxNumber p, m;
    expPair(z, &p, &m);
    return cxScale(r, p + m, 0.5);
}

cxNumber* cxSinh(cxNumber* r, cxNumber z)
{
    cxNumber p, m;
    expPair(z, &p, &m);
    return cxScale(r, p - m, 0.5);
}

// The halves of cosh and sinh cancel in the quotient. cxDiv squares p - m, so at a real part of
// 400 the unclamped square overflows and the result is NaN; clamped to 300 it comes out as 1. At z
// = 0 the divisor is 0 and the result NaN.
cxNumber* cxCoth(cxNumber* r, cxNumber z)
{
    cxNumber p, m;
    expPair(z, &p, &m);
    return cxDiv(r, p + m, p - m);
}

cxNumber* cxCsch(cxNumber* r, cxNumber z)
{
    cxNumber s;
    cxSinh(&s, z);
    return cxRecip(r, s);
}

// Returns the setting now in force as 0 or 1, not the previous one.
int cxSetExpClamp(int on)
{
    gExpClamp = on ? 1 : 0;
    return gExpClamp;
}

cxMatrix* cxMatNew(int32_t rows, int32_t cols) { return fsvrNewDense<cxMatrix, cxNumber>(rows, cols); }

void cxMatFree(cxMatrix* m) { fsvrFreeDense(m); }

namespace {

// Gives 0 for a null matrix, null storage or a dimension below 1. Both factors are widened first,
// since 50000 by 50000 no longer fits in 32 bits.
std::size_t elementCount(const cxMatrix* m)
{
    if (!m || !m->elem || m->rows < 1 || m->cols < 1) return 0;
    return static_cast<std::size_t>(m->rows) * static_cast<std::size_t>(m->cols);
}

// The count is tested first, so a null m is never dereferenced.
bool inRange(const cxMatrix* m, int32_t row, int32_t col)
{
    return elementCount(m) > 0 && row >= 0 && row < m->rows && col >= 0 && col < m->cols;
}

}  // namespace

bool cxMatSet(cxMatrix* m, int32_t row, int32_t col, cxNumber z)
{
    if (!inRange(m, row, col)) return false;
    m->elem[static_cast<std::size_t>(row) * m->cols + col] = z;
    return true;
}

// A position outside the matrix reads as NaN in both parts, which a caller cannot tell from a
// stored NaN.
cxNumber cxMatGet(const cxMatrix* m, int32_t row, int32_t col)
{
    if (!inRange(m, row, col)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return cxNumber(nan, nan);
    }
    return m->elem[static_cast<std::size_t>(row) * m->cols + col];
}

cxNumber* cxMatData(cxMatrix* m) { return m ? m->elem : nullptr; }

void cxMatZero(cxMatrix* m)
{
    // With a count of 0 nothing is written, so the null pointer is harmless here.
    std::fill_n(m ? m->elem : nullptr, elementCount(m), cxNumber(0.0));
}

void cxMatScale(cxMatrix* m, double x)
{
    const std::size_t n = elementCount(m);
    for (std::size_t i = 0; i < n; ++i) m->elem[i] *= x;
}

// The target's size decides how much is copied. Shapes are not compared: a larger source gives its
// first n elements in storage order, and a smaller one is refused with the target unchanged.
cxMatrix* cxMatCopy(cxMatrix* target, const cxMatrix* source)
{
    const std::size_t n = elementCount(target);
    if (n == 0 || elementCount(source) < n) return nullptr;
    std::copy_n(source->elem, n, target->elem);
    return target;
}

// Replaces each diagonal element by f of it; a 2 by 3 matrix has two.
void cxMatMapDiagonal(cxMatrix* m, cxFunction f)
{
    if (!f || elementCount(m) == 0) return;
    const int32_t n = std::min(m->rows, m->cols);
    for (int32_t i = 0; i < n; ++i) {
        cxNumber& e = m->elem[static_cast<std::size_t>(i) * m->cols + i];
        cxNumber r;
        f(&r, e);
        e = r;
    }
}

// Averages each element with its mirror, without conjugation: 3 and 5 both become 4. In a
// rectangular matrix the part beyond the leading square stays as it is.
void cxMatSymmetrize(cxMatrix* m)
{
    if (elementCount(m) == 0) return;
    const int32_t n = std::min(m->rows, m->cols);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < i; ++j) {
            cxNumber& a = m->elem[static_cast<std::size_t>(i) * m->cols + j];
            cxNumber& b = m->elem[static_cast<std::size_t>(j) * m->cols + i];
            a = b = (a + b) * 0.5;
        }
    }
}

// Writes the bare elements with no dimensions, so a reader must know the shape. A return below
// rows times cols means the stream failed or the matrix was unusable.
std::size_t cxMatWrite(std::FILE* stream, const cxMatrix* m)
{
    const std::size_t n = elementCount(m);
    if (!stream || n == 0) return 0;
    return std::fwrite(m->elem, sizeof(cxNumber), n, stream);
}

// An unusable matrix still gets its title and the closing blank line.
void cxMatPrint(std::FILE* stream, const cxMatrix* m, const char* name)
{
    if (!stream) return;
    const TClassicLocale numbers;
    std::fprintf(stream, "%s matrix =\n", name ? name : "");
    if (elementCount(m) > 0) {
        for (int32_t i = 0; i < m->rows; ++i) {
            std::fputs("  ", stream);
            for (int32_t j = 0; j < m->cols; ++j) {
                const cxNumber& e = m->elem[static_cast<std::size_t>(i) * m->cols + j];
                // The forced sign and zero padding to 16 characters keep columns aligned: 1.5
                // prints as +01.50000000e+00, leaving room for a three-digit exponent.
                std::fprintf(stream, "%0+16.8e%0+16.8ej  ", e.real(), e.imag());
            }
            std::fputs("\n", stream);
        }
    }
    std::fputs("\n", stream);
}

}  // namespace ORV
