// The Fortran interfaces of the LAPACK and BLAS routines the field solver calls, declared once
// for every caller (LP64 integers; the trailing size_t arguments are the hidden lengths of the
// character arguments). Complex arrays are passed as void*: std::complex<double> has the layout
// of Fortran's COMPLEX*16.
#pragma once

#include <cstddef>

extern "C" {
// Real symmetric factorisation and inverse.
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work,
             const int* lwork, int* info, std::size_t);
void dsytri_(const char* uplo, const int* n, double* a, const int* lda, const int* ipiv,
             double* work, int* info, std::size_t);
// Complex symmetric factorisation and inverse, full and packed storage; packed product.
void zsytrf_(const char* uplo, const int* n, void* a, const int* lda, int* ipiv, void* work,
             const int* lwork, int* info, std::size_t);
void zsytri_(const char* uplo, const int* n, void* a, const int* lda, const int* ipiv, void* work,
             int* info, std::size_t);
void zsptrf_(const char* uplo, const int* n, void* ap, int* ipiv, int* info, std::size_t);
void zsptri_(const char* uplo, const int* n, void* ap, const int* ipiv, void* work, int* info,
             std::size_t);
void zspmv_(const char* uplo, const int* n, const void* alpha, const void* ap, const void* x,
            const int* incx, const void* beta, void* y, const int* incy, std::size_t);
// General complex LU factorisation, its solves and inverse.
void zgetrf_(const int* m, const int* n, void* a, const int* lda, int* ipiv, int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const void* a, const int* lda,
             const int* ipiv, void* b, const int* ldb, int* info, std::size_t);
void zgetri_(const int* n, void* a, const int* lda, const int* ipiv, void* work,
             const int* lwork, int* info);
// Complex eigenvalues and vectors of a general matrix.
void zgeev_(const char* jobvl, const char* jobvr, const int* n, void* a, const int* lda, void* w,
            void* vl, const int* ldvl, void* vr, const int* ldvr, void* work, const int* lwork,
            double* rwork, int* info, std::size_t, std::size_t);
// Matrix products.
void zsymm_(const char* side, const char* uplo, const int* m, const int* n, const void* alpha,
            const void* a, const int* lda, const void* b, const int* ldb, const void* beta,
            void* c, const int* ldc, std::size_t, std::size_t);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const void* alpha, const void* a, const int* lda, const void* b, const int* ldb,
            const void* beta, void* c, const int* ldc, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, std::size_t,
            std::size_t);
}
