// Discrete Fourier transform of any length in O(N log N): power-of-two lengths directly, lengths
// whose prime factors are all small by a mixed-radix FFT, others by the chirp-z (Bluestein)
// identity over a power-of-two FFT.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "ami/stage/fft/TFftRadix2.h"

namespace ORV {

class TDftAnyLength {
public:
    typedef std::complex<double> TComplex;

    // size >= 1.
    explicit TDftAnyLength(std::size_t size);

    std::size_t Size() const { return mSize; }
    // In place; the inverse has no 1/N factor.
    void Forward(TComplex* data) { Run(data, false); }
    void Inverse(TComplex* data) { Run(data, true); }

    ~TDftAnyLength();
    TDftAnyLength(const TDftAnyLength&) = delete;
    TDftAnyLength& operator=(const TDftAnyLength&) = delete;

    // Largest prime factor of n (n >= 2), 1 for n < 2.
    static std::size_t LargestPrimeFactor(std::size_t n);

private:
    void Run(TComplex* data, bool inverse);
    bool RunMixedRadix(TComplex* data, bool inverse);

    std::size_t mSize;
    std::unique_ptr<TFftRadix2> mFft;
    // Chirp exp(-i pi k^2 / N) for k < N, and the FFT of its conjugate laid out for the circular
    // convolution (forward direction; the inverse uses conjugates).
    std::vector<TComplex> mChirp;
    std::vector<TComplex> mKernel;
    std::vector<TComplex> mWork;
    // Mixed-radix tables (GSL), used when every prime factor of the length is small.
    struct TMixedRadix;
    std::unique_ptr<TMixedRadix> mMixed;
};

}  // namespace ORV
