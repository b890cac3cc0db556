// Causal convolution of a stream given block by block: the last m - 1 inputs of earlier blocks
// are kept, so the output does not depend on where the stream is cut. Each block goes the cheaper
// way by a cost model measured in bench/ami/stage: directly, in register tiles over all non-zero
// taps, or by FFT overlap-save with a transform length chosen from the taps and the block. The
// block is treated in place from its end backwards, so no copy of it is made; buffers, plans and
// kernel spectra depend on the taps (recognised by a hash) and the transform lengths only, and
// are kept while they stay the same.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/fft/FftwPlans.h"

namespace ORV {

class TBlockConvolver {
public:
    enum Method { METHOD_AUTO, METHOD_DIRECT, METHOD_FFT };

    TBlockConvolver();
    ~TBlockConvolver();
    TBlockConvolver(const TBlockConvolver&) = delete;
    TBlockConvolver& operator=(const TBlockConvolver&) = delete;

    // Replaces x[0..n-1] by its convolution with h[0..m-1], continuing from the history.
    // False (x unchanged) when a pointer is null, n <= 0 or m <= 0, or memory runs out. With
    // checkInput, false too when x holds a sample that is not a finite number: the first is
    // InputNonFiniteAt() (else -1), the history stays as it was, and x holds the samples given
    // from that one on.
    bool Process(double* x, int n, const double* h, int m, bool checkInput = false);
    int InputNonFiniteAt() const { return mInputNonFiniteAt; }
    // Forgets the history.
    void Clear();

    void SetMethod(Method method) { mMethod = method; }
    // Whether the last Process wrote only finite numbers, as far as it looked: the transform
    // path checks its output in the copy that writes it; the direct one answers false.
    bool OutputFinite() const { return mOutputFinite; }
    // The method the last Process used, and its transform length (0 when direct).
    Method LastMethod() const { return mLast; }
    int LastFftSize() const { return mLastSize; }

    // The transform length for blocks of n samples and m taps.
    static int FftSizeFor(int m, int n);
    // Hash of the taps by which a change is recognised.
    static uint64_t TapsHash(const double* h, int m);

private:
    typedef std::complex<double> TComplex;
    // The spectrum of the taps for one transform length, with the two plans of that length.
    struct TKernel {
        int size = 0;
        uint64_t hash = 0;
        fftw_plan forward = nullptr;
        fftw_plan backward = nullptr;
        TFftBuffer<TComplex> spectrum;
    };

    void PrepareTaps(const double* h, int m);
    TKernel* KernelFor(int size, const double* h, int m);
    void ResizeHistory(int keep);
    void Direct(double* x, int n, const double* h, int m);
    // The transform path; with checkInput, each segment's inputs are checked as they are
    // copied, before the segment writes anything.
    bool Fft(double* x, int n, int m, TKernel& kernel, bool checkInput);

    Method mMethod = METHOD_AUTO;
    Method mLast = METHOD_AUTO;
    int mLastSize = 0;
    bool mOutputFinite = false;
    int mInputNonFiniteAt = -1;
    // The taps the prepared state belongs to: their hash, count, and non-zero taps.
    uint64_t mHash = 0;
    int mTaps = 0;
    bool mPrepared = false;
    std::vector<int> mIndex;
    std::vector<double> mValue;
    bool mSparse = false;
    // The last mKeep inputs, oldest first (zeros before the stream began).
    int mKeep = 0;
    std::vector<double> mHistory;
    std::vector<double> mNextHistory;
    std::vector<double> mHead;
    // The transform path's keep inputs before a segment, kept before the segment before it
    // writes its outputs over them.
    std::vector<double> mCarry;
    // Kernel spectra of the last few transform lengths (block sizes may alternate).
    static const int KERNELS = 3;
    TKernel mKernels[KERNELS];
    int mNextKernel = 0;
    TFftBuffer<double> mSegment;
    TFftBuffer<TComplex> mSpectrum;
};

}  // namespace ORV
