// Causal convolution of a stream given block by block: the input history of earlier blocks is
// kept, so the output does not depend on where the stream is cut. Short (or sparse) impulse
// responses are convolved directly over their non-zero taps, long ones by FFT overlap-save.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace ORV {

class TFftRadix2;

class TBlockConvolver {
public:
    enum Method { METHOD_AUTO, METHOD_DIRECT, METHOD_FFT };

    TBlockConvolver();
    ~TBlockConvolver();

    // Replaces x[0..n-1] by its convolution with h[0..m-1], continuing from the history.
    // False (x unchanged) when a pointer is null, n <= 0 or m <= 0.
    bool Process(double* x, int n, const double* h, int m);
    // Forgets the history.
    void Clear() { mHistory.clear(); }

    void SetMethod(Method method) { mMethod = method; }
    // The method the last Process used.
    Method LastMethod() const { return mLast; }

private:
    void Direct(const double* ext, double* y, int n, const double* h, int m) const;
    void Fft(const double* ext, double* y, int n, const double* h, int m);
    bool UseFft(int n, const double* h, int m) const;

    Method mMethod = METHOD_AUTO;
    Method mLast = METHOD_AUTO;
    // The last inputs (at most m - 1 of them), oldest first.
    std::vector<double> mHistory;
    std::vector<double> mExtended;
    // Cached transform of the impulse response for overlap-save.
    std::vector<double> mKernelTaps;
    std::size_t mKernelSize = 0;
    std::vector<std::complex<double>> mKernel;
    std::unique_ptr<TFftRadix2> mFft;
    std::vector<std::complex<double>> mWork;
};

}  // namespace ORV
