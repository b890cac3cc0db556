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
    mReverse.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (std::size_t(1) << b))
                r |= std::size_t(1) << (bits - 1 - b);
        mReverse[i] = r;
    }
    mTwiddle.resize(size / 2);
    const double step = -2.0 * M_PI / double(size);
    for (std::size_t k = 0; k < size / 2; ++k)
        mTwiddle[k] = std::polar(1.0, step * double(k));
}

void TFftRadix2::Run(TComplex* data, bool inverse) const
{
    const std::size_t n = mSize;
    for (std::size_t i = 0; i < n; ++i)
        if (i < mReverse[i])
            std::swap(data[i], data[mReverse[i]]);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            TComplex* a = data + start;
            TComplex* b = a + half;
            for (std::size_t j = 0; j < half; ++j) {
                TComplex w = mTwiddle[j * stride];
                if (inverse)
                    w = std::conj(w);
                // Plain real arithmetic: avoids the NaN/Inf checks of complex multiplication.
                const double br = b[j].real(), bi = b[j].imag();
                const TComplex t(br * w.real() - bi * w.imag(), br * w.imag() + bi * w.real());
                b[j] = a[j] - t;
                a[j] += t;
            }
        }
    }
}

}  // namespace ORV
