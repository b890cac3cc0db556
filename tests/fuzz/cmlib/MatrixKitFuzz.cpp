// Fuzz target of the real and complex matrix kits: arbitrary sizes and raw element bits
// (NaN, infinities, subnormals) through every decomposition.
#include "cmlib/math/cmComplexMatrix.h"
#include "cmlib/math/cmMatrix.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace ORV;

namespace {

using Bytes = orvfuzz::TByteReader;

// Needs m >= n, since the square kits work on the top n by n block of A. A itself stays as read
// until the SVD at the end.
void realKit(Bytes& in, int m, int n)
{
    double **A, **B, **Y, **Z, **V;
    matAlloc(m, n, &A);
    matAlloc(n, n, &B);
    matAlloc(n, n, &Y);
    matAlloc(n, n, &Z);
    matAlloc(n, n, &V);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            A[i][j] = in.next();
    std::vector<int> perm(static_cast<size_t>(n), 0);
    std::vector<double> b(static_cast<size_t>(m), 1.0), w(static_cast<size_t>(n)), wi(static_cast<size_t>(n)), x(static_cast<size_t>(n));
    matCopy(A, B, n, n);
    if (matLUDecompose(B, perm.data(), n) == 0)
        matLUSolve(B, b.data(), perm.data(), n);
    // B is filled afresh before each decomposition, because the one before may have overwritten
    // it.
    matCopy(A, B, n, n);
    matInverse(B, Y, n);
    matCopy(A, B, n, n);
    // These three calls form a chain: the reduced B and perm give Z, and the eigenvalue step then
    // takes both B and Z.
    matHessenbergReduce(B, perm.data(), n);
    matHessenbergVectors(B, Z, perm.data(), n);
    matHessenbergEigen(B, w.data(), wi.data(), Z, n);
    if (matSVD(A, m, n, w.data(), V) == 0)
        matSVDSolve(A, w.data(), V, m, n, b.data(), x.data());
    matFree(m, &A);
    matFree(n, &B);
    matFree(n, &Y);
    matFree(n, &Z);
    matFree(n, &V);
}

void complexKit(Bytes& in, int n)
{
    cmComplex **A, **B, **Y, **Z;
    cmatAlloc(n, n, &A);
    cmatAlloc(n, n, &B);
    cmatAlloc(n, n, &Y);
    cmatAlloc(n, n, &Z);
    // A braced list is evaluated left to right, so the input bytes map to the two members in a
    // fixed order.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A[i][j] = {in.next(), in.next()};
    std::vector<int> perm(static_cast<size_t>(n), 0);
    std::vector<cmComplex> w(static_cast<size_t>(n));
    cmatCopy(A, B, n, n);
    cmatInverse(B, Y, n);
    // Works on A directly, so the copy for the inverse has to be taken before this.
    cmatHessenbergReduce(A, perm.data(), n);
    cmatEigen(A, w.data(), Z, perm.data(), n);
    cmComplex r;
    cplxSqrt(&w[0], &r);
    cmatFree(n, &A);
    cmatFree(n, &B);
    cmatFree(n, &Y);
    cmatFree(n, &Z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int n = 1 + data[0] % 10;
    // Bits 4 and 5 add 0 to 3 rows, which keeps m >= n; bytes 13 and 0x20 give n = 4, m = 6 and,
    // with bit 0 clear, the real kit.
    int m = n + (data[1] >> 4) % 4;
    Bytes in{data + 2, size - 2};
    if (data[1] & 1)
        complexKit(in, n);
    else
        realKit(in, m, n);
    return 0;
}
