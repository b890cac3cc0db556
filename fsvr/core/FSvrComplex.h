// Complex numbers and matrices of the field solver: the in-place complex inverse and the complex
// kit (cx...). Kit routines write their result through the result pointer and return it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// rows x cols complex elements, row-major: element (r, c) at r * cols + c. Also the complex
// matrix of the dense linear-algebra wrappers (FSvrLapack.h).
struct cxMatrix {
    int32_t rows;
    int32_t cols;
    cxNumber* elem;
};

// Replaces the n x n matrix given by its row pointers with its inverse, in place, by Gauss-Jordan
// elimination without pivoting. 0; -1 when a pivot is zero or not finite (the matrix is then
// partly transformed and must not be used). n < 1 returns 0 at once.
int32_t fsvrComplexInverse(cxNumber** rows, int32_t n);
// 1 / (sum of all entries of the inverse): the combined impedance of conductors joined in
// parallel. The matrix is inverted in place. Null when the inverse fails or the sum is 0.
cxNumber* fsvrParallelCombine(cxNumber* result, cxNumber** rows, int32_t n);

cxNumber* cxMake(cxNumber* r, double re, double im);
cxNumber* cxPolar(cxNumber* r, double radius, double angle);
cxNumber* cxConj(cxNumber* r, cxNumber z);
cxNumber* cxAdd(cxNumber* r, cxNumber a, cxNumber b);
cxNumber* cxSub(cxNumber* r, cxNumber a, cxNumber b);
cxNumber* cxMul(cxNumber* r, cxNumber a, cxNumber b);
// ((re a re b + im a im b) + i (re b im a - re a im b)) / |b|^2
cxNumber* cxDiv(cxNumber* r, cxNumber a, cxNumber b);
cxNumber* cxRecip(cxNumber* r, cxNumber z);
cxNumber* cxScale(cxNumber* r, cxNumber z, double x);
// Principal root: |z|^(1/2) at half the angle.
cxNumber* cxSqrt(cxNumber* r, cxNumber z);
cxNumber* cxExp(cxNumber* r, cxNumber z);
cxNumber* cxCosh(cxNumber* r, cxNumber z);
cxNumber* cxSinh(cxNumber* r, cxNumber z);
cxNumber* cxCoth(cxNumber* r, cxNumber z);
cxNumber* cxCsch(cxNumber* r, cxNumber z);
// While on (1), the real exponent of cxExp, cxCosh, cxSinh, cxCoth and cxCsch is limited to
// -300..300. Starts off (0). Returns the flag stored.
int cxSetExpClamp(int on);

using cxFunction = cxNumber* (*)(cxNumber*, cxNumber);

// A zero-filled rows x cols matrix; null when rows or cols < 1 or memory runs out (the
// allocation-failure message is printed).
cxMatrix* cxMatNew(int32_t rows, int32_t cols);
void cxMatFree(cxMatrix* m);
// Store / read element (row, col); out of range: the store is refused (false), the read gives
// NaN.
bool cxMatSet(cxMatrix* m, int32_t row, int32_t col, cxNumber z);
cxNumber cxMatGet(const cxMatrix* m, int32_t row, int32_t col);
cxNumber* cxMatData(cxMatrix* m);
void cxMatZero(cxMatrix* m);
void cxMatScale(cxMatrix* m, double x);
// Copies target's rows x cols elements from source; refused (null) when source holds fewer.
cxMatrix* cxMatCopy(cxMatrix* target, const cxMatrix* source);
// Element (i, i) := f(element (i, i)) for every row i that has a diagonal element.
void cxMatMapDiagonal(cxMatrix* m, cxFunction f);
// (i, j) and (j, i) both become their mean (square part of the matrix).
void cxMatSymmetrize(cxMatrix* m);
// The elements as raw doubles (real part first); the number of elements written.
std::size_t cxMatWrite(std::FILE* stream, const cxMatrix* m);
// "name matrix =", then per row "  " and each element as "%0+16.8e%0+16.8ej  ", then a blank line.
void cxMatPrint(std::FILE* stream, const cxMatrix* m, const char* name);

}  // namespace ORV
