// In-place complex FFT of a power-of-two length (iterative radix 2, tables made once).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ORV {

class TFftRadix2 {
public:
    typedef std::complex<double> TComplex;

    // size must be a power of two (1 allowed).
    explicit TFftRadix2(std::size_t size);

    std::size_t Size() const { return mSize; }
    // X[k] = sum_n x[n] exp(-2 pi i k n / N).
    void Forward(TComplex* data) const { Run(data, false); }
    // x[n] = sum_k X[k] exp(+2 pi i k n / N), without the 1/N factor.
    void Inverse(TComplex* data) const { Run(data, true); }

    static bool IsPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }
    // Smallest power of two >= n (1 for n <= 1).
    static std::size_t NextPowerOfTwo(std::size_t n);

private:
    void Run(TComplex* data, bool inverse) const;

    std::size_t mSize;
    std::vector<std::size_t> mReverse;
    // Twiddles of each butterfly level, contiguous: the level of half-length h holds
    // exp(-2 pi i j / (2h)) for j < h at [h - 1, 2h - 1).
    std::vector<TComplex> mTwiddle;
};

}  // namespace ORV
