// Network data of an S-parameter block: read from a CITIfile or a Touchstone file through the
// wfm readers, checked, made reciprocal, optionally resampled, and turned into impulse responses.
// Frequencies in GHz, times in ns, arrays from 0.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace ORV {

struct SparamElement {
    std::vector<double> points;   // 2F values: real and imaginary part of S_ij at freq[k]
    std::vector<double> impulse;  // N weights: h[t] applies to the incident wave t intervals back
    double refZ = 50.0;           // reference impedance of port i (row i), ohm
    double delay = 0.0;           // bulk delay taken out of the points while interpolating, ns
    // Data on a grid from 0 Hz (sparamBuildGrid): the data's own response, 2K samples at
    // 1 / (2 fmax) (the inverse transform of the K + 1 points, advanced by shift; upper triangle
    // only), and the part of an interval by which the transient delays the weights (0 <= shift
    // < the interval, ns).
    std::vector<double> response;
    double shift = 0.0;
};

struct SparamData {
    std::string name;
    int portCount = 0;        // n
    int pointCount = 0;       // F
    int fftLength = 0;        // L = 2N, set with the impulse responses
    std::vector<double> freq; // F frequencies, GHz, strictly ascending
    double timeStep = 0.0;    // impulse interval, ns
    std::vector<SparamElement> elements;  // n x n, row-major
    int measuredFrom = 0;     // the first point read from the file; those before it extrapolated
    int gridSteps = 0;        // K when the points are k fmax / K, k = 0 .. K (sparamBuildGrid), else 0

    SparamElement& at(int i, int j) { return elements[size_t(i) * size_t(portCount) + size_t(j)]; }
    const SparamElement& at(int i, int j) const
    {
        return elements[size_t(i) * size_t(portCount) + size_t(j)];
    }
    double re(int i, int j, int k) const { return at(i, j).points[2 * size_t(k)]; }
    double im(int i, int j, int k) const { return at(i, j).points[2 * size_t(k) + 1]; }
};

// Something the device reports as a warning after a successful load.
struct SparamNotice {
    enum { REF_REPLACED = 4007, NOT_RECIPROCAL = 4008, WINDOW_SHORT = 4009 };
    int code;
    int a, b;     // port (REF_REPLACED); row and column from 1 (NOT_RECIPROCAL, WINDOW_SHORT)
    double value; // the impedance replaced, the largest |S_ij - S_ji|, or the step in GHz
};

// Largest |S_ij - S_ji| over the data that passes without a warning.
constexpr double SPARAM_RECIPROCITY_TOLERANCE = 0.01;

// Resampling modes ("NG_SPARAM_INTERP").
enum { SPARAM_INTERP_NONE = 0, SPARAM_INTERP_AUTO = 1, SPARAM_INTERP_LOG = 2 };

// Reads path: a CITIfile when the lower-cased path holds ".citi", else a Touchstone file. Both
// give S-parameters only (real/imaginary CITIfile data with every S[i,j] block; Touchstone S
// data), at least one point, ascending non-negative frequencies and finite values. Reference
// impedances of a CITIfile outside [1, 200) ohm, and of a Touchstone file at or below 0, become
// 50 ohm with a notice. The lower triangle is replaced by the upper one (a notice when they
// differ by more than the tolerance). Data without a 0 Hz point are extended to it
// (sparamExtendToDc), the elements' bulk delays are set (sparamBulkDelays), the grid form built
// (sparamBuildGrid), and a notice tells when the data's step is too coarse for their responses
// (sparamWindowCheck). 0, or 4003.
int sparamRead(const std::string& path, SparamData& data, std::vector<SparamNotice>& notices);

// Mode from the text of "NG_SPARAM_INTERP" (null: absent): 1 or 2, anything else 0.
int sparamInterpMode(const char* text);

// Resamples onto 20 points per GHz of the highest frequency when that gives more points than
// the data have: clamped cubic splines over frequency evaluated at the new grid (linear for
// mode 1 on an even grid or whenever the data start at 0 Hz, geometric otherwise; mode 1 leaves
// an irregular grid as it is). With debugElement >= 0 the new points of that element (row-major)
// go to debugFile. A new grid gets its grid form again (sparamBuildGrid). Returns 0.
int sparamResample(SparamData& data, int mode, int debugElement = -1,
                   const char* debugFile = "interp.dat");

// Roll-off of the impulse window from the instance's value and "NG_SPARAM_FILTER" (null:
// absent): the variable's number (read in the "C" locale) when given; 0.75 for values outside
// [0.01, 0.99].
double sparamFilter(double instanceValue, const char* envText);

// Impulse responses of every element (h_ji a copy of h_ij, j > i) on N = max(4096,
// 2^ceil(log2 max(F, 20 fmax, 2K))) samples of 1 / (2 fmax). Data in the grid form: the
// elements' own responses under the raised cosine of roll-off 0.95, or rho when filterGiven
// ("NG_SPARAM_FILTER" set). Other data: the points interpolated as sparamValueAt gives them on
// the uniform grid of N bins, under the roll-off rho. 0; 4003 without points or for a band below
// 0.5 Hz; 4005 when N would exceed 2^20.
int sparamToImpulse(SparamData& data, double rho, bool filterGiven = false);

// Largest singular value of S over the data points (the upper triangle serving both halves), and
// of the impulse weights' response (each element's shift applied) over the band 0 .. fmax (-1
// without memory); of one row-major n x n matrix.
double sparamDataGain(const SparamData& data);
double sparamWeightGain(const SparamData& data);
double sparamMatrixGain(const std::complex<double>* S, int n);
// Brings the weights' gain within bound (1 + SPARAM_GAIN_SLACK): bins of their response above it
// scaled down to it, the weights that moved before time 0 folded back (their sums kept), at most
// maxRounds times.
// The rounds taken (0: already within), or -1 when the bound was not reached (the weights as
// the last round left them) or without memory. Upper triangle only (j >= i).
constexpr double SPARAM_GAIN_SLACK = 1e-6;
int sparamLimitGain(SparamData& data, double bound, int maxRounds);

