/*
 * Convolves a stream with fixed taps by multiplying spectra block by block. The constructor makes
 * both plans and the kernel spectrum once, and Run reuses them for each block. mIn holds a block's
 * input and then its result, so one object cannot serve two Run calls at once.
 */
#include "OverlapSaveReference.h"

#include <algorithm>
#include <cstring>

namespace orvbench {

TOverlapSaveReference::TOverlapSaveReference(const std::vector<double>& h, int size)
    : mTaps(int(h.size())), mSize(size)
{
    const int bins = size / 2 + 1;
    mIn = fftw_alloc_real(std::size_t(size));
    mSpectrum = fftw_alloc_complex(std::size_t(bins));
    mKernel = fftw_alloc_complex(std::size_t(bins));
    mForward = fftw_plan_dft_r2c_1d(size, mIn, mSpectrum, FFTW_ESTIMATE);
    mBackward = fftw_plan_dft_c2r_1d(size, mSpectrum, mIn, FFTW_ESTIMATE);
    std::fill(mIn, mIn + size, 0.0);
    std::copy(h.begin(), h.end(), mIn);
    // Running the plan on mKernel instead of mSpectrum is allowed because FFTW's allocator aligns
    // both alike.
    fftw_execute_dft_r2c(mForward, mIn, mKernel);
    // FFTW leaves a forward and backward pair scaled by size; the kernel carries the division.
    for (int k = 0; k < bins; ++k) {
        mKernel[k][0] /= size;
        mKernel[k][1] /= size;
    }
}

TOverlapSaveReference::~TOverlapSaveReference()
{
    fftw_destroy_plan(mForward);
    fftw_destroy_plan(mBackward);
    fftw_free(mIn);
    fftw_free(mSpectrum);
    fftw_free(mKernel);
}

void TOverlapSaveReference::Run(const double* x, double* y, long n)
{
    const int keep = mTaps - 1;
    // Circular wrap-around spoils the first keep outputs: 3 taps and size 8 give keep 2, step 6.
    const long step = mSize - keep;
    const int bins = mSize / 2 + 1;
    for (long start = 0; start < n; start += step) {
        const long len = std::min(step, n - start);
        // Inputs start - keep .. start + len - 1, zeros outside the stream.
        const long first = start - keep;
        // At start 0 with keep 2, first is -2, so two zeros precede x[0].
        const long lead = first < 0 ? -first : 0;
        std::fill(mIn, mIn + lead, 0.0);
        std::memcpy(mIn + lead, x + first + lead, std::size_t(keep + len - lead) * sizeof(double));
        std::fill(mIn + keep + len, mIn + mSize, 0.0);
        fftw_execute(mForward);
        for (int k = 0; k < bins; ++k) {
            const double ar = mSpectrum[k][0], ai = mSpectrum[k][1];
            const double br = mKernel[k][0], bi = mKernel[k][1];
            mSpectrum[k][0] = ar * br - ai * bi;
            mSpectrum[k][1] = ar * bi + ai * br;
        }
        fftw_execute(mBackward);
        std::memcpy(y + start, mIn + keep, std::size_t(len) * sizeof(double));
    }
}

}  // namespace orvbench
