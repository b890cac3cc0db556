// Conversion of a sampled frequency response into an impulse response at a sample interval.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ORV {

// A frequency response on count points: frequencies in Hz (strictly increasing, the last one
// positive) and complex values. The conversion asks for the first and last frequencies first,
// then reads every point once, in increasing order.
class TResponseGrid {
public:
    virtual ~TResponseGrid() = default;
    virtual std::size_t Count() const = 0;
    virtual double Frequency(std::size_t i) const = 0;
    virtual std::complex<double> Value(std::size_t i) = 0;
};

// The array form: 3c doubles, c frequencies then c complex values as (real, imaginary) pairs.
class TResponseArray : public TResponseGrid {
public:
    explicit TResponseArray(const std::vector<double>& response)
        : mData(response.data()), mCount(response.size() / 3)
    {
    }
    std::size_t Count() const override { return mCount; }
    double Frequency(std::size_t i) const override { return mData[i]; }
    std::complex<double> Value(std::size_t i) override
    {
        return {mData[mCount + 2 * i], mData[mCount + 2 * i + 1]};
    }

private:
    const double* mData;
    std::size_t mCount;
};

enum EImpulseStatus {
    IMPULSE_OK,
    IMPULSE_BAD_INPUT,   // fewer than two points, frequencies not increasing, bad sample interval
    IMPULSE_NOT_FINITE,  // a frequency or value that is not a finite number
    IMPULSE_TOO_LONG,    // the impulse response would be longer than MAX_IMPULSE_TAPS
    IMPULSE_EMPTY,       // nothing remains (an all-zero response)
    IMPULSE_NO_MEMORY,
};

// Longest impulse response a conversion gives, and longest transform it makes: a grid finer than
// MAX_TRANSFORM samples per period is sampled at that period, which holds any response that
// fits in MAX_IMPULSE_TAPS.
const std::size_t MAX_IMPULSE_TAPS = std::size_t(1) << 20;
const std::size_t MAX_TRANSFORM = std::size_t(1) << 22;

// The response is taken as the positive-frequency half of a real system (its negative half is the
// conjugate), linear between its points, held below its first frequency and zero above its last;
// it is sampled at the bins k / (M dt) of its period M in samples (rounded up to an integer,
// at most MAX_TRANSFORM) and transformed back. The result is the causal half of the period, one
// value per sample interval dt, scaled so that the whole period sums to the response at 0 Hz. Its
// tail is cut by a scan from the end of the half (gKeptLength), so the taps kept sum to the
// half's sum within threshold (relative). Runs in O(M log M), whatever M is. On failure impulse
// is empty.
EImpulseStatus gResponseToImpulse(TResponseGrid& grid, std::vector<double>& impulse, double dt,
                                  double threshold);

// The causal form of a response known up to its last point only: the last value is held above
// it under a raised-cosine taper that reaches zero at twice the last frequency, and the impulse
// response is the causal sequence whose spectrum has the real part of those bins (their even
// inverse transform, doubled after 0). Its whole causal half sums to Re H(0) wherever the
// response ends, and the taps kept to that within threshold (gKeptLengthOfWhole); its imaginary
// part follows from causality. Sampling, period and failures as gResponseToImpulse.
EImpulseStatus gResponseToCausalImpulse(TResponseGrid& grid, std::vector<double>& impulse,
                                        double dt, double threshold);

// gResponseToImpulse of the array form (3c doubles as above); false on any failure.
bool FreqRespToImpulse(const std::vector<double>& response, std::vector<double>& impulse,
                       double dt, double threshold);

// The kept length of x[0 .. n-1]: scanning candidate lengths from n down, the first whose dropped
// tail sums to more (in magnitude) than threshold times the magnitude of the kept taps' sum ends
// the scan one tap above it. 0 when nothing needs keeping (an all-zero x).
std::size_t gKeptLength(const double* x, std::size_t n, double threshold);

// The same scan where the whole sum is known: the first candidate length whose dropped tail sums
// to more than threshold times |whole| ends it one tap above; the kept taps sum to whole within
// that.
std::size_t gKeptLengthOfWhole(const double* x, std::size_t n, double threshold, double whole);

}  // namespace ORV
