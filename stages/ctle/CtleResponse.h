// Frequency-response builders of the continuous-time linear equaliser.
//
// Every builder fills a response array of 3N doubles: N frequencies in Hz (increasing), then N
// complex values as real, imaginary pairs. A builder that cannot build leaves the array empty.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/DataTable.h"

namespace ORV {

// Normalisation of the peaking curve.
enum ECtleMode {
    CTLE_MODE_NONE = -1,
    CTLE_MODE_DISABLED = 0,
    CTLE_MODE_PASSIVE = 1,
    CTLE_MODE_AGC = 2,
    CTLE_MODE_MANUAL = 3,
};

// Two-pole peaking curve (peak and bandwidth in GHz, boost and offset in dB) on a 1 MHz grid up
// to the sampling rate 1/dt. The offset applies in MANUAL mode only; DISABLED is flat at 1. False (array empty) when dt
// is not a positive number giving a grid of at least one point.
bool gCtlePeakingResponse(double peakGHz, double bandwidthGHz, double boostDb, double offsetDb,
                          int mode, double dt, std::vector<double>& response);

// A rational response gain * prod(s - zero) / prod(s - pole) of s in rad/s, real roots.
struct TCtleRational {
    double gain = 1.0;
    std::vector<double> zeros, poles;
};

// Number of points of the peaking grid for a sample interval; 0 when there is none.
long gCtlePeakingPoints(double dt);

// The peaking curve point by point, without an array and before normalisation: Scale() is the
// factor of the mode (gCtlePeakingResponse applies it), known once every point was read.
class TCtlePeakingGrid : public TResponseGrid {
public:
    TCtlePeakingGrid(double peakGHz, double bandwidthGHz, double boostDb, double offsetDb, int mode,
                     double dt);
    std::size_t Count() const override { return mCount; }
    double Frequency(std::size_t i) const override;
    std::complex<double> Value(std::size_t i) override;
    double Scale() const;
    // How many points of the grid (from 0) hold its largest value (those above do not rise
    // again); read at least these for the passive mode's Scale(). Not bounded by Count().
    std::size_t PeakScanCount() const;
    // The same curve as a rational response (before normalisation).
    TCtleRational Rational() const;

private:
    std::size_t mCount;
    int mMode;
    double mOffsetDb;
    double mPb, mPp, mNumRe, mNumImScale;
    double mDcMagnitude;
    double mDt;
    double mPeak = 0.0;
};

// Pole-zero response g * prod(jf + z) / prod(jf + p) * prod(p) / prod(z) over 400 points of
// 50 MHz (f in Hz). Poles and zeros are in Hz; only those given (non-zero) form factors, so the
// gain at 0 Hz is g.
void gCtlePoleZeroResponse(double gain, const std::vector<double>& polesHz,
                           const std::vector<double>& zerosHz, std::vector<double>& response);

// The pole-zero response above as a rational response.
TCtleRational gCtlePoleZeroRational(double gain, const std::vector<double>& polesHz,
                                    const std::vector<double>& zerosHz);

// The impulse response at dt of the bilinear transform s = (2 / dt) (1 - 1/q) / (1 + 1/q) of r:
// causal, its whole sum is H(0) and its response at f is H at (2 / dt) tan(pi f dt) (no alias).
// Scanning from the end, the first length whose dropped tail sums to more than threshold of |H(0)|
// ends the taps one above it, so they sum to H(0) within that. IMPULSE_BAD_INPUT when r has more zeros than
// poles or a pole not in the left half plane (no causal stable filter has that response).
EImpulseStatus gCtleBilinearImpulse(const TCtleRational& r, double dt, double threshold,
                                    std::vector<double>& taps);

// Response from a comma table (row 0 the header, then frequency rows): columns c and c + 1 hold
// the value pair, read as the header cell of column c says ("MA...": magnitude and degrees,
// "DB...": dB and degrees, "RE...": real and imaginary, else magnitude and radians). Rows without
// cells (comments) are skipped. False with a reason when the table cannot give a response
// (c < 0, a row shorter than c + 2 cells, fewer than two rows, frequencies not increasing). A
// cell that is no number throws its text as a std::string.
bool gCtleTableResponse(const TTable& table, int column, std::vector<double>& response,
                        std::string& reason);

// The gain of a table's value pair (a, b) as the header cell of its first column reads it (see
// gCtleTableResponse): |a| for magnitudes, 10^(a / 20) for dB, |a + jb| for real and imaginary
// parts.
double gCtleTableGain(const std::string& header, double a, double b);

// The largest gain of the pole-zero curve (poles and zeros in Hz, left half plane) over its gain
// at 0 Hz, in dB: the largest of its values on a grid of 200 points a decade from 1 kHz to
// 10 THz and (with as many zeros as poles) its limit at infinite frequency.
double gCtlePoleZeroPeakDb(const std::vector<double>& polesHz, const std::vector<double>& zerosHz);

// Phase unwrapping step: the unwrapped phase of r after the unwrapped phase q.
double gCtleUnwrapPhase(double q, double r);

// True when every value of the array is finite.
bool gAllFinite(const std::vector<double>& values);

}  // namespace ORV
