// A plain FFTW overlap-save convolution of a whole stream, the yardstick of the block convolver:
// real transforms of a fixed power-of-two length, out of place, the kernel spectrum made once.
#pragma once

#include <fftw3.h>

#include <vector>

namespace orvbench {

class TOverlapSaveReference {
public:
    // taps h[0..m-1]; size: the transform length (a power of two >= 2m).
    TOverlapSaveReference(const std::vector<double>& h, int size);
    ~TOverlapSaveReference();
    TOverlapSaveReference(const TOverlapSaveReference&) = delete;
    TOverlapSaveReference& operator=(const TOverlapSaveReference&) = delete;

    // y[k] = sum_i h[i] x[k - i] (x before 0 taken as 0), y and x of n samples, not overlapping.
    void Run(const double* x, double* y, long n);

private:
    int mTaps;
    int mSize;
    double* mIn;
    fftw_complex* mSpectrum;
    fftw_complex* mKernel;
    fftw_plan mForward;
    fftw_plan mBackward;
};

}  // namespace orvbench
