#include "ami/stage/fft/TRealInverseDft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ORV {

namespace {

typedef std::complex<double> TComplex;

// Plain products: std::complex's multiplication checks for NaN results on every call.
inline TComplex Mul(TComplex a, TComplex b)
{
    return TComplex(a.real() * b.real() - a.imag() * b.imag(),
                    a.real() * b.imag() + a.imag() * b.real());
}

// exp(-2 pi i r / P) for integers 0 <= r < P as the product of two table values (r split at
// its tenth bit): within an ulp or two of the exact value, at the cost of one product.
class TUnitRoots {
public:
    explicit TUnitRoots(std::size_t period) : mPeriod(period)
    {
        mLow.resize(std::size_t(1) << SHIFT);
        for (std::size_t s = 0; s < mLow.size(); ++s)
            mLow[s] = Root(s);
        mHigh.resize((period >> SHIFT) + 1);
        for (std::size_t q = 0; q < mHigh.size(); ++q)
            mHigh[q] = Root(q << SHIFT);
    }
    TComplex operator()(std::size_t r) const
    {
        return Mul(mHigh[r >> SHIFT], mLow[r & ((std::size_t(1) << SHIFT) - 1)]);
    }
    std::size_t Period() const { return mPeriod; }

private:
    static const int SHIFT = 10;
    TComplex Root(std::size_t r) const
    {
        return std::polar(1.0, -2.0 * M_PI * double(r) / double(mPeriod));
    }

