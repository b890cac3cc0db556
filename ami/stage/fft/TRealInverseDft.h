// Inverse discrete Fourier transform of any length N from the non-negative half of a Hermitian
// spectrum, giving the first half of the real result:
//   x[k] = sum_{j=0}^{N-1} X_j exp(+2 pi i jk / N),  X_{N-j} = conj(X_j),  k = 0 .. N/2.
// Lengths FFTW transforms quickly go to its real transform directly; a length with a large prime
// factor (whose FFTW plan alone costs more than a whole transform) goes through the chirp-z
// identity over one power-of-two FFTW plan of half the convolution's length. Memory: about 8 N
// bytes directly, 24 L bytes through the chirp (L the power of two >= N + 2). Buffers last until
// the object is destroyed or released.
#pragma once

#include <complex>
#include <cstddef>

#include "foundation/fft/FftwPlans.h"

namespace ORV {

class TRealInverseDft {
public:
    typedef std::complex<double> TComplex;

    // n >= 1.
    explicit TRealInverseDft(std::size_t n);

    std::size_t Size() const { return mSize; }
    // N/2 + 1: the bins X_0 .. X_{N/2} to give.
    std::size_t BinCount() const { return mSize / 2 + 1; }
    bool UsesChirp() const { return mChirpSize != 0; }
    // The FFT length of the chirp path (0 when direct).
    std::size_t ChirpSize() const { return mChirpSize; }

    // Room for the BinCount() bins, to be filled before Run; null without memory. The
    // imaginary parts of X_0 and (N even) X_{N/2} are taken as 0.
    TComplex* Bins();
    // Transforms the bins (overwriting them) and returns x[0 .. N/2]; null when Bins was not
    // called or FFTW could not plan. The result lives in the same memory until the next Bins.
    const double* Run();
    // Frees the buffers.
    void Release();

    // Largest prime factor of n (n >= 2), 1 for n < 2.
    static std::size_t LargestPrimeFactor(std::size_t n);
    // Largest prime factor up to which FFTW's own plan is used.
    static const std::size_t MAX_DIRECT_FACTOR = 127;

private:
    bool PrepareKernel();
    const double* RunChirp();

    std::size_t mSize;
    std::size_t mChirpSize = 0;
    bool mReady = false;
    // The bins, then the even half of the chirp transform (L/2 values through the chirp).
    TFftBuffer<TComplex> mWork;
    // The odd half of the chirp transform (L/2 values).
    TFftBuffer<TComplex> mOdd;
    // The kernel's spectrum B[0 .. L/2] (it is symmetric: B[k] = B[L - k]).
    TFftBuffer<TComplex> mKernel;
};

}  // namespace ORV
