#include "ami/stage/fft/TDftAnyLength.h"

#include <cmath>
#include <stdexcept>

namespace ORV {

TDftAnyLength::TDftAnyLength(std::size_t size) : mSize(size)
{
    if (size == 0)
        throw std::invalid_argument("DFT length must be positive");
    if (TFftRadix2::IsPowerOfTwo(size)) {
        mFft = std::make_unique<TFftRadix2>(size);
        return;
    }
    const std::size_t fftSize = TFftRadix2::NextPowerOfTwo(2 * size - 1);
    mFft = std::make_unique<TFftRadix2>(fftSize);
    mChirp.resize(size);
    // k^2 mod 2N keeps the angle exact for large k.
    const unsigned long long twoN = 2ULL * size;
    for (std::size_t k = 0; k < size; ++k) {
        const unsigned long long k2 = (static_cast<unsigned long long>(k) * k) % twoN;
        mChirp[k] = std::polar(1.0, -M_PI * double(k2) / double(size));
    }
    mKernel.assign(fftSize, TComplex(0.0, 0.0));
    mKernel[0] = std::conj(mChirp[0]);
    for (std::size_t k = 1; k < size; ++k) {
        mKernel[k] = std::conj(mChirp[k]);
        mKernel[fftSize - k] = std::conj(mChirp[k]);
    }
    mFft->Forward(mKernel.data());
    mWork.resize(fftSize);
}

void TDftAnyLength::Run(TComplex* data, bool inverse)
{
    if (mChirp.empty()) {
        if (inverse)
            mFft->Inverse(data);
        else
            mFft->Forward(data);
        return;
    }
    // The inverse transform is the conjugate of the forward transform of the conjugate.
    const std::size_t n = mSize;
    const std::size_t fftSize = mFft->Size();
    for (std::size_t k = 0; k < n; ++k) {
        const TComplex x = inverse ? std::conj(data[k]) : data[k];
        mWork[k] = x * mChirp[k];
    }
    for (std::size_t k = n; k < fftSize; ++k)
        mWork[k] = TComplex(0.0, 0.0);
    mFft->Forward(mWork.data());
    for (std::size_t k = 0; k < fftSize; ++k)
        mWork[k] *= mKernel[k];
    mFft->Inverse(mWork.data());
    const double scale = 1.0 / double(fftSize);
    for (std::size_t k = 0; k < n; ++k) {
        const TComplex y = mWork[k] * scale * mChirp[k];
        data[k] = inverse ? std::conj(y) : y;
    }
}

}  // namespace ORV