    std::size_t mPeriod;
    std::vector<TComplex> mLow, mHigh;
};

// The chirp c_m = exp(-i pi m^2 / N) = exp(-2 pi i (m^2 mod 2N) / 2N) for m = first, first + 1,
// ..., the residue carried exactly in integers.
class TChirp {
public:
    TChirp(const TUnitRoots& roots, std::size_t first) : mRoots(roots), mM(first)
    {
        const unsigned long long p = roots.Period(), m = first % p;
        mResidue = std::size_t((m * m) % p);
    }
    TComplex Next()
    {
        const TComplex c = mRoots(mResidue);
        // (m + 1)^2 = m^2 + 2m + 1.
        const std::size_t p = mRoots.Period();
        mResidue = (mResidue + (2 * (mM % p) + 1) % p) % p;
        ++mM;
        return c;
    }

private:
    const TUnitRoots& mRoots;
    std::size_t mM;
    std::size_t mResidue;
};

std::size_t NextPowerOfTwo(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

}  // namespace

std::size_t TRealInverseDft::LargestPrimeFactor(std::size_t n)
{
    if (n < 2)
        return 1;
    std::size_t largest = 1;
    for (std::size_t p = 2; p * p <= n; ++p)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return n > 1 ? std::max(largest, n) : largest;
}

TRealInverseDft::TRealInverseDft(std::size_t n) : mSize(n)
{
    if (n == 0 || n > std::size_t(INT_MAX) / 2)
        throw std::invalid_argument("transform length out of range");
    if (LargestPrimeFactor(n) > MAX_DIRECT_FACTOR) {
        // Lags k - j of the chirp convolution span [-(N-1)/2, N/2 - 1]: each must lie within
        // L/2 of 0 for the symmetric kernel layout below.
        // The bins and the results live in the first half of the transform.
        const std::size_t halfLags = std::max((n - 1) / 2, n / 2 - 1);
        mChirpSize = NextPowerOfTwo(std::max(2 * halfLags, 2 * BinCount()));
    }
}

void TRealInverseDft::Release()
{
    mWork.Release();
    mOdd.Release();
    mKernel.Release();
    mReady = false;
}

TRealInverseDft::TComplex* TRealInverseDft::Bins()
{
    mReady = false;
    if (!mChirpSize) {
        if (!mWork.Reserve(BinCount()))
            return nullptr;
    } else if (!PrepareKernel()) {
        return nullptr;
    }
    mReady = true;
    return mWork.Data();
}

// The kernel K[i] = c_min(i, L - i) is symmetric, so its spectrum B is too. Its transform of
// length L is done as two of length L/2 (decimation in frequency): B[2m] from K[n] + K[n + L/2],
// B[2m + 1] from (K[n] - K[n + L/2]) w^n; both halves are symmetric as well
// (B[2m] = B[L - 2m], B[2m + 1] = B[L - 2m - 1]), so B[0 .. L/2] is all that is kept.
bool TRealInverseDft::PrepareKernel()
{
    const std::size_t L = mChirpSize, half = L / 2;
    if (!mWork.Reserve(half) || !mOdd.Reserve(half) || !mKernel.Reserve(half + 1))
        return false;
    TComplex* even = mWork.Data();
    TComplex* odd = mOdd.Data();
    const TUnitRoots chirpRoots(2 * mSize), roots(L);
    // For n < L/2: K[n] = c_n goes to even[n], K[n + L/2] = c_(L/2 - n) to odd[n].
    TChirp chirp(chirpRoots, 0);
    for (std::size_t m = 0; m <= half; ++m) {
        const TComplex c = chirp.Next();
        if (m < half)
            even[m] = c;
        if (m > 0)
            odd[half - m] = c;
    }
    for (std::size_t n = 0; n < half; ++n) {
        const TComplex a = even[n], b = odd[n];
        even[n] = a + b;
        odd[n] = Mul(a - b, roots(n));
    }
    if (!gFftwForward(int(half), even, even) || !gFftwForward(int(half), odd, odd))
        return false;
    TComplex* b = mKernel.Data();
    for (std::size_t m = 0; 2 * m <= half; ++m)
        b[2 * m] = even[m];
    for (std::size_t m = 0; 2 * m + 1 <= half; ++m)
        b[2 * m + 1] = odd[m];
    return true;
}

const double* TRealInverseDft::Run()
{
    if (!mReady)
        return nullptr;
    mReady = false;
    TComplex* bins = mWork.Data();
    const std::size_t h = mSize / 2;
    bins[0] = TComplex(bins[0].real(), 0.0);
    if (mSize % 2 == 0)
        bins[h] = TComplex(bins[h].real(), 0.0);
    if (mChirpSize)
        return RunChirp();
    double* out = reinterpret_cast<double*>(bins);
    if (!gFftwC2R(int(mSize), bins, out))
        return nullptr;
    return out;
}

// x[k] = X_0 + (N even) (-1)^k X_{N/2} + 2 Re sum_{j=1}^{J} X_j exp(2 pi i jk / N), and with
// jk = (j^2 + k^2 - (k - j)^2) / 2 the sum is conj(c_k) (a * c)_k for a_j = X_j conj(c_j): a
// convolution, done as a circular one of length L. a lies in the first half, so its even and odd
// spectral halves are the transforms of a and a w^n; the products go back the same way (each
// inverse as the conjugate of the forward transform of the conjugate), and
//   conv_k = (conj(e_k) + w^-k conj(o_k)) / L  for k < L/2.
const double* TRealInverseDft::RunChirp()
{
    const std::size_t n = mSize, L = mChirpSize, half = L / 2, h = n / 2;
    const std::size_t J = (n % 2) ? (n - 1) / 2 : n / 2 - 1;
    TComplex* e = mWork.Data();
    TComplex* o = mOdd.Data();
    const double x0 = e[0].real();
    const double nyquist = (n % 2 == 0) ? e[h].real() : 0.0;

    e[0] = TComplex(0.0, 0.0);
    o[0] = TComplex(0.0, 0.0);
    const TUnitRoots chirpRoots(2 * n), roots(L);
    TChirp chirp(chirpRoots, 1);
    for (std::size_t j = 1; j <= J; ++j) {
        e[j] = Mul(e[j], std::conj(chirp.Next()));
        o[j] = Mul(e[j], roots(j));
    }
    std::fill(e + J + 1, e + half, TComplex(0.0, 0.0));
    std::fill(o + J + 1, o + half, TComplex(0.0, 0.0));

    if (!gFftwForward(int(half), e, e) || !gFftwForward(int(half), o, o))
        return nullptr;
    // The even half takes B[2m], the odd half B[2m + 1], with B[k] = B[L - k] above L/2.
    const TComplex* b = mKernel.Data();
    for (std::size_t m = 0; m < half; ++m) {
        const std::size_t ke = 2 * m, ko = 2 * m + 1;
        e[m] = std::conj(Mul(e[m], b[ke <= half ? ke : L - ke]));
        o[m] = std::conj(Mul(o[m], b[ko <= half ? ko : L - ko]));
    }
    if (!gFftwForward(int(half), e, e) || !gFftwForward(int(half), o, o))
        return nullptr;

    // 2 Re(conj(c_k) conv_k) = (2 / L) Re(c_k e_k + c_k w^k o_k). The real result x[k] goes to
    // double k of the first buffer, which is read (as complex k) before it is written.
    double* out = reinterpret_cast<double*>(e);
    const double scale = 2.0 / double(L);
    TChirp post(chirpRoots, 0);
    for (std::size_t k = 0; k <= h; ++k) {
        const TComplex c = post.Next();
        const TComplex sum = Mul(c, e[k]) + Mul(Mul(c, roots(k)), o[k]);
        const double sign = (k % 2) ? -1.0 : 1.0;
        out[k] = x0 + sign * nyquist + scale * sum.real();
    }
    return out;
}

}  // namespace ORV
