#include "ami/stage/fft/TFftRadix2.h"

#include <cmath>
#include <stdexcept>

namespace ORV {

std::size_t TFftRadix2::NextPowerOfTwo(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

TFftRadix2::TFftRadix2(std::size_t size) : mSize(size)
{
    if (!IsPowerOfTwo(size))
        throw std::invalid_argument("FFT length must be a power of two");
    int bits = 0;
    while ((std::size_t(1) << bits) < size)
        ++bits;
    mReverse.assign(size, 0);
    for (std::size_t i = 1; i < size; ++i)
        mReverse[i] = (mReverse[i >> 1] >> 1) | ((i & 1) << (bits - 1));
    // exp(-2 pi i k / N) for k < N / 2, then each level's share of it laid out contiguously.
    std::vector<TComplex> full(size / 2);
    const double step = -2.0 * M_PI / double(size);
    for (std::size_t k = 0; k < size / 2; ++k)
        full[k] = std::polar(1.0, step * double(k));
    mTwiddle.resize(size > 1 ? size - 1 : 0);
    for (std::size_t half = 1; half < size; half <<= 1) {
        const std::size_t stride = size / (2 * half);
        for (std::size_t j = 0; j < half; ++j)
            mTwiddle[half - 1 + j] = full[j * stride];
    }
}

namespace {

typedef std::complex<double> TComplex;

// Butterflies of the level of half-length `half` over data[0, n).
inline void Level(TComplex* data, std::size_t n, std::size_t half, const TComplex* w, double sign)
{
    for (std::size_t start = 0; start < n; start += 2 * half) {
        TComplex* a = data + start;
        TComplex* b = a + half;
        for (std::size_t j = 0; j < half; ++j) {
            const double wr = w[j].real(), wi = sign * w[j].imag();
            // Plain real arithmetic: avoids the NaN/Inf checks of complex multiplication.
            const double br = b[j].real(), bi = b[j].imag();
            const TComplex t(br * wr - bi * wi, br * wi + bi * wr);
            b[j] = a[j] - t;
            a[j] += t;
        }
    }
}

// Elements per cache block: the levels that stay inside a block run block by block, so a long
// transform passes over memory once for all of them instead of once per level.
const std::size_t BLOCK = std::size_t(1) << 13;

}  // namespace

void TFftRadix2::Run(TComplex* data, bool inverse) const
{
    const std::size_t n = mSize;
    for (std::size_t i = 0; i < n; ++i)
        if (i < mReverse[i])
            std::swap(data[i], data[mReverse[i]]);
    // The inverse uses conjugate twiddles; negating the imaginary part is exact.
    const double sign = inverse ? -1.0 : 1.0;
    const std::size_t block = n < BLOCK ? n : BLOCK;
    for (std::size_t start = 0; start < n; start += block)
        for (std::size_t half = 1; 2 * half <= block; half <<= 1)
            Level(data + start, block, half, mTwiddle.data() + (half - 1), sign);
    for (std::size_t half = block; half < n; half <<= 1)
        Level(data, n, half, mTwiddle.data() + (half - 1), sign);
}

}  // namespace ORV
