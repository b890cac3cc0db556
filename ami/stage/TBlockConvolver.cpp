#include "ami/stage/TBlockConvolver.h"

#include <algorithm>
#include <cmath>

#include "ami/stage/fft/TFftRadix2.h"

namespace ORV {

namespace {

// Taps below which direct convolution always wins.
const int MIN_FFT_TAPS = 64;

int CountNonZero(const double* h, int m)
{
    int count = 0;
    for (int i = 0; i < m; ++i)
        if (h[i] != 0.0)
            ++count;
    return count;
}

std::size_t FftSizeFor(int m)
{
    return std::max<std::size_t>(TFftRadix2::NextPowerOfTwo(std::size_t(m) * 4), 1024);
}

}  // namespace

TBlockConvolver::TBlockConvolver() = default;
TBlockConvolver::~TBlockConvolver() = default;

bool TBlockConvolver::UseFft(int n, const double* h, int m) const
{
    if (mMethod != METHOD_AUTO)
        return mMethod == METHOD_FFT;
    if (m < MIN_FFT_TAPS)
        return false;
    const int taps = CountNonZero(h, m);
    if (taps < MIN_FFT_TAPS)
        return false;
    // Work per output sample: one multiply-add per tap against about two FFTs of size L for
    // every L - m + 1 outputs, packed two segments per complex transform.
    const double size = double(FftSizeFor(m));
    const double step = size - m + 1;
    const double fftCost = 3.0 * size * std::log2(size) / step;
    (void)n;
    return fftCost < double(taps);
}

bool TBlockConvolver::Process(double* x, int n, const double* h, int m)
{
    if (!x || !h || n <= 0 || m <= 0)
        return false;
    const std::size_t keep = std::size_t(m - 1);
    // Extended input: keep history samples (zeros where none were seen), then the block.
    mExtended.assign(keep + std::size_t(n), 0.0);
    const std::size_t have = std::min(keep, mHistory.size());
    std::copy(mHistory.end() - long(have), mHistory.end(), mExtended.begin() + long(keep - have));
    std::copy(x, x + n, mExtended.begin() + long(keep));

    if (UseFft(n, h, m)) {
        mLast = METHOD_FFT;
        Fft(mExtended.data(), x, n, h, m);
    } else {
        mLast = METHOD_DIRECT;
        Direct(mExtended.data(), x, n, h, m);
    }

    // The newest inputs become the history.
    const std::size_t total = mExtended.size();
    const std::size_t newKeep = std::min(keep, total);
    mHistory.assign(mExtended.end() - long(newKeep), mExtended.end());
    return true;
}

void TBlockConvolver::Direct(const double* ext, double* y, int n, const double* h, int m) const
{
    // ext[j + m - 1] is input sample j of the block; taps are added in increasing order.
    std::fill(y, y + n, 0.0);
    const double* base = ext + (m - 1);
    for (int i = 0; i < m; ++i) {
        const double tap = h[i];
        if (tap == 0.0)
            continue;
        const double* src = base - i;
        for (int k = 0; k < n; ++k)
            y[k] += tap * src[k];
    }
}

void TBlockConvolver::Fft(const double* ext, double* y, int n, const double* h, int m)
{
    typedef std::complex<double> C;
    const std::size_t size = FftSizeFor(m);
    if (!mFft || mFft->Size() != size)
        mFft = std::make_unique<TFftRadix2>(size);
    if (mKernelSize != size || mKernelTaps.size() != std::size_t(m) ||
        !std::equal(h, h + m, mKernelTaps.begin())) {
        mKernelTaps.assign(h, h + m);
        mKernelSize = size;
        mKernel.assign(size, C(0.0, 0.0));
        for (int i = 0; i < m; ++i)
            mKernel[std::size_t(i)] = C(h[i], 0.0);
        mFft->Forward(mKernel.data());
        const double scale = 1.0 / double(size);
        for (C& v : mKernel)
            v *= scale;
    }
    mWork.resize(size);
    const std::size_t step = size - std::size_t(m) + 1;
    const std::size_t extSize = std::size_t(n) + std::size_t(m) - 1;
    // Two segments per transform: the first in the real part, the second in the imaginary
    // part; the kernel is real in time, so the two results separate the same way.
    for (std::size_t out = 0; out < std::size_t(n); out += 2 * step) {
        const std::size_t second = out + step;
        for (std::size_t j = 0; j < size; ++j) {
            const std::size_t a = out + j, b = second + j;
            const double re = a < extSize ? ext[a] : 0.0;
            const double im = b < extSize ? ext[b] : 0.0;
            mWork[j] = C(re, im);
        }
        mFft->Forward(mWork.data());
        for (std::size_t j = 0; j < size; ++j) {
            const double ar = mWork[j].real(), ai = mWork[j].imag();
            const double kr = mKernel[j].real(), ki = mKernel[j].imag();
            mWork[j] = C(ar * kr - ai * ki, ar * ki + ai * kr);
        }
        mFft->Inverse(mWork.data());
        for (std::size_t j = 0; j < step; ++j) {
            const std::size_t src = std::size_t(m) - 1 + j;
            if (out + j < std::size_t(n))
                y[out + j] = mWork[src].real();
            if (second + j < std::size_t(n))
                y[second + j] = mWork[src].imag();
        }
    }
}

}  // namespace ORV