// The window, uniform grid and band-edge value the impulse step uses for element (i, j): the
// spectrum pairs 0 .. N (real, imaginary interleaved, 2N + 2 values).
void sparamImpulseSpectrum(const SparamData& data, int i, int j, int N, double rho,
                           bool bandEdgeKept, std::vector<double>& pairs);
// Whether the data's real and imaginary parts show no sign change (the band-edge pair keeps the
// real part of the last point then).
bool sparamNoSignChange(const SparamData& data);

// Below the first point, data that do not start at 0 Hz are carried to it: each element's
// magnitude and unwrapped phase continue along the line through its first two points (its
// first value alone for one point), the magnitude held within 0 and max(1, |S| at the first
// point), and the value at 0 Hz is the real part. When the points lie on a uniform grid whose
// first point is a whole number m of steps from 0 Hz, m at most max(16, F / 4), the m points
// below it are added (0 Hz and those between), otherwise the 0 Hz point alone. The added
// points stay within max(1, the data's gain): at 0 Hz the modes (eigenvalues) beyond it are
// brought to it and the others kept, between 0 Hz and the first point the matrix is scaled.
// measuredFrom counts the points added.
void sparamExtendToDc(SparamData& data);
// The value that rule gives element (i, j) at f GHz (0 <= f), before any scaling.
std::complex<double> sparamExtrapolated(const SparamData& data, int i, int j, double f);

// The grid form: when the points lie at k fmax / K for k = 0 .. K (every one within a thousandth
// of a step), K >= 16 and 2K <= 2^20, each element's response is the inverse transform of its
// K + 1 points (the imaginary parts at 0 Hz and fmax, which that cannot hold, left out), on
// 2K samples of 1 / (2 fmax) from time 0: the data's own response in their window 1 / df. An
// element whose own delay (the linear part of its unwrapped phase) lies between grid samples
// and whose response, advanced by that part of an interval, gathers into fewer samples (and
// none at time 0), keeps that part as its shift. Sets gridSteps (0 for other data, which keep
// the interpolation with bulk delays). Returns whether the data have the grid form.
bool sparamBuildGrid(SparamData& data);

// The element's own delay: the linear part of its unwrapped phase over the points, least squares
// weighted by |S|^2, at least 0 (0 when the points do not fix it); energy, when given, receives
// the weights' sum.
double sparamOwnDelay(const SparamData& data, int i, int j, double* energy = nullptr);

// The index m of the first point when the points lie at (m + k) df, k = 0 .. F - 1 (every one
// within a thousandth of a step; at least two points), else -1.
int sparamGridStart(const SparamData& data);

// S_ij of data in the grid form at the grid position p (frequency p fmax / K, 0 <= p <= K).
void sparamGridValue(const SparamData& data, int i, int j, double position, double& re, double& im);

// Sets each element's bulk delay a_i + a_j from delays a of the ports: those closest (least
// squares weighted by the elements' energy) to the elements' own delays, the linear part of their
// unwrapped phase (least squares weighted by |S|^2, at least 0). Interpolation between points
// takes it out of both points (S e^{j 2 pi f delay}) and puts it back at the new frequency, so
// that a delayed response whose phase turns far between points keeps its magnitude; delays of
// that form keep the gain of S, so the data's gain still bounds the values between points.
void sparamBulkDelays(SparamData& data);

// S_ij at f GHz between points k and k + 1, w = (f - f_k) / (f_k+1 - f_k): linear with the bulk
// delay taken out; below a first point above 0 Hz (data not extended by sparamExtendToDc)
// linear from the value sparamExtendToDc gives at 0 Hz to the first point.
void sparamBetween(const SparamData& data, int i, int j, size_t k, double w, double f, double& re,
                   double& im);
void sparamBelowFirst(const SparamData& data, int i, int j, double f, double& re, double& im);

// Whether the window 1 / df of the data's step df (the median of the measured points' steps)
// holds the responses. The band on a grid of that step (linear between the points, the points
// themselves on a uniform grid), from 0 Hz under half a Hann window mirrored about 0 Hz for data
// measured from within 1.5 steps of it (their value at 0 Hz included), else from the first
// measured point under a Hann window, is transformed into the window: a causal response that
// dies out within the window leaves the window's last quarter quiet (short of the 16 samples
// before its end where a response at time 0 spreads), while one that outlasts the window, or
// whose tail wraps round, does not. No element may hold more than 0.1 % of the largest element's
// energy there (a noise floor stays below that). False with a WINDOW_SHORT notice (the first
// element that fails, the step) otherwise; true unchecked when the band holds fewer than 64
// steps or the grid times the elements would exceed 2^25 bins.
bool sparamWindowCheck(const SparamData& data, std::vector<SparamNotice>& notices);

// S_ij at f GHz for the AC analysis. In the grid form the elements' responses evaluated at f
// (band-limited interpolation: exact for a response that fits the data's window with its paths
// on the samples of 1 / (2 fmax), or on them but for the element's shift), with the
// imaginary parts at 0 Hz and fmax given back over the first and last steps; otherwise linear
// between the data points (sparamBetween); the last point above them; below a first point above
// 0 Hz as sparamBelowFirst.
void sparamValueAt(const SparamData& data, int i, int j, double f, double& re, double& im);

} // namespace ORV
