/*
 * Computes an in-place complex DFT of any positive length, by a method fixed in the constructor:
 * radix-2 for powers of two, GSL's mixed radix for small prime factors, else chirp-z convolution.
 * Run recognises the method by which members are filled. No inverse is divided by the length. Run
 * uses work buffers held in the object, so one object cannot serve two threads at once.
 */
#include "ami/stage/fft/TDftAnyLength.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_complex.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ORV {

namespace {

// Mixed-radix passes cost O(p) per sample for a factor p; above this the chirp-z path is faster.
const std::size_t MAX_MIXED_RADIX_FACTOR = 13;

}  // namespace

struct TDftAnyLength::TMixedRadix {
    gsl_fft_complex_wavetable* table = nullptr;
    gsl_fft_complex_workspace* work = nullptr;
    ~TMixedRadix()
    {
        if (work)
            gsl_fft_complex_workspace_free(work);
        if (table)
            gsl_fft_complex_wavetable_free(table);
    }
};

std::size_t TDftAnyLength::LargestPrimeFactor(std::size_t n)
{
    if (n < 2)
        return 1;
    std::size_t largest = 1;
    // Smaller factors are already divided out, so each p that divides n is prime. For 360, the 2s
    // and 3s leave 5, the loop stops, and the remaining 5 is the largest.
    for (std::size_t p = 2; p * p <= n; ++p)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return n > 1 ? std::max(largest, n) : largest;
}

TDftAnyLength::~TDftAnyLength() = default;

TDftAnyLength::TDftAnyLength(std::size_t size) : mSize(size)
{
    if (size == 0)
        throw std::invalid_argument("DFT length must be positive");
    if (TFftRadix2::IsPowerOfTwo(size)) {
        mFft = std::make_unique<TFftRadix2>(size);
        return;
    }
    if (LargestPrimeFactor(size) <= MAX_MIXED_RADIX_FACTOR) {
        // size >= 3 here, so GSL gets a valid length; a failed allocation falls back to chirp-z.
        auto mixed = std::make_unique<TMixedRadix>();
        mixed->table = gsl_fft_complex_wavetable_alloc(size);
        mixed->work = mixed->table ? gsl_fft_complex_workspace_alloc(size) : nullptr;
        if (mixed->work) {
            mMixed = std::move(mixed);
            return;
        }
    }
    // The convolution spans lags from -(N-1) to N-1, so it needs at least 2N-1 points to avoid
    // wrap-around: size 17 needs 33 and gets 64.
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
    // Negative lags wrap to the end of the array. For size 17 and 64 points, indices 0 to 16 and
    // 48 to 63 are filled and the rest stay zero.
    for (std::size_t k = 1; k < size; ++k) {
        mKernel[k] = std::conj(mChirp[k]);
        mKernel[fftSize - k] = std::conj(mChirp[k]);
    }
    // The kernel is transformed once, so each Run needs only two FFTs.
    mFft->Forward(mKernel.data());
    mWork.resize(fftSize);
}

bool TDftAnyLength::RunMixedRadix(TComplex* data, bool inverse)
{
    // std::complex<double> is laid out as two doubles, as GSL's packed arrays are.
    double* packed = reinterpret_cast<double*>(data);
    const int status = inverse
        ? gsl_fft_complex_backward(packed, 1, mSize, mMixed->table, mMixed->work)
        : gsl_fft_complex_forward(packed, 1, mSize, mMixed->table, mMixed->work);
    return status == GSL_SUCCESS;
}

void TDftAnyLength::Run(TComplex* data, bool inverse)
{
    if (mMixed) {
        if (!RunMixedRadix(data, inverse))
            throw std::runtime_error("mixed-radix FFT failed");
        return;
    }
    // An empty chirp marks a power-of-two length, where mFft has the size of the data itself.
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
    // The work array still holds the previous result, so the padding must be cleared on each call.
    for (std::size_t k = n; k < fftSize; ++k)
        mWork[k] = TComplex(0.0, 0.0);
    mFft->Forward(mWork.data());
    for (std::size_t k = 0; k < fftSize; ++k)
        mWork[k] *= mKernel[k];
    mFft->Inverse(mWork.data());
    // This removes the factor fftSize left by the forward and inverse pair, not the length N of an
    // inverse DFT.
    const double scale = 1.0 / double(fftSize);
    for (std::size_t k = 0; k < n; ++k) {
        const TComplex y = mWork[k] * scale * mChirp[k];
        data[k] = inverse ? std::conj(y) : y;
    }
}

}  // namespace ORV
